#pragma once
// The UDP client: binds a local port, sends each packet as one datagram to the target
// end point and hands each datagram of the server straight to the handlers, on its
// receive thread (handlers registered here must be safe to run there).

#include <mutex>

#include <corvantis/net/NetBase.h>

namespace Corvantis::NetTool {

class UDPNet : public NetBase {
public:
    // The largest packet: a datagram is read whole up to this size, and a larger one is
    // seen as cut short and dropped.
    static constexpr int kMaxDatagram = SocketDataBase::mPackageTopLen + 32767;

    UDPNet();
    ~UDPNet() override;

    // The live client, or a new one on a scene object "UDPAsync-Object".
    static UDPNet& Instance();
    static UDPNet* Existing() { return ManagerSingleton<UDPNet>::Existing(); }

    void OnDestroyed() override;
    // Looks up the host, binds the first free local port from LocalPort() on and starts
    // the workers. Refused (logged) while they run.
    void ConnectToServer() override;
    void AddSend(const std::shared_ptr<SendData>& data) override;
    void Processingdata(int len, const Bytes& buffer) override;

    virtual void CreatSendAndRecThread();
    virtual void ChangetTargetPoint(const IPEndPoint& point);
    virtual void SendMessageThread();
    virtual void SendThread(SendData& data);
    virtual void ReceiveMessage();

    IPEndPoint TargetPoint() const;
    void SetTargetPoint(const IPEndPoint& point) { ChangetTargetPoint(point); }
    // The first local port tried; once bound, the port in use.
    int LocalPort() const { return mLocalPort.load(); }
    void SetLocalPort(int port) { mLocalPort.store(port); }
    const std::string& ServerIP() const { return mServerIP; }

private:
    void FailConnect(const std::string& why);

    mutable std::mutex mTargetLock;
    IPEndPoint mTargetPoint;
    IPEndPoint mRecPoint;  // the receive thread's own once it runs
    std::string mServerIP;
    std::atomic<int> mLocalPort{10186};
};

}  // namespace Corvantis::NetTool

#pragma once
// The TCP client: connects on a thread of its own, trying every address of the host in
// turn, then runs a send thread and a receive thread. Received packets are cut out of
// the stream and wait for the main thread, which hands them to the handlers and passes
// the connection-status notices on, once per frame through the public update list.

#include <corvantis/net/NetBase.h>

namespace Corvantis::NetTool {

class TCPNet : public NetBase {
public:
    TCPNet();
    ~TCPNet() override;

    // The live client, or a new one on a scene object "TCP-Object" that survives scene
    // changes.
    static TCPNet& Instance();
    static TCPNet* Existing() { return ManagerSingleton<TCPNet>::Existing(); }

    void OnCreated() override;
    void OnDestroyed() override;
    void ConnectToServer() override;
    // Queued while the workers run, dropped silently before; none is logged.
    void AddSend(const std::shared_ptr<SendData>& data) override;
    void Processingdata(int len, const Bytes& buffer) override;

    virtual bool TCPConnect();
    virtual void SendThread(SendData& data);

private:
    void ThreatConnect();
    void SendLoop();
    void ReceiveLoop();
    // Connects `fd` to `address`, giving up when destruction asks for it.
    bool ConnectSocket(int fd, const IPAddress& address, std::string& error);
};

}  // namespace Corvantis::NetTool

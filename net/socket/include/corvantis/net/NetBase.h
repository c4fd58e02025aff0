#pragma once
// NetBase: what the socket clients share. A component on a scene object that survives
// scene changes; it owns the socket and the worker threads, the queues between them and
// the main thread, the handlers per command number and the connection-status notices.
//
// Threads meet only through the locked containers; flags read by the workers are
// atomics. Every path that ends the client (DisConnect, Dispose, destruction) stops the
// workers and joins them: closing first shuts the socket down, so a worker blocked in a
// send or receive returns at once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <corvantis/core/MonoManagerBase.h>
#include <corvantis/core/SafeContainers.h>
#include <corvantis/core/UpdateObjects.h>
#include <corvantis/net/BufferBase.h>
#include <corvantis/net/IPAddress.h>
#include <corvantis/net/SocketData.h>
#include <engine/statics.h>

namespace Corvantis::NetTool {

enum class TcpState : std::int32_t { None = 0, Connected = 1, Connecting = 2, Closed = 3, Closing = 4, Disposed = 5 };

enum class MSG_RECALL : std::int32_t {
    Created = 1,
    Connected = 2,
    ConectError = 3,
    ReceiveError = 4,
    SendError = 5,
    DisConnected = 6,
    Destoryed = 7,
};

struct MSG_RECALL_DATA {
    MSG_RECALL_DATA(MSG_RECALL cmd, std::string msg) : mCmd(cmd), mMsg(std::move(msg)) {}
    MSG_RECALL mCmd;
    std::string mMsg;
};

using ReCallHandler = std::function<void(const MSG_RECALL_DATA&)>;

// A handler of received packets. Copies of one handler are the same handler, so a
// handler can be registered once and unregistered later by the value kept.
class ReceiveHandler {
public:
    ReceiveHandler() = default;
    explicit ReceiveHandler(std::function<void(ReceiveData&)> call)
        : mCall(call ? std::make_shared<const std::function<void(ReceiveData&)>>(std::move(call)) : nullptr) {}

    void operator()(ReceiveData& data) const {
        if (mCall) {
            (*mCall)(data);
        }
    }
    explicit operator bool() const { return mCall != nullptr; }
    bool operator==(const ReceiveHandler& other) const { return mCall == other.mCall; }

private:
    std::shared_ptr<const std::function<void(ReceiveData&)>> mCall;
};

class NetBase : public MonoManagerBase {
public:
    enum class IPTYPE : std::int32_t { IPVNONE = 0, IPV4ONLY = 1, IPV6ONLY = 2, IPVALL = 3 };

    static constexpr int mReadMaxLen = 2048;
    // Packets handed to the handlers per main-thread pass.
    static inline std::int32_t OneFixedUpdateChoseCount = 5;
    // Back to 5 with the other process-wide settings, wherever it is used.
    static inline const Engine::Statics::ResetHook sResetHook{
        "Corvantis::NetBase", Engine::Statics::ResetRank::Settings, [] { OneFixedUpdateChoseCount = 5; }};

    ~NetBase() override;

    // The destruction handler: disposes and tells the notice handler, if one is left.
    void OnDestroyed() override;
    // Destroys the client's scene object at once.
    virtual void Dispose();
    virtual void Dispose(bool disposing);
    virtual void InitSocket(std::string hostname, int port, ReCallHandler handler);
    virtual void SetReCallDelegate(ReCallHandler handler);
    virtual void ConnectToServer() {}
    // Time-outs in milliseconds (0: none) and socket buffer sizes.
    virtual void SetTimerOutAndBuffSize(int rec, int send, int recsize, int sendsize);
    virtual void ChoseSocketTimeOutAndBuffer();
    // True (and logged) in the states where nothing may be started or stopped.
    virtual bool IsCOrD();
    virtual void CloseSRThread();
    virtual void ClearQueue();
    virtual void WaitThreadJoin(std::thread& thread);
    virtual void CloseSocket();
    virtual void CloseSocketStart();
    virtual void DisConnect();
    virtual void ClearMsgHandler();
    virtual MSG_RECALL_DATA GetMsgReCallData(MSG_RECALL cmd, std::string msg);
    virtual void AddMainThreadMsgReCall(MSG_RECALL_DATA data);
    virtual void Reg(std::int32_t msgid, const ReceiveHandler& handler);
    virtual void UnReg(std::int32_t msgid, const ReceiveHandler& handler);
    // The command's handlers, newest registration first, over a copy of the list.
    virtual void Call(std::int32_t msgid, ReceiveData& data);
    virtual void UpdateReCalledMsg();
    virtual void UpdateRecMsg();
    virtual void Processingdata(int len, const Bytes& buffer);
    virtual void DebugMsg(int cmd, std::span<const std::uint8_t> buffer, int offset, int len, const std::string& title);
    virtual void AddSend(const std::shared_ptr<SendData>& data) { (void)data; }

    // Every address of the host name given to InitSocket: IPv4 first, then IPv6.
    std::vector<IPAddress> GetServerIpAddress(const std::string& hostname);

    bool StopUpdateRecMsg() const { return mStopUpdateRecMsg.load(); }
    void SetStopUpdateRecMsg(bool stop) { mStopUpdateRecMsg.store(stop); }

    TcpState State() const { return mState.load(); }
    const std::string& NetTag() const { return mNetTag; }
    const std::string& HostName() const { return mHostName; }
    int Port() const { return mPort; }
    bool IsStartThread() const { return mStartThread.load(); }
    int WaitingPackets() const { return mResultDataList.Count(); }
    int WaitingNotices() const { return mToMainThreadMsgList.Count(); }
    int WaitingSends() const { return mSendDataList.Count(); }

    // Enables DebugMsg; read by the worker threads.
    std::atomic<bool> IsShowDebugLog{false};

protected:
    explicit NetBase(std::string netTag);

    // The addresses of `hostname` in the order the look-up gives them; an empty list
    // (with the error logged) when it fails.
    std::vector<IPAddress> LookUp(const std::string& hostname, int socktype, std::string* error);
    // Starts a worker thread at below-normal priority; its body's errors are caught.
    std::thread StartWorker(std::function<void()> body);
    // Stops and joins every thread and closes the socket, whatever the state; the last
    // guard of destruction. Most-derived destructors call it before their own members go.
    void StopEverything();
    // Registers the per-frame delivery with the public update list.
    void RegisterMainThreadPass();
    void UnregisterMainThreadPass();
    ReCallHandler CurrentReCall() const;
    void SetState(TcpState state) { mState.store(state); }
    static std::string ErrorText(int error);

    std::thread mSendThread;
    std::thread mRecThread;
    std::thread mConnectThread;
    std::atomic<int> mSocket{-1};
    std::string mHostName;
    int mPort = 0;
    std::atomic<int> mRecTimeOut{0};
    std::atomic<int> mSendTimeout{0};
    std::atomic<int> mReceiveBufferSize{1024};
    std::atomic<int> mSendBufferSize{1024};
    const std::string mNetTag;
    std::atomic<bool> mStopUpdateRecMsg{false};
    Bytes mRecbuffer = Bytes(mReadMaxLen);
    BufferBase mBufferData{2048};
    SafeQueue<std::shared_ptr<SendData>> mSendDataList;
    SafeQueue<std::shared_ptr<ReceiveData>> mResultDataList;
    SafeMap<std::int32_t, std::shared_ptr<SafeList<ReceiveHandler>>> mMsgHandlerList;
    SafeQueue<MSG_RECALL_DATA> mToMainThreadMsgList;
    std::atomic<TcpState> mState{TcpState::None};
    std::atomic<bool> mStartThread{false};
    // Set by destruction to end a connect in progress.
    std::atomic<bool> mAbortConnect{false};
    bool mDisposed = false;

private:
    mutable std::mutex mReCallLock;
    ReCallHandler mReCallDelgate;
    std::shared_ptr<UpdateSpace::UpdateObject> mMainThreadPass;
};

}  // namespace Corvantis::NetTool

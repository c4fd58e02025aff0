/*
 * Carries what a socket client needs around its connection: the state, the orderly end of socket
 * and threads, the packet handlers by message id and the address lookup. Packets and status
 * notices wait in queues, which a pass on the public update list empties and hands to the
 * handlers. DisConnect ends a connection and leaves the state at Closed, while OnDestroyed also
 * ends a running connect, releases the handlers and removes the pass. The flags, the state and the
 * socket number are atomic because the worker threads share them with the caller.
 */
#include <algorithm>
#include <cstring>
#include <exception>

#include <corvantis/core/DLog.h>
#include <corvantis/core/UpdateManagers.h>
#include <corvantis/net/NetBase.h>
#include <engine/errors.h>

#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "SocketErrors.h"

namespace Corvantis::NetTool {

NetBase::NetBase(std::string netTag) : mNetTag(std::move(netTag)) {}

NetBase::~NetBase() { StopEverything(); }

std::string NetBase::ErrorText(int error) { return std::strerror(error); }

// ---- disposing ----

void NetBase::OnDestroyed() {
    // A connect in progress would go on using this object after it is freed: end it
    // and wait for it before anything is released.
    mAbortConnect.store(true);
    if (mConnectThread.joinable()) {
        mConnectThread.join();
    }
    Dispose(true);
    if (ReCallHandler handler = CurrentReCall()) {
        try {
            handler(MSG_RECALL_DATA(MSG_RECALL::Destoryed, mNetTag + "- 删除Net对象完成."));
        } catch (...) {
            DLog::LogError(CurrentErrorText());
        }
    }
    StopEverything();
    UnregisterMainThreadPass();
}

// Destroys the scene object and releases nothing itself; that is done by Dispose(bool), which
// OnDestroyed calls.
void NetBase::Dispose() { Engine::Destroy(&GetGameObject()); }

void NetBase::Dispose(bool disposing) {
    (void)disposing;
    if (mDisposed) {
        return;
    }
    mDisposed = true;
    if (IsCOrD()) {
        return;
    }
    {
        std::lock_guard lock(mReCallLock);
        mReCallDelgate = nullptr;
    }
    mMsgHandlerList.Clear();
    // The status handler is already cleared here, so this close queues no DisConnected notice.
    DisConnect();
    SetState(TcpState::Disposed);
}

void NetBase::StopEverything() {
    mAbortConnect.store(true);
    mStartThread.store(false);
    // A thread that joins itself gets a deadlock exception, so the connect thread passes over its
    // own join.
    if (mConnectThread.joinable() && mConnectThread.get_id() != std::this_thread::get_id()) {
        mConnectThread.join();
    }
    const int fd = mSocket.load();
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
    }
    // The destructors stop through here: this class's own join, named as such.
    NetBase::WaitThreadJoin(mSendThread);
    NetBase::WaitThreadJoin(mRecThread);
    // Closed only after the joins: the system may give a closed number to the next file opened,
    // and a worker still running would then use that one. The exchange leaves -1 behind, so a
    // second call closes nothing.
    const int last = mSocket.exchange(-1);
    if (last >= 0) {
        ::close(last);
    }
}

// ---- settings ----

void NetBase::InitSocket(std::string hostname, int port, ReCallHandler handler) {
    // The host is a plain string without a lock, so set it before a connect that reads it on
    // another thread.
    mHostName = std::move(hostname);
    mPort = port;
    SetReCallDelegate(std::move(handler));
    GetGameObject().SetName(mNetTag + "-Server:" + mHostName);
}

void NetBase::SetReCallDelegate(ReCallHandler handler) {
    std::lock_guard lock(mReCallLock);
    mReCallDelgate = std::move(handler);
}

// Hands out a copy, so the handler runs without mReCallLock held; otherwise a handler that calls
// SetReCallDelegate would block on the lock its own caller holds.
ReCallHandler NetBase::CurrentReCall() const {
    std::lock_guard lock(mReCallLock);
    return mReCallDelgate;
}

void NetBase::SetTimerOutAndBuffSize(int rec, int send, int recsize, int sendsize) {
    mRecTimeOut.store(rec);
    mSendTimeout.store(send);
    mReceiveBufferSize.store(recsize);
    mSendBufferSize.store(sendsize);
    // Without an open socket the values only wait in their fields.
    if (mSocket.load() >= 0) {
        ChoseSocketTimeOutAndBuffer();
    }
}

void NetBase::ChoseSocketTimeOutAndBuffer() {
    const int fd = mSocket.load();
    if (fd < 0) {
        return;
    }
    auto toTimeval = [](int ms) {
        timeval tv{};
        // 2500 ms becomes 2 s and 500000 microseconds. Zero or less leaves the timeval at zero,
        // which these socket options take as no time limit.
        if (ms > 0) {
            tv.tv_sec = ms / 1000;
            tv.tv_usec = static_cast<suseconds_t>(ms % 1000) * 1000;
        }
        return tv;
    };
    const timeval rec = toTimeval(mRecTimeOut.load());
    const timeval send = toTimeval(mSendTimeout.load());
    const int recsize = mReceiveBufferSize.load();
    const int sendsize = mSendBufferSize.load();
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &rec, sizeof rec);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
    if (recsize > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &recsize, sizeof recsize);
    }
    if (sendsize > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendsize, sizeof sendsize);
    }
}

// ---- state and closing ----

bool NetBase::IsCOrD() {
    // Read once, so that the tests below judge the same state even if another thread changes it in
    // between.
    const TcpState state = mState.load();
    if (state == TcpState::Connecting || state == TcpState::Closing) {
        DLog::LogError(mNetTag + Format("[{0}]Closing或Connecting状态下不可执行.", mNetTag));
        return true;
    }
    if (state == TcpState::Disposed) {
        DLog::LogError(mNetTag + Format("[{0}]Disposed状态下对象已经被释放,请重新建立对象.", mNetTag));
        return true;
    }
    return false;
}

// Sets only the state and the flag: no thread is joined and the socket is not closed here.
void NetBase::CloseSRThread() {
    SetState(TcpState::Closed);
    mStartThread.store(false);
}

// The status notices in mToMainThreadMsgList are left alone, so those queued before a close can
// still be delivered.
void NetBase::ClearQueue() {
    mSendDataList.Clear();
    mBufferData.Clear();
    mResultDataList.Clear();
}

void NetBase::WaitThreadJoin(std::thread& thread) {
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
        thread.join();
    }
}

void NetBase::CloseSocket() {
    try {
        mStartThread.store(false);
        // Shut down first: a worker blocked in a send to a peer that stopped reading, or
        // in a receive, returns at once instead of holding up the join.
        const int fd = mSocket.load();
        if (fd >= 0) {
            ::shutdown(fd, SHUT_RDWR);
        }
        WaitThreadJoin(mConnectThread);
        WaitThreadJoin(mSendThread);
        WaitThreadJoin(mRecThread);
        const int last = mSocket.exchange(-1);
        if (last >= 0) {
            ::close(last);
        }
        // Emptied after the joins, since a worker still running could add packets or half a packet
        // again, which the next connection would then find.
        ClearQueue();
    } catch (...) {
        DLog::LogError(mNetTag + "socket的关闭时出现异常:" + CurrentErrorText());
    }
}

void NetBase::CloseSocketStart() {
    SetState(TcpState::Closing);
    try {
        // The caller waits for this thread, which in turn joins the workers. CloseSocketStart must
        // therefore not run on one of those workers, or each would wait for the other.
        std::thread closer([this] { CloseSocket(); });
        closer.join();
        DLog::Log(mNetTag + ":socket is closed!");
    } catch (...) {
        DLog::LogError(mNetTag + ":Disconnect - " + CurrentErrorText());
    }
    // Set before the notice is queued, so a handler that reacts to it finds Closed and is not
    // turned away by IsCOrD, as it would be in Closing.
    SetState(TcpState::Closed);
    AddMainThreadMsgReCall(GetMsgReCallData(MSG_RECALL::DisConnected, mNetTag + "- 断开连接完成."));
}

void NetBase::DisConnect() {
    // A connection already closed returns without a log line and without a second notice.
    if (IsCOrD() || mState.load() == TcpState::Closed) {
        return;
    }
    CloseSocketStart();
}

// ---- handlers and notices ----

void NetBase::ClearMsgHandler() {
    mSendDataList.Clear();
    mResultDataList.Clear();
    mMsgHandlerList.Clear();
}

MSG_RECALL_DATA NetBase::GetMsgReCallData(MSG_RECALL cmd, std::string msg) { return {cmd, std::move(msg)}; }

void NetBase::AddMainThreadMsgReCall(MSG_RECALL_DATA data) {
    // With no handler set the notice is dropped, not kept for a handler that comes later.
    if (CurrentReCall()) {
        mToMainThreadMsgList.Enqueue(std::move(data));
    }
}

void NetBase::Reg(std::int32_t msgid, const ReceiveHandler& handler) {
    if (!handler) {
        return;
    }
    std::shared_ptr<SafeList<ReceiveHandler>> list = mMsgHandlerList.TryGet(msgid).value_or(nullptr);
    if (!list) {
        list = std::make_shared<SafeList<ReceiveHandler>>();
        mMsgHandlerList.Set(msgid, list);
    }
    // A handler is listed once per message id, so registering it again does not make Call run it
    // twice.
    if (!list->Contains(handler)) {
        list->Add(handler);
    }
}

void NetBase::UnReg(std::int32_t msgid, const ReceiveHandler& handler) {
    std::shared_ptr<SafeList<ReceiveHandler>> list = mMsgHandlerList.TryGet(msgid).value_or(nullptr);
    if (!list) {
        return;
    }
    list->Remove(handler);
    if (list->Count() == 0) {
        mMsgHandlerList.Remove(msgid);
    }
}

void NetBase::Call(std::int32_t msgid, ReceiveData& data) {
    std::shared_ptr<SafeList<ReceiveHandler>> list = mMsgHandlerList.TryGet(msgid).value_or(nullptr);
    if (!list) {
        return;
    }
    // Handlers may register or unregister handlers while they run.
    const std::vector<ReceiveHandler> handlers = list->Snapshot();
    try {
        // The last handler in the list runs first. They share one ReceiveData, so what one reads
        // moves the read position for the next. The try surrounds the loop, so a handler that
        // throws also ends the turn of those after it for this packet.
        for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
            (*it)(data);
        }
    } catch (...) {
        DLog::LogError(CurrentErrorText());
    }
}

void NetBase::UpdateReCalledMsg() {
    if (mToMainThreadMsgList.Count() == 0) {
        return;
    }
    ReCallHandler handler = CurrentReCall();
    // Tested before the dequeue, so a notice stays queued while there is no handler.
    if (!handler) {
        return;
    }
    // One notice per pass: three waiting notices take three passes.
    std::optional<MSG_RECALL_DATA> notice = mToMainThreadMsgList.TryDequeue();
    if (!notice) {
        return;
    }
    try {
        handler(*notice);
    } catch (...) {
        DLog::LogError(CurrentErrorText());
    }
}

void NetBase::UpdateRecMsg() {
    if (StopUpdateRecMsg()) {
        return;
    }
    // The cap spreads a burst of packets over several passes, so a single pass is not held up by
    // all of them.
    const int n = std::min(OneFixedUpdateChoseCount, mResultDataList.Count());
    for (int i = 0; i < n; ++i) {
        std::optional<std::shared_ptr<ReceiveData>> packet = mResultDataList.TryDequeue();
        // Another thread may have cleared the queue since Count was read.
        if (!packet) {
            return;
        }
        try {
            Call((*packet)->Cmd(), **packet);
        } catch (...) {
            DLog::LogError(CurrentErrorText());
        }
    }
}

void NetBase::Processingdata(int len, const Bytes& buffer) { DebugMsg(0, buffer, 0, len, "接收"); }

void NetBase::DebugMsg(int cmd, std::span<const std::uint8_t> buffer, int offset, int len, const std::string& title) {
    // Left before the text is built, since writing out each byte of each packet is costly.
    if (!IsShowDebugLog.load(std::memory_order_relaxed)) {
        return;
    }
    std::string content = "{";
    const int end = std::min(len, static_cast<int>(buffer.size()));
    for (int i = std::max(offset, 0); i < end; ++i) {
        if (content.size() > 1) {
            content += ",";
        }
        content += std::to_string(buffer[static_cast<std::size_t>(i)]);
    }
    content += "}";
    DLog::LogFormat("{0}-cmd:{1} title:{2}  长度:{3}  内容:{4}", mNetTag, cmd, title, len, content);
}

// ---- addresses ----

std::vector<IPAddress> NetBase::LookUp(const std::string& hostname, int socktype, std::string* error) {
    std::vector<IPAddress> found;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socktype;
    addrinfo* result = nullptr;
    const int status = ::getaddrinfo(hostname.c_str(), nullptr, &hints, &result);
    if (status != 0) {
        // With EAI_SYSTEM the real reason is in errno. On success `error` is not touched, and
        // GetServerIpAddress relies on that when it takes an empty text as success.
        if (error) {
            *error = status == EAI_SYSTEM ? ErrorText(errno) : ::gai_strerror(status);
        }
        return found;
    }
    for (addrinfo* entry = result; entry; entry = entry->ai_next) {
        IPAddress address = IPAddress::FromSockAddr(entry->ai_addr);
        // The same address can come back more than once, and trying it again would gain nothing.
        if (address.Valid() && std::find(found.begin(), found.end(), address) == found.end()) {
            found.push_back(address);
        }
    }
    ::freeaddrinfo(result);
    return found;
}

std::vector<IPAddress> NetBase::GetServerIpAddress(const std::string& hostname) {
    (void)hostname;  // the host given to InitSocket is the one looked up
    std::string error;
    std::vector<IPAddress> looked = LookUp(mHostName, SOCK_STREAM, &error);
    if (!error.empty()) {
        DLog::LogErrorFormat("[获取IPAddress失败] HostName:{0} IP:{1} ErrorMessage:{2}", mHostName, 0, error);
        return {};
    }
    DLog::Log("HostName: " + mHostName + " Length:" + std::to_string(looked.size()));
    std::vector<IPAddress> ordered;
    for (const IPAddress& address : looked) {
        if (address.Family() == AF_INET) {
            // Putting each IPv4 address in front places them before IPv6 and reverses their order:
            // A (v4), B (v6), C (v4) becomes C, A, B.
            ordered.insert(ordered.begin(), address);
        } else {
            ordered.push_back(address);
        }
    }
    return ordered;
}

// ---- threads ----

std::thread NetBase::StartWorker(std::function<void()> body) {
    // The thread uses `this`, so the object must outlive it; the joins in StopEverything see to
    // that.
    return std::thread([this, body = std::move(body)] {
        // Below normal: on Linux the nice value is per thread.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 5);
        // An exception that leaves a thread's function ends the whole program, so it is caught and
        // logged here.
        try {
            body();
        } catch (...) {
            DLog::LogError(mNetTag + ":" + CurrentErrorText());
        }
    });
}

void NetBase::RegisterMainThreadPass() {
    if (mMainThreadPass) {
        return;
    }
    // The pass holds a bare `this` and has to be removed before the object is freed. Within one
    // pass the status notice goes out before the packets.
    mMainThreadPass = std::make_shared<UpdateSpace::UpdateObject>(mNetTag, [this] {
        UpdateReCalledMsg();
        UpdateRecMsg();
    });
    mMainThreadPass->SetMaxTime(0);
    PublicUpdateManager::AddUpdate(mMainThreadPass);
}

void NetBase::UnregisterMainThreadPass() {
    if (mMainThreadPass) {
        PublicUpdateManager::RemoveUpdate(mMainThreadPass);
        mMainThreadPass->Dispose();
        mMainThreadPass.reset();
    }
}

}  // namespace Corvantis::NetTool

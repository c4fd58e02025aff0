#include <cerrno>
#include <chrono>

#include <corvantis/core/DLog.h>
#include <corvantis/net/TCPNet.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SocketErrors.h"

namespace Corvantis::NetTool {

namespace {

// How long one wait of a worker or of a connect lasts before it looks at its flags again.
constexpr int kConnectPollMs = 10;
constexpr int kReceivePollMs = 1;

}  // namespace

TCPNet::TCPNet() : NetBase("TCP") {}

TCPNet::~TCPNet() { StopEverything(); }

TCPNet& TCPNet::Instance() { return ManagerSingleton<TCPNet>::Instance("TCP-Object"); }

void TCPNet::OnCreated() { RegisterMainThreadPass(); }

void TCPNet::OnDestroyed() {
    if (Existing() == this) {
        ManagerSingleton<TCPNet>::Forget();
    }
    NetBase::OnDestroyed();
}

// ---- connecting ----

void TCPNet::ConnectToServer() {
    if (IsCOrD()) {
        return;
    }
    if (mState.load() == TcpState::Connected && mStartThread.load()) {
        AddMainThreadMsgReCall(GetMsgReCallData(MSG_RECALL::ConectError, mNetTag + "重复建立连接"));
        return;
    }
    // Whatever is left of an earlier connection (workers that ended after a failure,
    // their socket) goes before a new attempt owns the threads and the socket.
    if (mConnectThread.joinable() || mSendThread.joinable() || mRecThread.joinable() || mSocket.load() >= 0) {
        CloseSocket();
    }
    mAbortConnect.store(false);
    SetState(TcpState::Connecting);
    try {
        mConnectThread = std::thread([this] { ThreatConnect(); });
    } catch (...) {
        SetState(TcpState::Closed);
        AddMainThreadMsgReCall(
            GetMsgReCallData(MSG_RECALL::ConectError, mNetTag + "建立连接失败. " + CurrentErrorText()));
    }
}

void TCPNet::ThreatConnect() {
    bool connected = false;
    try {
        connected = TCPConnect();
    } catch (...) {
        DLog::LogError(mNetTag + ":" + CurrentErrorText());
    }
    if (connected && mAbortConnect.load()) {
        // Destruction came while the connect finished: nobody will use this socket.
        const int fd = mSocket.exchange(-1);
        if (fd >= 0) {
            ::close(fd);
        }
        connected = false;
    }
    if (!connected) {
        SetState(TcpState::Closed);
        AddMainThreadMsgReCall(GetMsgReCallData(MSG_RECALL::ConectError, mNetTag + "建立连接失败. "));
        return;
    }
    // The client is Connected, and says so, before a worker can run: a worker that fails
    // at once then moves it on to Closed, and no later step of this thread moves it back.
    // Only a connect still in progress becomes Connected.
    mStartThread.store(true);
    TcpState expected = TcpState::Connecting;
    if (!mState.compare_exchange_strong(expected, TcpState::Connected)) {
        mStartThread.store(false);
        const int fd = mSocket.exchange(-1);
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    AddMainThreadMsgReCall(GetMsgReCallData(MSG_RECALL::Connected, mNetTag + "建立连接完成."));
    try {
        mSendThread = StartWorker([this] { SendLoop(); });
        mRecThread = StartWorker([this] { ReceiveLoop(); });
        DLog::Log("收发线程启动!");
    } catch (...) {
        CloseSRThread();
        SetState(TcpState::Closed);
        AddMainThreadMsgReCall(
            GetMsgReCallData(MSG_RECALL::ConectError, mNetTag + "建立连接失败. " + CurrentErrorText()));
    }
}

bool TCPNet::TCPConnect() {
    const std::vector<IPAddress> addresses = GetServerIpAddress(mHostName);
    if (addresses.empty()) {
        DLog::LogError("IPAddress List.Count = 0!");
    }
    for (const IPAddress& address : addresses) {
        if (mAbortConnect.load()) {
            return false;
        }
        const std::string text = address.ToString();
        DLog::LogFormat("[开始连接] HostName:{0} IpAddress:{1} AddressFamily:{2}", mHostName, text,
                        address.FamilyName());
        std::string error;
        const int fd = ::socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0) {
            error = ErrorText(errno);
        } else {
            mSocket.store(fd);
            ChoseSocketTimeOutAndBuffer();
            if (ConnectSocket(fd, address, error)) {
                DLog::Log("连接成功!");
                return true;
            }
            mSocket.store(-1);
            ::close(fd);
        }
        DLog::LogErrorFormat("[网络连接异常] HostName:{0} IpAddress:{1} AddressFamily:{2} ErrorMessage:{3}", mHostName,
                             text, address.FamilyName(), error);
    }
    return false;
}

bool TCPNet::ConnectSocket(int fd, const IPAddress& address, std::string& error) {
    sockaddr_storage target;
    const socklen_t length = address.ToSockAddr(static_cast<std::uint16_t>(mPort), target);
    // Connect without blocking and wait in short slices, so that destruction can end
    // an attempt to a host that does not answer.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&target), length);
    if (result != 0 && errno != EINPROGRESS) {
        error = ErrorText(errno);
        return false;
    }
    while (result != 0) {
        if (mAbortConnect.load()) {
            error = "the connect was ended by the client";
            return false;
        }
        pollfd wait{fd, POLLOUT, 0};
        const int ready = ::poll(&wait, 1, kConnectPollMs);
        if (ready < 0 && errno != EINTR) {
            error = ErrorText(errno);
            return false;
        }
        if (ready > 0) {
            int soError = 0;
            socklen_t size = sizeof soError;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &size);
            if (soError != 0) {
                error = ErrorText(soError);
                return false;
            }
            result = 0;
        }
    }
    ::fcntl(fd, F_SETFL, flags);
    return true;
}

// ---- sending ----

void TCPNet::AddSend(const std::shared_ptr<SendData>& data) {
    if (!data) {
        DLog::LogError("试图添加一个空对象到发送队列!AddSend");
        return;
    }
    if (mStartThread.load()) {
        mSendDataList.Enqueue(data);
    }
}

void TCPNet::SendLoop() {
    while (mStartThread.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::optional<std::shared_ptr<SendData>> packet = mSendDataList.TryDequeue();
        if (!packet) {
            continue;
        }
        try {
            SendThread(**packet);
        } catch (...) {
            if (!mStartThread.load()) {
                return;  // the client is closing; the failure is the shutdown's
            }
            const std::string text = CurrentErrorText();
            DLog::LogError(mNetTag + ":SendMessageThread->" + text);
            CloseSRThread();
            AddMainThreadMsgReCall(GetMsgReCallData(MSG_RECALL::SendError, mNetTag + "-" + text));
            return;
        }
    }
}

void TCPNet::SendThread(SendData& data) {
    const Bytes bytes = data.GetPacketBytes();
    const int fd = mSocket.load();
    std::size_t sent = 0;
    // A send may take only part of the bytes; no signal, so a closed peer is an error
    // here instead of ending the process.
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowSocketError(errno);
        }
        sent += static_cast<std::size_t>(n);
    }
    DebugMsg(data.Cmd(), bytes, 0, static_cast<int>(bytes.size()), "Send-SendThread");
}

// ---- receiving ----

void TCPNet::ReceiveLoop() {
    try {
        while (mStartThread.load()) {
            const int fd = mSocket.load();
            pollfd wait{fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, kReceivePollMs);
            if (!mStartThread.load()) {
                return;
            }
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                ThrowSocketError(errno);
            }
            if (ready == 0) {
                continue;
            }
            const ssize_t n = ::recv(fd, mRecbuffer.data(), mRecbuffer.size(), 0);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                    continue;
                }
                ThrowSocketError(errno);
            }
            if (n == 0) {
                // Readable with nothing to read: the peer closed its side.
                throw SocketError("the connection was closed by the remote host");
            }
            Processingdata(static_cast<int>(n), mRecbuffer);
        }
    } catch (...) {
        if (!mStartThread.load()) {
            return;
        }
        const std::string text = CurrentErrorText();
        DLog::LogError(mNetTag + ":ReceiveMessage->" + text);
        CloseSRThread();
        AddMainThreadMsgReCall(GetMsgReCallData(MSG_RECALL::ReceiveError, mNetTag + "-" + text));
    }
}

void TCPNet::Processingdata(int len, const Bytes& buffer) {
    const int count = std::min(len, static_cast<int>(buffer.size()));
    DebugMsg(-1, buffer, 0, count, "接收-bytes");
    try {
        mBufferData.Push(buffer.data(), count);
        while (mBufferData.IsFullData()) {
            std::shared_ptr<ReceiveData> packet = mBufferData.GetReceiveData();
            mResultDataList.Enqueue(packet);
            mBufferData.Pop();
            DebugMsg(packet->Cmd(), packet->Data(), 0, packet->Len(), "接收-ReceiveData");
        }
    } catch (const PacketFormatError&) {
        // The stream can no longer be cut into packets: the connection must end.
        throw;
    } catch (...) {
        DLog::LogError(mNetTag + ":Processingdata->" + CurrentErrorText());
    }
}

}  // namespace Corvantis::NetTool

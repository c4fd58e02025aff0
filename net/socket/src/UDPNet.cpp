/*
 * Runs a UDP client on two worker threads. ConnectToServer resolves the host on the calling
 * thread, opens a datagram socket, binds it to a usable local port and only then starts the
 * workers. The send worker takes packets from the queue and sends each to the current target; the
 * receive worker polls the socket, keeps datagrams from the server's address and hands each on as
 * one packet. Both run while mStartThread is set. A failure during setup ends the attempt with a
 * notice, while a failure on a running worker is logged and the loop goes on.
 */
#include <cerrno>
#include <chrono>

#include <corvantis/core/DLog.h>
#include <corvantis/net/UDPNet.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SocketErrors.h"

namespace Corvantis::NetTool {

namespace {

constexpr int kReceivePollMs = 1;
// Ports are cast to 16 bits for the socket address, where 65536 would wrap to 0, so the search
// must end here.
constexpr int kLastPort = 65535;

}  // namespace

UDPNet::UDPNet() : NetBase("UDPAsync") { mRecPoint.Address = IPAddress::Parse("0.0.0.0"); }

UDPNet::~UDPNet() { StopEverything(); }

UDPNet& UDPNet::Instance() { return ManagerSingleton<UDPNet>::Instance("UDPAsync-Object"); }

void UDPNet::OnDestroyed() {
    // Only the registered instance clears the singleton; a second object going away leaves the
    // entry alone.
    if (Existing() == this) {
        ManagerSingleton<UDPNet>::Forget();
    }
    NetBase::OnDestroyed();
}

// ---- connecting ----

void UDPNet::FailConnect(const std::string& why) {
    DLog::LogError(mNetTag + "建立连接失败. " + why);
    AddMainThreadMsgReCall(GetMsgReCallData(MSG_RECALL::ConectError, mNetTag + "建立连接失败. " + why));
}

void UDPNet::ConnectToServer() {
    // A worker that has ended stays joinable until it is joined, and assigning over a joinable
    // std::thread terminates the process, so the flag alone is not enough to check.
    if (mStartThread.load() || mSendThread.joinable() || mRecThread.joinable()) {
        if (mStartThread.load()) {
            DLog::LogError(mNetTag + Format("[{0}]重复建立连接,请先断开连接.", mNetTag));
            return;
        }
        CloseSocket();  // workers of an earlier connection that already stopped
    }
    std::string error;
    const std::vector<IPAddress> addresses = LookUp(mHostName, SOCK_DGRAM, &error);
    if (addresses.empty()) {
        DLog::LogError("IPAddress List.Count = 0!");
        FailConnect(error.empty() ? "HostName:" + mHostName : "HostName:" + mHostName + " " + error);
        return;
    }
    const IPAddress& server = addresses.front();
    // Kept as text because ReceiveMessage compares each sender's address with it in the same
    // ToString form.
    mServerIP = server.ToString();
    const int fd = ::socket(server.Family(), SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        FailConnect(ErrorText(errno));
        return;
    }
    ChangetTargetPoint({server, mPort});

    // An IPv6 socket binds the IPv6 any-address; only a port in use moves the search
    // on, and it ends with the last port.
    const IPAddress any = IPAddress::Parse(server.Family() == AF_INET6 ? "::" : "0.0.0.0");
    int port = mLocalPort.load();
    bool bound = false;
    std::string bindError;
    // With mLocalPort 5000 taken and 5001 free, the first bind fails with EADDRINUSE and the
    // second succeeds, so 5001 is stored. A start outside 0 to 65535 skips the loop and leaves
    // bound false.
    for (; port >= 0 && port <= kLastPort; ++port) {
        sockaddr_storage local;
        const socklen_t length = any.ToSockAddr(static_cast<std::uint16_t>(port), local);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), length) == 0) {
            bound = true;
            break;
        }
        bindError = ErrorText(errno);
        if (errno != EADDRINUSE) {
            break;
        }
    }
    // mSocket does not hold the descriptor yet, so this path has to close it itself.
    if (!bound) {
        ::close(fd);
        FailConnect("bind from local port " + std::to_string(mLocalPort.load()) + " failed at port " +
                    std::to_string(port) + ": " + bindError);
        return;
    }
    mLocalPort.store(port);
    // Socket and flag are set before the workers start: a worker that found the flag still false
    // would leave its loop at once.
    mSocket.store(fd);
    mStartThread.store(true);
    try {
        CreatSendAndRecThread();
    } catch (...) {
        // The send worker may already be running when starting the receive worker throws.
        CloseSRThread();
        FailConnect(CurrentErrorText());
        return;
    }
    DLog::Log(mNetTag + "建立连接完成");
}

void UDPNet::CreatSendAndRecThread() {
    mRecPoint = {IPAddress::Parse(mServerIP.find(':') != std::string::npos ? "::" : "0.0.0.0"), 0};
    mSendThread = StartWorker([this] { SendMessageThread(); });
    mRecThread = StartWorker([this] { ReceiveMessage(); });
}

// The lock keeps address and port together, so the send worker sees the old pair or the new one,
// never a mix. The sender filter on mServerIP is not changed by this.
void UDPNet::ChangetTargetPoint(const IPEndPoint& point) {
    std::lock_guard lock(mTargetLock);
    mTargetPoint = point;
}

IPEndPoint UDPNet::TargetPoint() const {
    std::lock_guard lock(mTargetLock);
    return mTargetPoint;
}

// ---- sending ----

void UDPNet::AddSend(const std::shared_ptr<SendData>& data) {
    // Packets added while the client is not started are dropped, not kept for a later connection.
    if (mStartThread.load()) {
        mSendDataList.Enqueue(data);
    }
}

void UDPNet::SendMessageThread() {
    while (mStartThread.load()) {
        // The pause comes before every dequeue, so at most about 500 packets leave per second.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::optional<std::shared_ptr<SendData>> packet = mSendDataList.TryDequeue();
        if (!packet) {
            continue;
        }
        try {
            SendThread(**packet);
        } catch (...) {
            // Datagrams do not depend on one another, so a failed send costs only its own packet.
            DLog::LogError(mNetTag + CurrentErrorText());
        }
    }
}

void UDPNet::SendThread(SendData& data) {
    const Bytes bytes = data.GetPacketBytes();
    const IPEndPoint target = TargetPoint();
    sockaddr_storage address;
    const socklen_t length = target.Address.ToSockAddr(static_cast<std::uint16_t>(target.Port), address);
    // One call is enough: a datagram is sent whole or not at all, unlike a stream send.
    const ssize_t n = ::sendto(mSocket.load(), bytes.data(), bytes.size(), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&address), length);
    if (n < 0) {
        ThrowSocketError(errno, target.ToString());
    }
    DebugMsg(data.Cmd(), bytes, 0, static_cast<int>(bytes.size()), "UdpSend");
}

// ---- receiving ----

void UDPNet::ReceiveMessage() {
    // Room for the largest packet, so that a whole datagram is always seen whole.
    Bytes buffer(kMaxDatagram);
    while (mStartThread.load()) {
        try {
            const int fd = mSocket.load();
            pollfd wait{fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, kReceivePollMs);
            // The flag may have been cleared during the wait; a poll error is then part of the
            // shutdown and is not reported.
            if (!mStartThread.load()) {
                return;
            }
            if (ready < 0 && errno != EINTR) {
                ThrowSocketError(errno);
            }
            if (ready <= 0) {
                continue;
            }
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            // With MSG_TRUNC the result is the datagram's real size, so one cut short
            // by the buffer is recognised.
            const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                    continue;
                }
                ThrowSocketError(errno);
            }
            const IPAddress sender = IPAddress::FromSockAddr(reinterpret_cast<const sockaddr*>(&from));
            // Updated before the filter below, so it names the latest sender even when its
            // datagram is dropped. The port arrives in network order: bytes 0x1F 0x90 become 8080.
            mRecPoint = {sender, from.ss_family == AF_INET6
                                     ? ntohs(reinterpret_cast<const sockaddr_in6*>(&from)->sin6_port)
                                     : ntohs(reinterpret_cast<const sockaddr_in*>(&from)->sin_port)};
            // Only the address is compared, so any port of the server is accepted. An empty
            // datagram is legal in UDP and is skipped; it does not mean a closed peer.
            if (n > 0 && sender.ToString() == mServerIP) {
                Processingdata(static_cast<int>(n), buffer);
            }
        } catch (...) {
            DLog::LogError("UDP接收线程异常:" + CurrentErrorText() + "||" + mServerIP);
            // Keeps an error that returns at once on every pass from spinning the thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(kReceivePollMs));
        }
    }
}

void UDPNet::Processingdata(int len, const Bytes& buffer) {
    // Because of MSG_TRUNC, len can exceed the buffer; the count is capped here, and the size
    // check below drops such a datagram.
    NetBase::Processingdata(std::min(len, static_cast<int>(buffer.size())), buffer);
    if (len < SocketDataBase::mPackageTopLen) {
        return;
    }
    try {
        // A body length of 10 is accepted only when len is exactly mPackageTopLen + 10.
        const std::int16_t bodyLen = BufferBase::SReadShort(buffer, 0);
        // One datagram is one packet: its header must account for every byte of it.
        if (bodyLen < 0 || SocketDataBase::mPackageTopLen + bodyLen != len || len > static_cast<int>(buffer.size())) {
            DLog::LogError(mNetTag + "-datagram of " + std::to_string(len) + " bytes dropped: its header gives " +
                           std::to_string(bodyLen) + " body bytes");
            return;
        }
        ReceiveData packet(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(len)), 0);
        // Runs on the receive worker, with a packet that lives only until this block ends. An
        // exception from it is caught below and costs just this datagram.
        Call(packet.Cmd(), packet);
    } catch (...) {
        DLog::LogError(mNetTag + "-" + CurrentErrorText());
    }
}

}  // namespace Corvantis::NetTool

#pragma once
// Real peers for the socket clients, on the loopback addresses with a port the system
// picks: a TCP listener that serves one connection with a given behaviour on a thread of
// its own, and a UDP socket. Everything is closed and joined when the peer goes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <engine/runtime.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LoopbackPeers {

using Bytes = std::vector<std::uint8_t>;

inline socklen_t MakeAddress(const std::string& ip, int port, sockaddr_storage& out) {
    std::memset(&out, 0, sizeof out);
    if (ip.find(':') != std::string::npos) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr);
        return sizeof(sockaddr_in6);
    }
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, ip.c_str(), &v4->sin_addr);
    return sizeof(sockaddr_in);
}

inline int BoundSocket(const std::string& ip, int type, int port = 0) {
    sockaddr_storage address;
    socklen_t length = MakeAddress(ip, port, address);
    int fd = ::socket(address.ss_family, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline int PortOf(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

// Writes all of `bytes`; false once the connection is gone.
inline bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A TCP listener on `ip` that accepts one connection and runs `serve` with it on its
// own thread. `stop` turns true when the peer is going away; serve loops watch it.
class TcpPeer {
public:
    using Serve = std::function<void(int fd, const std::atomic<bool>& stop)>;

    TcpPeer(const std::string& ip, Serve serve, int receiveBuffer = 0) {
        mListener = BoundSocket(ip, SOCK_STREAM);
        if (receiveBuffer > 0) {
            ::setsockopt(mListener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        ::listen(mListener, 4);
        mPort = PortOf(mListener);
        mThread = std::thread([this, serve = std::move(serve)] {
            while (!mStop.load()) {
                pollfd wait{mListener, POLLIN, 0};
                if (::poll(&wait, 1, 5) <= 0) {
                    continue;
                }
                int fd = ::accept(mListener, nullptr, nullptr);
                if (fd < 0) {
                    continue;
                }
                mConnection.store(fd);
                mAccepted.store(true);
                serve(fd, mStop);
                if (mConnection.exchange(-1) >= 0) {
                    ::close(fd);
                }
                return;
            }
        });
    }
    ~TcpPeer() {
        mStop.store(true);
        if (int fd = mConnection.load(); fd >= 0) {
            ::shutdown(fd, SHUT_RDWR);
        }
        mThread.join();
        ::close(mListener);
    }
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    int Port() const { return mPort; }
    bool Accepted() const { return mAccepted.load(); }

private:
    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mAccepted{false};
    std::atomic<int> mConnection{-1};
    std::thread mThread;
};

// Echoes the stream back cut at random places: pieces of a packet, several packets in
// one write, or both, with short pauses so that packets pile up between writes.
inline TcpPeer::Serve RechunkingEcho(unsigned seed) {
    return [seed](int fd, const std::atomic<bool>& stop) {
        std::mt19937 random(seed);
        Bytes pending;
        Bytes chunk(65536);
        while (!stop.load()) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, pending.empty() ? 5 : 0) > 0) {
                ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
                if (n <= 0) {
                    return;
                }
                pending.insert(pending.end(), chunk.begin(), chunk.begin() + n);
                continue;
            }
            if (pending.empty()) {
                continue;
            }
            std::size_t size = std::uniform_int_distribution<std::size_t>(1, pending.size())(random);
            if (!WriteAll(fd, pending.data(), size)) {
                return;
            }
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(size));
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(random)));
        }
    };
}

// Waits for the peer to stop, reading nothing.
inline void Stall(int /*fd*/, const std::atomic<bool>& stop) {
    while (!stop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A UDP socket on `ip`, port chosen by the system.
class UdpPeer {
public:
    explicit UdpPeer(const std::string& ip) : mIp(ip) {
        mFd = BoundSocket(ip, SOCK_DGRAM);
        mPort = PortOf(mFd);
    }
    ~UdpPeer() { ::close(mFd); }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    int Port() const { return mPort; }
    int Fd() const { return mFd; }
    void SendTo(int port, const Bytes& bytes) const {
        sockaddr_storage address;
        socklen_t length = MakeAddress(mIp, port, address);
        ::sendto(mFd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), length);
    }
    // The next datagram within `timeoutMs`, with the sender's port; empty on time-out.
    Bytes Receive(int timeoutMs, int* fromPort = nullptr) const {
        pollfd wait{mFd, POLLIN, 0};
        if (::poll(&wait, 1, timeoutMs) <= 0) {
            return {};
        }
        Bytes buffer(70000);
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        ssize_t n = ::recvfrom(mFd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (fromPort) {
            *fromPort = from.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&from)->sin6_port)
                                                   : ntohs(reinterpret_cast<sockaddr_in*>(&from)->sin_port);
        }
        buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return buffer;
    }

private:
    std::string mIp;
    int mFd = -1;
    int mPort = 0;
};

// Runs frames until `done` holds or about ten seconds have passed.
template <class Done>
bool PumpUntil(Engine::Runtime& runtime, Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        runtime.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace LoopbackPeers

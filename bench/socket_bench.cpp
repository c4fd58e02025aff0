// One packet to a loopback echo peer and back: through the TCP client (worker threads,
// queues, per-frame delivery in a headless frame loop) against a plain blocking socket
// doing the same exchange with the same peer in the same run.

#include <atomic>
#include <thread>
#include <vector>

#include <corvantis/net/TCPNet.h>
#include <engine/platform_log.h>
#include <engine/runtime.h>
#include <engine/scene.h>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Corvantis::NetTool::Bytes;
using Corvantis::NetTool::ReceiveData;
using Corvantis::NetTool::ReceiveHandler;
using Corvantis::NetTool::SendData;
using Corvantis::NetTool::TCPNet;
using Corvantis::NetTool::TcpState;

// Measures the time for one packet to reach a local echo thread and come back, first over a bare
// blocking socket and then through TCPNet with its frame loop. Both benchmarks talk to the same
// EchoPeer, build the packet with SendData from the same number and 64 body bytes, and keep one
// packet in flight. The peer serves one connection until it closes, so a client has to close its
// socket before the next one gets an answer.
constexpr std::size_t kBody = 64;

// Echoes every connection it accepts on 127.0.0.1, one at a time.
class EchoPeer {
public:
    // The port is left at zero, so the system picks a free one and getsockname reads it back. The
    // thread starts last, when the listener and port are ready.
    EchoPeer() {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(mListener, 4);
        socklen_t length = sizeof address;
        ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        mThread = std::thread([this] { Run(); });
    }
    // Stop, join, then close: the thread still polls the listener until it has been joined.
    ~EchoPeer() {
        mStop.store(true);
        mThread.join();
        ::close(mListener);
    }
    int Port() const { return mPort; }

private:
    void Run() {
        std::vector<std::uint8_t> buffer(65536);
        while (!mStop.load()) {
            pollfd wait{mListener, POLLIN, 0};
            // Waits at most 5 ms at a time, so the stop flag is noticed soon even when nobody
            // connects; a timeout and an error both go back to the loop test.
            if (::poll(&wait, 1, 5) <= 0) {
                continue;
            }
            const int fd = ::accept(mListener, nullptr, nullptr);
            // Without this, Nagle's algorithm could hold back small replies and the delay would
            // swamp the round trip.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            while (!mStop.load()) {
                pollfd readable{fd, POLLIN, 0};
                if (::poll(&readable, 1, 5) <= 0) {
                    continue;
                }
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                // Zero bytes mean the client has closed. An error or a short send also ends this
                // connection, and MSG_NOSIGNAL turns a broken pipe into an error instead of a
                // signal.
                if (n <= 0 || ::send(fd, buffer.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
                    break;
                }
            }
            ::close(fd);
        }
    }

    int mListener = -1;
    int mPort = 0;
    // Written by the destroying thread and read by the echo thread, hence atomic.
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

EchoPeer& Peer() {
    static EchoPeer peer;
    return peer;
}

void BM_BareSocketRoundTrip(benchmark::State& state) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(Peer().Port()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Built once, before the loop, so the bare benchmark times the socket calls and not the
    // packing.
    SendData data(1);
    data.AddBytes(Bytes(kBody, 0x5A));
    const Bytes packet = data.GetPacketBytes();
    Bytes back(packet.size());
    for (auto _ : state) {
        ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
        std::size_t got = 0;
        // TCP keeps no packet borders, so one reply may come in pieces: if 72 bytes arrived as 40
        // and 32, the second recv would ask for just the missing 32.
        while (got < back.size()) {
            const ssize_t n = ::recv(fd, back.data() + got, back.size() - got, 0);
            if (n <= 0) {
                state.SkipWithError("peer closed");
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        benchmark::DoNotOptimize(back.data());
    }
    ::close(fd);
}
BENCHMARK(BM_BareSocketRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_TcpRoundTrip(benchmark::State& state) {
    Engine::PlatformLog::SetEcho(false);
    {
        Engine::RuntimeOptions options;
        options.headless = true;
        // Lives in an inner block, so it is gone before the log echo is switched back on.
        Engine::Runtime runtime(options);
        TCPNet& net = TCPNet::Instance();
        net.SetTimerOutAndBuffSize(0, 0, 65536, 65536);
        net.InitSocket("127.0.0.1", Peer().Port(), nullptr);
        int received = 0;
        // Registered under the same number the packets are sent with, and before connecting, so no
        // echo can arrive without a handler.
        net.Reg(1, ReceiveHandler([&received](ReceiveData&) { ++received; }));
        net.ConnectToServer();
        // Sleeps without stepping frames, and it is not timed; the connection has to settle
        // without the frame loop.
        while (net.State() == TcpState::Connecting) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (net.State() != TcpState::Connected) {
            state.SkipWithError("connect failed");
        } else {
            for (auto _ : state) {
                // Remembers the count before sending, so a change means this packet's echo was
                // delivered. The wait also ends when the connection drops, as it would otherwise
                // never finish.
                const int before = received;
                auto data = std::make_shared<SendData>(1);
                data->AddBytes(Bytes(kBody, 0x5A));
                net.AddSend(data);
                // The frame loop delivers the echo; frames run back to back.
                while (received == before && net.State() == TcpState::Connected) {
                    runtime.Step();
                    // Gives the client's workers and the echo thread a chance to run between
                    // frames.
                    std::this_thread::yield();
                }
            }
        }
        runtime.GetWorld().GetScene().Reset();
    }
    Engine::PlatformLog::SetEcho(true);
}
BENCHMARK(BM_TcpRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

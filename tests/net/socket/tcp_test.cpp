// The TCP client against real peers on the loopback addresses: packets both ways, the
// connection-status notices, and the ways a connection ends.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

#include <corvantis/net/TCPNet.h>

#include <gtest/gtest.h>
#include <sys/syscall.h>

#include "loopback_peers.h"
#include "test_support.h"

using namespace Corvantis::NetTool;
using LoopbackPeers::PumpUntil;
using LoopbackPeers::TcpPeer;

namespace {

struct Notice {
    MSG_RECALL cmd;
    std::string msg;
};

// A headless engine with a TCP client whose notices are recorded (both on the main
// thread).
class TcpClientTest : public ::testing::Test {
protected:
    void SetUp() override { mNet = &TCPNet::Instance(); }
    void TearDown() override {
        // The client goes (and joins its threads) before the notices it reports into.
        mEngine.Scene().Reset();
        mNet = nullptr;
        BufferBase::IsHDate.store(false);
    }

    void Init(const std::string& host, int port) {
        mNet->InitSocket(host, port, [this](const MSG_RECALL_DATA& data) {
            mNotices.push_back({data.mCmd, data.mMsg});
        });
    }
    bool Pump(const std::function<bool()>& done) { return PumpUntil(mEngine.Runtime(), done); }
    bool HasNotice(MSG_RECALL cmd) const {
        return std::any_of(mNotices.begin(), mNotices.end(), [cmd](const Notice& n) { return n.cmd == cmd; });
    }
    int CountNotices(MSG_RECALL cmd) const {
        return static_cast<int>(
            std::count_if(mNotices.begin(), mNotices.end(), [cmd](const Notice& n) { return n.cmd == cmd; }));
    }
    void Connect(const std::string& host, int port) {
        Init(host, port);
        mNet->ConnectToServer();
        ASSERT_TRUE(Pump([&] { return HasNotice(MSG_RECALL::Connected) || HasNotice(MSG_RECALL::ConectError); }));
        ASSERT_TRUE(HasNotice(MSG_RECALL::Connected));
        ASSERT_EQ(mNet->State(), TcpState::Connected);
    }

    TestSupport::HeadlessEngine mEngine;
    TCPNet* mNet = nullptr;
    std::vector<Notice> mNotices;
};

// True while some thread of this process waits inside a sendto() call (the send of the
// client's send thread), as the kernel reports it for each thread.
bool AThreadIsBlockedInSendTo() {
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
        std::ifstream in(task.path() / "syscall");
        long number = -1;
        if (in >> number && number == SYS_sendto) {
            return true;
        }
    }
    return false;
}

struct RoundTrip {
    const char* host;
    bool bigEndian;
};

class TcpRoundTripTest : public TcpClientTest, public ::testing::WithParamInterface<RoundTrip> {};

}  // namespace

TEST_P(TcpRoundTripTest, RandomPacketsComeBackByteIdenticalThroughSplitAndMergedWrites) {
    const RoundTrip param = GetParam();
    BufferBase::IsHDate.store(param.bigEndian);
    TcpPeer peer(param.host, LoopbackPeers::RechunkingEcho(7));
    // Socket buffers of a size for bulk traffic both ways; the 1024-byte defaults can
    // leave a loopback stream waiting on a window update in some network stacks.
    mNet->SetTimerOutAndBuffSize(0, 0, 65536, 65536);
    Connect(param.host, peer.Port());

    std::mt19937 random(42);
    const std::size_t largestBody = SocketDataBase::mMaxPackageLen - SocketDataBase::mPackageTopLen;
    std::vector<std::size_t> sizes = {0, 1, largestBody, 2044, 2045, 3};
    for (int i = 0; i < 24; ++i) {
        sizes.push_back(std::uniform_int_distribution<std::size_t>(0, i % 4 == 0 ? largestBody : 300)(random));
    }
    std::vector<std::pair<std::int16_t, Bytes>> sent;
    std::vector<std::pair<std::int16_t, Bytes>> received;
    for (std::int16_t cmd : {1, 2, -7}) {
        mNet->Reg(cmd, ReceiveHandler([&received](ReceiveData& data) {
                      received.emplace_back(data.Cmd(), Bytes(data.Body().begin(), data.Body().end()));
                  }));
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::int16_t cmd = std::array<std::int16_t, 3>{1, 2, -7}[i % 3];
        Bytes body(sizes[i]);
        for (auto& b : body) {
            b = static_cast<std::uint8_t>(random());
        }
        auto packet = std::make_shared<SendData>(cmd);
        packet->AddBytes(body);
        mNet->AddSend(packet);
        sent.emplace_back(cmd, std::move(body));
    }
    ASSERT_TRUE(Pump([&] { return received.size() >= sent.size(); }))
        << "received " << received.size() << " of " << sent.size() << ", " << mNet->WaitingSends()
        << " waiting to be sent, " << mNet->WaitingPackets() << " to be handled, state "
        << static_cast<int>(mNet->State());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(received[i].first, sent[i].first) << "packet " << i;
        EXPECT_TRUE(received[i].second == sent[i].second) << "packet " << i << " of " << sent[i].second.size();
    }
    EXPECT_EQ(mNet->State(), TcpState::Connected);
}

INSTANTIATE_TEST_SUITE_P(Loopback, TcpRoundTripTest,
                         ::testing::Values(RoundTrip{"127.0.0.1", false}, RoundTrip{"127.0.0.1", true},
                                           RoundTrip{"::1", false}, RoundTrip{"::1", true}),
                         [](const ::testing::TestParamInfo<RoundTrip>& param) {
                             return std::string(param.param.host[0] == ':' ? "IPv6" : "IPv4") +
                                    (param.param.bigEndian ? "BigEndian" : "LittleEndian");
                         });

TEST_F(TcpClientTest, SendsThatTakeOnlyPartOfAPacketGoOnWithTheRest) {
    // Small buffers on both sides, a peer that reads a little at a time and a send
    // time-out shorter than one packet takes: each send returns after only part of it.
    std::mutex lock;
    Bytes got;
    TcpPeer peer(
        "127.0.0.1",
        [&](int fd, const std::atomic<bool>& stop) {
            Bytes chunk(256);
            while (!stop.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                pollfd wait{fd, POLLIN, 0};
                if (::poll(&wait, 1, 0) <= 0) {
                    continue;
                }
                ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
                if (n <= 0) {
                    return;
                }
                std::lock_guard guard(lock);
                got.insert(got.end(), chunk.begin(), chunk.begin() + n);
            }
        },
        2048);
    mNet->SetTimerOutAndBuffSize(0, 50, 1024, 1024);
    Connect("127.0.0.1", peer.Port());
    Bytes expected;
    std::mt19937 random(3);
    for (int i = 0; i < 2; ++i) {
        Bytes body(SocketDataBase::mMaxPackageLen - SocketDataBase::mPackageTopLen);
        for (auto& b : body) {
            b = static_cast<std::uint8_t>(random());
        }
        auto data = std::make_shared<SendData>(static_cast<std::int16_t>(i));
        data->AddBytes(body);
        const Bytes packet = data->GetPacketBytes();
        expected.insert(expected.end(), packet.begin(), packet.end());
        mNet->AddSend(data);
    }
    ASSERT_TRUE(Pump([&] {
        std::lock_guard guard(lock);
        return got.size() >= expected.size();
    }));
    std::lock_guard guard(lock);
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(mNet->State(), TcpState::Connected);
}

TEST_F(TcpClientTest, TwelveWaitingPacketsAreDeliveredFiveFiveAndTwo) {
    TcpPeer peer("127.0.0.1", [](int fd, const std::atomic<bool>& stop) {
        Bytes stream;
        for (std::int16_t i = 0; i < 12; ++i) {
            SendData data(4);
            data.AddShort(i);
            Bytes p = data.GetPacketBytes();
            stream.insert(stream.end(), p.begin(), p.end());
        }
        LoopbackPeers::WriteAll(fd, stream.data(), stream.size());
        LoopbackPeers::Stall(fd, stop);
    });
    std::vector<int> order;
    mNet->Reg(4, ReceiveHandler([&order](ReceiveData& data) { order.push_back(data.ReadShort()); }));
    mNet->SetStopUpdateRecMsg(true);
    Connect("127.0.0.1", peer.Port());
    ASSERT_TRUE(Pump([&] { return mNet->WaitingPackets() == 12; }));
    EXPECT_TRUE(order.empty());
    mNet->SetStopUpdateRecMsg(false);
    std::vector<std::size_t> perFrame;
    for (int frame = 0; frame < 3; ++frame) {
        mEngine.Step();
        perFrame.push_back(order.size());
    }
    EXPECT_EQ(perFrame, (std::vector<std::size_t>{5, 10, 12}));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(TcpClientTest, ASecondConnectWhileConnectedGivesOneNoticeAndChangesNothing) {
    TcpPeer peer("127.0.0.1", LoopbackPeers::Stall);
    Connect("127.0.0.1", peer.Port());
    mNotices.clear();
    mNet->ConnectToServer();
    mEngine.Step(3);
    ASSERT_EQ(mNotices.size(), 1u);
    EXPECT_EQ(mNotices[0].cmd, MSG_RECALL::ConectError);
    EXPECT_EQ(mNotices[0].msg, "TCP重复建立连接");
    EXPECT_EQ(mNet->State(), TcpState::Connected);
}

TEST_F(TcpClientTest, ANotListeningPortGivesAConnectErrorAndClosed) {
    // Bound but not listening: a connect is refused, and while the socket holds the
    // port no test running beside this one can start listening there.
    int fd = LoopbackPeers::BoundSocket("127.0.0.1", SOCK_STREAM);
    const int port = LoopbackPeers::PortOf(fd);
    Init("127.0.0.1", port);
    mNet->ConnectToServer();
    ASSERT_TRUE(Pump([&] { return HasNotice(MSG_RECALL::ConectError); }));
    ::close(fd);
    EXPECT_EQ(mNotices.back().msg, "TCP建立连接失败. ");
    EXPECT_EQ(mNet->State(), TcpState::Closed);
}

TEST_F(TcpClientTest, AnEmptyLookUpIsAConnectError) {
    Init("", 1);
    mNet->ConnectToServer();
    ASSERT_TRUE(Pump([&] { return HasNotice(MSG_RECALL::ConectError); }));
    EXPECT_EQ(mNet->State(), TcpState::Closed);
}

TEST_F(TcpClientTest, SendsBeforeTheConnectionAreDroppedAndNoneIsLogged) {
    TestSupport::LogCapture log;
    mNet->AddSend(std::make_shared<SendData>(1));
    EXPECT_EQ(mNet->WaitingSends(), 0);
    EXPECT_TRUE(log.Texts().empty());
    mNet->AddSend(nullptr);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"试图添加一个空对象到发送队列!AddSend"}));
}

TEST_F(TcpClientTest, APeerThatClosesIsNoticedWithoutSending) {
    std::atomic<bool> closeNow{false};
    TcpPeer peer("127.0.0.1", [&closeNow](int fd, const std::atomic<bool>& stop) {
        while (!closeNow.load() && !stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::shutdown(fd, SHUT_RDWR);
    });
    Connect("127.0.0.1", peer.Port());
    mNotices.clear();
    const auto closedAt = std::chrono::steady_clock::now();
    closeNow.store(true);
    // Nothing is sent: the receive side alone must see the end of the stream.
    while (mNet->State() != TcpState::Closed && std::chrono::steady_clock::now() - closedAt < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Without reading anything the client must notice the end of the stream. How fast it
    // does (a few ms: the receive loop waits 1 ms at a time) is no business of a test run
    // on a loaded machine; the loop above gives up after 5 s.
    EXPECT_EQ(mNet->State(), TcpState::Closed);
    ASSERT_TRUE(Pump([&] { return HasNotice(MSG_RECALL::ReceiveError); }));
    EXPECT_EQ(mNotices.back().msg.rfind("TCP-", 0), 0u);
    EXPECT_FALSE(mNet->IsStartThread());
    // The client can connect again afterwards.
    TcpPeer second("127.0.0.1", LoopbackPeers::Stall);
    mNotices.clear();
    Connect("127.0.0.1", second.Port());
}

TEST_F(TcpClientTest, ANegativeLengthFromThePeerEndsTheConnection) {
    TcpPeer peer("127.0.0.1", [](int fd, const std::atomic<bool>& stop) {
        const Bytes bad = {0xF0, 0xFF, 0x01, 0x00, 0x00, 0x00};
        LoopbackPeers::WriteAll(fd, bad.data(), bad.size());
        LoopbackPeers::Stall(fd, stop);
    });
    int handled = 0;
    mNet->Reg(1, ReceiveHandler([&handled](ReceiveData&) { ++handled; }));
    // The peer sends at once, so the connection may already be closed again by the time
    // the main thread first looks: only the notices tell the story.
    Init("127.0.0.1", peer.Port());
    mNet->ConnectToServer();
    ASSERT_TRUE(Pump([&] { return HasNotice(MSG_RECALL::ReceiveError); }));
    ASSERT_EQ(mNotices.size(), 2u);
    EXPECT_EQ(mNotices[0].cmd, MSG_RECALL::Connected);
    EXPECT_EQ(mNotices[1].cmd, MSG_RECALL::ReceiveError);
    EXPECT_EQ(mNet->State(), TcpState::Closed);
    mEngine.Step(2);
    EXPECT_EQ(mNet->State(), TcpState::Closed);
    EXPECT_EQ(handled, 0);
}

// The receive worker may fail before the connect thread has finished: however the two
// meet, the client ends Closed, after one Connected notice and then the error.
TEST_F(TcpClientTest, AConnectionThatFailsAtOnceEndsClosedEveryTime) {
    for (int round = 0; round < 20; ++round) {
        TcpPeer peer("127.0.0.1", [](int fd, const std::atomic<bool>&) { ::shutdown(fd, SHUT_RDWR); });
        mNotices.clear();
        Init("127.0.0.1", peer.Port());
        mNet->ConnectToServer();
        ASSERT_TRUE(Pump([&] { return HasNotice(MSG_RECALL::ReceiveError); })) << "round " << round;
        ASSERT_EQ(mNotices.size(), 2u) << "round " << round;
        EXPECT_EQ(mNotices[0].cmd, MSG_RECALL::Connected) << "round " << round;
        EXPECT_EQ(mNet->State(), TcpState::Closed) << "round " << round;
    }
}

TEST_F(TcpClientTest, DisconnectReturnsWhileASendIsBlockedOnAStalledPeer) {
    TcpPeer peer("127.0.0.1", LoopbackPeers::Stall, 4096);
    Connect("127.0.0.1", peer.Port());
    const int packets = 60;
    for (int i = 0; i < packets; ++i) {
        auto data = std::make_shared<SendData>(1);
        data->AddBytes(Bytes(30000, 0x5A));
        mNet->AddSend(data);
    }
    // The peer reads nothing, so the send thread ends up blocked in a send with the
    // rest of the queue behind it.
    ASSERT_TRUE(Pump([&] { return mNet->WaitingSends() < packets; }));
    ASSERT_TRUE(Pump([] { return AThreadIsBlockedInSendTo(); }));
    ASSERT_GT(mNet->WaitingSends(), 0);
    mNotices.clear();
    mNet->DisConnect();
    EXPECT_EQ(mNet->State(), TcpState::Closed);
    EXPECT_FALSE(mNet->IsStartThread());
    EXPECT_EQ(mNet->WaitingSends(), 0);
    mEngine.Step(2);
    ASSERT_EQ(mNotices.size(), 1u);
    EXPECT_EQ(mNotices[0].cmd, MSG_RECALL::DisConnected);
    EXPECT_EQ(mNotices[0].msg, "TCP- 断开连接完成.");
}

TEST_F(TcpClientTest, ASendThatTimesOutIsASendErrorAndClosesTheClient) {
    TcpPeer peer("127.0.0.1", LoopbackPeers::Stall, 4096);
    mNet->SetTimerOutAndBuffSize(0, 50, 1024, 1024);
    Connect("127.0.0.1", peer.Port());
    mNotices.clear();
    for (int i = 0; i < 40; ++i) {
        auto data = std::make_shared<SendData>(1);
        data->AddBytes(Bytes(30000, 0x33));
        mNet->AddSend(data);
    }
    ASSERT_TRUE(Pump([&] { return HasNotice(MSG_RECALL::SendError); }));
    EXPECT_EQ(mNotices.back().msg.rfind("TCP-", 0), 0u);
    EXPECT_EQ(mNet->State(), TcpState::Closed);
    EXPECT_FALSE(mNet->IsStartThread());
    EXPECT_EQ(CountNotices(MSG_RECALL::ReceiveError), 0);
}

namespace {
// A listener whose accept queue is full, so that a further connect is never answered.
class Unanswered {
public:
    Unanswered() {
        mListener = LoopbackPeers::BoundSocket("127.0.0.1", SOCK_STREAM);
        ::listen(mListener, 0);
        mPort = LoopbackPeers::PortOf(mListener);
        sockaddr_storage address;
        socklen_t length = LoopbackPeers::MakeAddress("127.0.0.1", mPort, address);
        mFiller = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(mFiller, reinterpret_cast<sockaddr*>(&address), length);
    }
    ~Unanswered() {
        ::close(mFiller);
        ::close(mListener);
    }
    int Port() const { return mPort; }

private:
    int mListener = -1;
    int mFiller = -1;
    int mPort = 0;
};
}  // namespace

TEST_F(TcpClientTest, DisconnectWhileConnectingIsRefusedAndDestructionEndsTheConnect) {
    TestSupport::LogCapture log;  // before any worker thread logs
    Unanswered server;
    Init("127.0.0.1", server.Port());
    mNet->ConnectToServer();
    mEngine.Step(5);
    ASSERT_EQ(mNet->State(), TcpState::Connecting);
    log.Clear();
    mNet->DisConnect();
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"TCP[TCP]Closing或Connecting状态下不可执行."}));
    EXPECT_EQ(mNet->State(), TcpState::Connecting);
    mNet->Dispose();  // destroys the object while its connect thread waits
    EXPECT_EQ(TCPNet::Existing(), nullptr);
    mEngine.Step(2);
    EXPECT_NE(&TCPNet::Instance(), nullptr);
}

TEST_F(TcpClientTest, DisposeDisconnectsAndAfterwardsTheClientIsGone) {
    std::atomic<bool> peerSawTheEnd{false};
    TcpPeer peer("::1", [&peerSawTheEnd](int fd, const std::atomic<bool>& stop) {
        std::uint8_t byte = 0;
        while (!stop.load()) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 5) > 0) {
                if (::recv(fd, &byte, 1, 0) <= 0) {
                    peerSawTheEnd.store(true);
                    return;
                }
            }
        }
    });
    Connect("::1", peer.Port());
    EXPECT_FALSE(peerSawTheEnd.load());
    mNet->Dispose();
    EXPECT_EQ(TCPNet::Existing(), nullptr);
    // Disposing ends the connection itself: the peer reads the end of the stream.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!peerSawTheEnd.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(peerSawTheEnd.load());
    mEngine.Step(2);
}

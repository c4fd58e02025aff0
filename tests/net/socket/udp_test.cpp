// The UDP client against a real UDP peer on the loopback addresses: packets both ways,
// datagrams that are not packets of the server, and the local port search.

#include <chrono>
#include <mutex>
#include <random>

#include <corvantis/net/UDPNet.h>

#include <gtest/gtest.h>

#include "loopback_peers.h"
#include "test_support.h"

using namespace Corvantis::NetTool;
using LoopbackPeers::UdpPeer;

namespace {

// Handlers run on the client's receive thread; the test reads what they saw under a lock.
class Received {
public:
    // The handler keeps a plain pointer to this object, so the object has to outlive every packet
    // the client may still deliver. The body is copied into a Bytes of its own, because the test
    // reads it long after the handler has returned.
    ReceiveHandler Handler() {
        return ReceiveHandler([this](ReceiveData& data) {
            std::lock_guard lock(mLock);
            mPackets.emplace_back(data.Cmd(), Bytes(data.Body().begin(), data.Body().end()));
        });
    }
    std::size_t Count() const {
        std::lock_guard lock(mLock);
        return mPackets.size();
    }
    // Returns a copy made under the lock, so a test can walk the list while the receive thread may
    // still be appending to the original.
    std::vector<std::pair<std::int16_t, Bytes>> Packets() const {
        std::lock_guard lock(mLock);
        return mPackets;
    }
    // Polls once a millisecond for up to ten seconds and tells whether at least `count` packets
    // came. More than `count` also passes, so a test that needs an exact number checks the size
    // itself. It calls Count without holding mLock, since std::mutex must not be locked twice by
    // one thread.
    bool WaitFor(std::size_t count) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Count() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Count() >= count;
    }

private:
    mutable std::mutex mLock;
    std::vector<std::pair<std::int16_t, Bytes>> mPackets;
};

// A local port that is free now, with the next one free as well.
int FreePortPair() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        // The first socket stays open while port + 1 is tried, so both ports are known to be free
        // at the same moment. With 40000 the second try is 40001; 65535 has no next port, so it
        // counts as a failed attempt.
        int fd = LoopbackPeers::BoundSocket("0.0.0.0", SOCK_DGRAM);
        const int port = LoopbackPeers::PortOf(fd);
        int next = port < 65535 ? LoopbackPeers::BoundSocket("0.0.0.0", SOCK_DGRAM, port + 1) : -1;
        ::close(fd);
        if (next >= 0) {
            ::close(next);
            // Both sockets are closed by now: the pair was free a moment ago but is not reserved
            // for the caller.
            return port;
        }
    }
    return 0;
}

class UdpClientTest : public ::testing::Test {
protected:
    void SetUp() override { mNet = &UDPNet::Instance(); }
    // IsHDate is shared by the whole process, so it goes back to false here; otherwise a test that
    // switched to big-endian would change the packets of the next one.
    void TearDown() override {
        mEngine.Scene().Reset();
        BufferBase::IsHDate.store(false);
    }
    // Target first, then local port, then the connect that uses both. A failed ASSERT here returns
    // only from this helper, not from the test that called it.
    void Connect(const std::string& host, int port) {
        mNet->InitSocket(host, port, nullptr);
        mNet->SetLocalPort(FreePortPair());
        mNet->ConnectToServer();
        ASSERT_TRUE(mNet->IsStartThread());
    }
    // The expected bytes come from SendData itself, as the client's own packets do. Comparing
    // against them shows that the transport leaves a packet unchanged; it does not pin the layout.
    Bytes Packet(std::int16_t cmd, const Bytes& body) {
        SendData data(cmd);
        data.AddBytes(body);
        return data.GetPacketBytes();
    }

    TestSupport::HeadlessEngine mEngine;
    UDPNet* mNet = nullptr;
    Received mReceived;
};

}  // namespace

TEST_F(UdpClientTest, RandomPacketsReachThePeerAndComeBackByteIdentical) {
    for (const char* host : {"127.0.0.1", "::1"}) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(host) + (big ? " big-endian" : " little-endian"));
            BufferBase::IsHDate.store(big);
            UdpPeer peer(host);
            // The instance is fetched anew in each round, because Dispose at the end of the round
            // before leaves no existing one and the pointer from SetUp would be stale.
            UDPNet& net = UDPNet::Instance();
            mNet = &net;
            Received received;
            net.Reg(11, received.Handler());
            Connect(host, peer.Port());
            EXPECT_EQ(net.ServerIP(), host);

            // Fixed seeds give the same bodies on each run, so a failing packet can be reproduced.
            std::mt19937 random(big ? 5 : 6);
            // With the header added, a body of this size makes a packet of exactly mMaxPackageLen
            // bytes.
            const std::size_t largestBody = SocketDataBase::mMaxPackageLen - SocketDataBase::mPackageTopLen;
            std::vector<Bytes> bodies;
            for (std::size_t size :
                 {std::size_t{0}, std::size_t{1}, largestBody, std::size_t{2044}, std::size_t{3000}}) {
                Bytes body(size);
                for (auto& b : body) {
                    b = static_cast<std::uint8_t>(random());
                }
                bodies.push_back(std::move(body));
            }
            // One packet is out at a time: sent, taken by the peer, echoed, then the next. That
            // keeps the replies in the order of `bodies`, which the comparison by index below
            // relies on.
            for (const Bytes& body : bodies) {
                auto data = std::make_shared<SendData>(11);
                data->AddBytes(body);
                net.AddSend(data);
                // The peer gets exactly the packet as one datagram, and sends it back.
                int from = 0;
                const Bytes datagram = peer.Receive(5000, &from);
                ASSERT_EQ(datagram, Packet(11, body));
                // Compared with LocalPort() and not with the port asked for, since the bind may
                // have moved on to the next one.
                EXPECT_EQ(from, net.LocalPort());
                peer.SendTo(from, datagram);
            }
            ASSERT_TRUE(received.WaitFor(bodies.size()));
            const auto packets = received.Packets();
            for (std::size_t i = 0; i < bodies.size(); ++i) {
                EXPECT_EQ(packets[i].first, 11);
                EXPECT_TRUE(packets[i].second == bodies[i]) << "packet " << i;
            }
            net.Dispose();  // joins the receive thread before `received` goes
            EXPECT_EQ(UDPNet::Existing(), nullptr);
        }
    }
}

TEST_F(UdpClientTest, DatagramsThatAreNotWholePacketsOfTheServerAreDropped) {
    UdpPeer peer("127.0.0.1");
    mNet->Reg(5, mReceived.Handler());
    Connect("127.0.0.1", peer.Port());
    const int port = mNet->LocalPort();

    // Another loopback address than the one the client is connected to, so its packet can be well
    // formed and still come from the wrong sender.
    UdpPeer foreign("127.0.0.2");
    struct Case {
        const char* name;
        const UdpPeer* from;
        Bytes datagram;
    };
    // Both packets keep the length written for a three-byte body, while the datagram carrying it
    // becomes one byte longer or one byte shorter.
    Bytes longer = Packet(5, {1, 2, 3});
    longer.push_back(9);
    Bytes shorter = Packet(5, {1, 2, 3});
    shorter.pop_back();
    const Case cases[] = {
        {"negative length", &peer, {0xFF, 0xFF, 0x05, 0x00, 0x01}},
        {"length below the datagram", &peer, longer},
        {"length past the datagram", &peer, shorter},
        {"three bytes", &peer, {0x00, 0x00, 0x05}},
        {"empty", &peer, {}},
        {"foreign sender", &foreign, Packet(5, {7})},
    };
    for (const Case& c : cases) {
        c.from->SendTo(port, c.datagram);
    }
    // A good packet sent last arrives, and only it: the bad ones before it were dropped.
    // A second one closes the run: one receive thread takes the datagrams in the order
    // they came, so once it is in, nothing sent before it is still on its way.
    peer.SendTo(port, Packet(5, {42}));
    peer.SendTo(port, Packet(5, {43}));
    ASSERT_TRUE(mReceived.WaitFor(2));
    const auto packets = mReceived.Packets();
    // WaitFor accepts more than two, so the exact size is checked here. A bad datagram let through
    // would sit ahead of 42 and make it three.
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].second, (Bytes{42}));
    EXPECT_EQ(packets[1].second, (Bytes{43}));
    EXPECT_TRUE(mNet->IsStartThread());
}

TEST_F(UdpClientTest, APortInUseMovesTheBindToTheNextPort) {
    UdpPeer peer("127.0.0.1");
    const int first = FreePortPair();
    // Holding `first` makes the client's bind fail there, and FreePortPair has just found first +
    // 1 free, so the search should need a single step.
    int held = LoopbackPeers::BoundSocket("0.0.0.0", SOCK_DGRAM, first);
    ASSERT_GE(held, 0);
    mNet->InitSocket("127.0.0.1", peer.Port(), nullptr);
    mNet->SetLocalPort(first);
    mNet->ConnectToServer();
    EXPECT_TRUE(mNet->IsStartThread());
    EXPECT_EQ(mNet->LocalPort(), first + 1);
    ::close(held);
}

TEST_F(UdpClientTest, TheBindSearchEndsWithAnErrorAfterTheLastPort) {
    UdpPeer peer("127.0.0.1");
    std::vector<int> held;
    for (int port : {65534, 65535}) {
        int fd = LoopbackPeers::BoundSocket("0.0.0.0", SOCK_DGRAM, port);
        // A negative result means something else already holds the port, which serves equally
        // well: it is taken either way. Only sockets opened here are kept for closing.
        if (fd >= 0) {
            held.push_back(fd);
        }
    }
    TestSupport::LogCapture log;
    mNet->InitSocket("127.0.0.1", peer.Port(), nullptr);
    mNet->SetLocalPort(65534);
    mNet->ConnectToServer();
    EXPECT_FALSE(mNet->IsStartThread());
    // After a failed search the local port still reads as the one asked for, not as the last one
    // tried.
    EXPECT_EQ(mNet->LocalPort(), 65534);
    ASSERT_FALSE(log.Texts().empty());
    // rfind with position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(log.Texts().back().rfind("UDPAsync建立连接失败. ", 0), 0u);
    for (int fd : held) {
        ::close(fd);
    }
}

TEST_F(UdpClientTest, AnEmptyLookUpIsAConnectErrorAndASecondConnectIsRefused) {
    TestSupport::LogCapture log;
    mNet->InitSocket("", 1, nullptr);
    mNet->ConnectToServer();
    EXPECT_FALSE(mNet->IsStartThread());
    ASSERT_GE(log.Texts().size(), 2u);
    EXPECT_EQ(log.Texts()[0], "IPAddress List.Count = 0!");

    UdpPeer peer("127.0.0.1");
    Connect("127.0.0.1", peer.Port());
    const int port = mNet->LocalPort();
    // Cleared so that the exact comparison below sees only what the second connect logs.
    log.Clear();
    mNet->ConnectToServer();
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"UDPAsync[UDPAsync]重复建立连接,请先断开连接."}));
    EXPECT_EQ(mNet->LocalPort(), port);
    EXPECT_TRUE(mNet->IsStartThread());

    // After a disconnect the client may connect again.
    mNet->DisConnect();
    EXPECT_EQ(mNet->State(), TcpState::Closed);
    EXPECT_FALSE(mNet->IsStartThread());
    Connect("127.0.0.1", peer.Port());
}

TEST_F(UdpClientTest, ChangingTheTargetSendsLaterPacketsElsewhere) {
    UdpPeer first("127.0.0.1");
    UdpPeer second("127.0.0.1");
    Connect("127.0.0.1", first.Port());
    mNet->ChangetTargetPoint({IPAddress::Parse("127.0.0.1"), second.Port()});
    EXPECT_EQ(mNet->TargetPoint().Port, second.Port());
    mNet->AddSend(std::make_shared<SendData>(3));
    EXPECT_EQ(second.Receive(5000), Packet(3, {}));
    // Checked after the second peer has its packet, so a copy for the first would have been sent
    // by now and a short wait is enough.
    EXPECT_TRUE(first.Receive(20).empty());
}

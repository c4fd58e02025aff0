// The client base on the main thread: handler registry and its calling order, notices,
// the state guard, the debug dump and the address order.

#include <stdexcept>

#include <corvantis/net/TCPNet.h>
#include <engine/statics.h>

#include <gtest/gtest.h>

#include "test_support.h"

using namespace Corvantis::NetTool;

namespace {

// Works on the one object that TCPNet::Instance() hands out, so mNet is borrowed and must not be
// deleted here. The engine is a member, built before SetUp and still alive in TearDown, so both
// can rely on it.
class NetBaseTest : public ::testing::Test {
protected:
    void SetUp() override { mNet = &TCPNet::Instance(); }
    void TearDown() override { mEngine.Scene().Reset(); }

    // Goes through SendData's own packet bytes, so handlers get a ReceiveData parsed from a built
    // packet that carries the command and no added content.
    static ReceiveData Packet(std::int16_t cmd) {
        SendData data(cmd);
        return ReceiveData(data.GetPacketBytes(), 0);
    }

    TestSupport::HeadlessEngine mEngine;
    TCPNet* mNet = nullptr;
};

}  // namespace

TEST_F(NetBaseTest, HandlersRunNewestFirstAndOncePerRegistration) {
    std::vector<std::string> calls;
    // Both handlers are kept in named variables because UnReg has to be given the same handler
    // that was registered.
    ReceiveHandler a([&calls](ReceiveData&) { calls.push_back("A"); });
    ReceiveHandler b([&calls](ReceiveData&) { calls.push_back("B"); });
    mNet->Reg(3, a);
    mNet->Reg(3, a);  // the same handler again: still once
    mNet->Reg(3, b);
    ReceiveData packet = Packet(3);
    mNet->Call(3, packet);
    // Three Reg calls give two entries: b was added last and runs first, and a second entry for a
    // would have shown as B, A, A.
    EXPECT_EQ(calls, (std::vector<std::string>{"B", "A"}));

    calls.clear();
    mNet->UnReg(3, b);
    mNet->Call(3, packet);
    mNet->Call(4, packet);  // no handlers for 4
    EXPECT_EQ(calls, (std::vector<std::string>{"A"}));

    calls.clear();
    mNet->UnReg(3, ReceiveHandler([&calls](ReceiveData&) { calls.push_back("A"); }));  // another handler
    mNet->UnReg(3, a);
    mNet->Call(3, packet);
    EXPECT_TRUE(calls.empty());
}

TEST_F(NetBaseTest, AFailingHandlerIsLoggedAndEndsTheCall) {
    TestSupport::LogCapture log;
    std::vector<std::string> calls;
    mNet->Reg(1, ReceiveHandler([&calls](ReceiveData&) { calls.push_back("first"); }));
    // Newest first, the order is "last", then this throw, then "first". The exception stays inside
    // Call, which logs it and leaves "first" unrun.
    mNet->Reg(1, ReceiveHandler([](ReceiveData&) { throw std::runtime_error("handler broke"); }));
    mNet->Reg(1, ReceiveHandler([&calls](ReceiveData&) { calls.push_back("last"); }));
    ReceiveData packet = Packet(1);
    mNet->Call(1, packet);
    EXPECT_EQ(calls, (std::vector<std::string>{"last"}));
    // ASSERT rather than EXPECT, since the next lines index entry 0.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].category, Engine::LogCategory::Error);
    EXPECT_NE(log.Entries()[0].text.find("handler broke"), std::string::npos);
}

TEST_F(NetBaseTest, AHandlerMayUnregisterItselfWhileCalled) {
    int calls = 0;
    // Declared before it is assigned so that the lambda can capture it by reference; by the time
    // the lambda runs, it holds the registered handler.
    ReceiveHandler self;
    self = ReceiveHandler([&](ReceiveData&) {
        ++calls;
        mNet->UnReg(2, self);
    });
    mNet->Reg(2, self);
    ReceiveData packet = Packet(2);
    mNet->Call(2, packet);
    // The handler removed itself during the first Call, so this one finds nothing to run and the
    // count stays at 1.
    mNet->Call(2, packet);
    EXPECT_EQ(calls, 1);
}

TEST_F(NetBaseTest, NoticesWaitForAHandlerAndComeOnePerFrame) {
    // Without a delegate the notice is discarded, not queued: the count stays 0 and "dropped"
    // never reaches the delegate set below.
    mNet->AddMainThreadMsgReCall(mNet->GetMsgReCallData(MSG_RECALL::Connected, "dropped"));
    EXPECT_EQ(mNet->WaitingNotices(), 0);  // no notice handler yet

    std::vector<std::string> seen;
    mNet->SetReCallDelegate([&seen](const MSG_RECALL_DATA& data) { seen.push_back(data.mMsg); });
    mNet->AddMainThreadMsgReCall({MSG_RECALL::Connected, "one"});
    mNet->AddMainThreadMsgReCall({MSG_RECALL::SendError, "two"});
    // One Step delivers one notice, oldest first, so "two" is still waiting after this frame.
    mEngine.Step();
    EXPECT_EQ(seen, (std::vector<std::string>{"one"}));
    mEngine.Step();
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
}

TEST_F(NetBaseTest, TheStateGuardNamesTheClient) {
    TestSupport::LogCapture log;
    mNet->SetReCallDelegate([](const MSG_RECALL_DATA&) {});
    mNet->DisConnect();  // never connected: closes nothing, reports the end
    EXPECT_EQ(mNet->State(), TcpState::Closed);
    mNet->Dispose(true);
    EXPECT_EQ(mNet->State(), TcpState::Disposed);
    // Clears what the earlier calls logged, leaving just the two refused calls to compare.
    log.Clear();
    mNet->DisConnect();
    mNet->ConnectToServer();
    // The text says that in state Disposed the object has been released and a new one must be
    // created. DisConnect and ConnectToServer each log it once and leave the state alone.
    const std::string disposed = "TCP[TCP]Disposed状态下对象已经被释放,请重新建立对象.";
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{disposed, disposed}));
    EXPECT_EQ(mNet->State(), TcpState::Disposed);
}

TEST_F(NetBaseTest, InitSocketNamesTheObjectAndInstanceIsOnePersistentObject) {
    EXPECT_EQ(mNet->GetGameObject().GetName(), "TCP-Object");
    EXPECT_EQ(&TCPNet::Instance(), mNet);
    mNet->InitSocket("127.0.0.1", 5000, nullptr);
    // InitSocket renames the object after the address alone; the port is not part of the name.
    EXPECT_EQ(mNet->GetGameObject().GetName(), "TCP-Server:127.0.0.1");
    EXPECT_TRUE(mNet->GetGameObject().SurvivesSceneChange());
}

TEST_F(NetBaseTest, DebugDumpListsTheBytesUpToTheLength) {
    TestSupport::LogCapture log;
    const Bytes bytes = {10, 20, 30, 40};
    mNet->DebugMsg(5, bytes, 1, 3, "t");  // off by default
    EXPECT_TRUE(log.Texts().empty());
    mNet->IsShowDebugLog = true;
    // The 3 is an end index, not a count, although the output labels it as the length: from 1 up
    // to but excluding 3 gives 20 and 30, while three bytes from 1 would also include 40.
    mNet->DebugMsg(5, bytes, 1, 3, "t");
    mNet->DebugMsg(6, bytes, 0, 0, "e");
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"TCP-cmd:5 title:t  长度:3  内容:{20,30}",
                                                     "TCP-cmd:6 title:e  长度:0  内容:{}"}));
}

TEST_F(NetBaseTest, AddressLookUpLogsTheCountAndFailures) {
    TestSupport::LogCapture log;
    mNet->InitSocket("::1", 1, nullptr);
    // The lookup uses the address given to InitSocket; the argument has no effect, as the logged
    // HostName shows.
    std::vector<IPAddress> found = mNet->GetServerIpAddress("ignored");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].ToString(), "::1");
    EXPECT_STREQ(found[0].FamilyName(), "InterNetworkV6");
    EXPECT_EQ(log.Texts().back(), "HostName: ::1 Length:1");

    mNet->InitSocket("", 1, nullptr);
    log.Clear();
    EXPECT_TRUE(mNet->GetServerIpAddress("").empty());
    ASSERT_EQ(log.Texts().size(), 1u);
    // rfind with position 0 tests for a prefix, so the error message that follows it is left
    // uncompared.
    EXPECT_EQ(log.Texts()[0].rfind("[获取IPAddress失败] HostName: IP:0 ErrorMessage:", 0), 0u);
}

namespace {

// The sockets' settings go back to their defaults with the registered resets, so a run
// that changed them leaves nothing behind.
TEST(SocketSettings, ComeBackWithTheRegisteredResets) {
    // Both values differ from the defaults expected below, 5 and false, so the checks can pass
    // only if the reset really wrote them.
    Corvantis::NetTool::NetBase::OneFixedUpdateChoseCount = 1;
    Corvantis::NetTool::BufferBase::IsHDate.store(true);
    Engine::Statics::ResetAll();
    EXPECT_EQ(Corvantis::NetTool::NetBase::OneFixedUpdateChoseCount, 5);
    EXPECT_FALSE(Corvantis::NetTool::BufferBase::IsHDate.load());
}

}  // namespace

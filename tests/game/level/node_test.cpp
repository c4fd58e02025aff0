// The node tree: initialisation, the walk order, data refreshes, deferred and immediate
// kills, and absent children.

#include <string>
#include <vector>

#include <corvantis/assets/PlayAudioManager.h>
#include <engine/audio.h>
#include <engine/scene.h>

#include "level_fixture.h"

namespace {

// Exercises the node tree through nodes that log their calls, then the small text, vibration and
// audio helpers. Tracing nodes append to whichever list this shared pointer names, so the order of
// entries shows the order of the walk. A test that wants a trace points it at a local vector and
// sets it back to null before that vector goes away. Kill tests instead read node states and the
// host's queue, which is emptied by a separate call.
std::vector<std::string>* gTrace = nullptr;

class TraceNode : public Node {
public:
    void InitSelf() override { Trace("init"); }
    void UpdateNode(float dt) override {
        Trace("update");
        // The base call walks the children and drives the data refresh. Tracing before it is what
        // puts a parent's entry ahead of its children's.
        Node::UpdateNode(dt);
    }
    // Keeps the time passed to each refresh, so a test can check both how often refreshes happen
    // and how much time each one covers.
    void UpdateData(float dt) override { dataCalls.push_back(dt); }
    void Trace(const std::string& what) {
        // With no list set the node stays silent, so tests that only need the data calls can use
        // the same class.
        if (gTrace) {
            gTrace->push_back(what + ":" + GetGameObject().GetName());
        }
    }
    std::vector<float> dataCalls;
};

using NodeTest = LevelFixture;

TEST_F(NodeTest, InitRunsParentFirstAndOnlyOnce) {
    std::vector<std::string> trace;
    gTrace = &trace;
    auto& root = MakeNode<TraceNode>("root");
    auto& a = MakeNode<TraceNode>("a", &root.GetTransform());
    MakeNode<TraceNode>("b", &root.GetTransform());
    Engine::CreateGameObject("plain", &root.GetTransform());  // no node: skipped
    MakeNode<TraceNode>("a1", &a.GetTransform());
    root.autoSeachChild = true;
    a.autoSeachChild = true;
    EXPECT_FALSE(root.Init());
    // Depth first: a1 comes before b because a finishes its own subtree before root moves on to
    // its next child.
    EXPECT_EQ(trace, (std::vector<std::string>{"init:root", "init:a", "init:a1", "init:b"}));
    EXPECT_EQ(root.ChildList.size(), 2u);
    EXPECT_EQ(root.children.size(), 2u);
    // A state other than the initial one shows that the second Init, which returns true, leaves
    // the node alone and does not collect the children twice.
    root.State = NodeState::wait;
    EXPECT_TRUE(root.Init());
    EXPECT_EQ(root.ChildList.size(), 2u);
    EXPECT_EQ(root.State, NodeState::wait);
    gTrace = nullptr;
}

TEST_F(NodeTest, UpdateWalksParentFirstThenLastChildFirstAndDropsAbsentChildren) {
    std::vector<std::string> trace;
    gTrace = &trace;
    auto& root = MakeNode<TraceNode>("root");
    auto& a = MakeNode<TraceNode>("a");
    auto& b = MakeNode<TraceNode>("b");
    auto& c = MakeNode<TraceNode>("c");
    root.AddChild(&a);
    root.AddChild(&b);
    root.AddChild(&c);
    // Destroys b without a RemoveChild-style call on root, so the next update has to skip the dead
    // entry and drop it from the list.
    Engine::Destroy(&b.GetGameObject());
    root.UpdateNode(0.01f);
    EXPECT_EQ(trace, (std::vector<std::string>{"update:root", "update:c", "update:a"}));
    EXPECT_EQ(root.ChildList.size(), 2u);
    gTrace = nullptr;
}

TEST_F(NodeTest, DataRefreshRunsOnEveryFourthUpdateAt50Milliseconds) {
    auto& node = MakeNode<TraceNode>("n");
    for (int i = 0; i < 12; ++i) {
        node.UpdateNode(0.05f);
    }
    ASSERT_EQ(node.dataCalls.size(), 3u);
    for (float dt : node.dataCalls) {
        // Each refresh gets the time summed since the last one, 4 x 0.05 = 0.2, not the length of
        // the current frame. Twelve updates therefore give three refreshes; the tolerance covers
        // float rounding in the sum.
        EXPECT_NEAR(dt, 0.2f, 1e-5);
    }
}

TEST_F(NodeTest, AddChildMovesANodeFromItsOldParent) {
    auto& p1 = MakeNode<Node>("p1");
    auto& p2 = MakeNode<Node>("p2");
    auto& child = MakeNode<Node>("c");
    p1.AddChild(&child);
    // Adding the same child again must not list it twice, or one update would reach it two times.
    p1.AddChild(&child);
    EXPECT_EQ(p1.ChildList.size(), 1u);
    p2.AddChild(&child);
    EXPECT_TRUE(p1.ChildList.empty());
    EXPECT_EQ(child.GetParent(), &p2);
}

TEST_F(NodeTest, KillQueueMarksTheSubtreeDetachesAndQueuesOnce) {
    auto& parent = MakeNode<Node>("parent");
    auto& node = MakeNode<Node>("node");
    auto& child = MakeNode<Node>("child");
    auto& gone = MakeNode<Node>("gone");
    parent.AddChild(&node);
    node.AddChild(&child);
    node.AddChild(&gone);
    Engine::Destroy(&gone.GetGameObject());
    node.AddToKillQueue();
    node.AddToKillQueue();
    EXPECT_EQ(node.State, NodeState::waitKill);
    EXPECT_EQ(child.State, NodeState::waitKill);
    EXPECT_EQ(node.ChildList.size(), 1u);  // the destroyed child was dropped
    EXPECT_TRUE(parent.ChildList.empty());
    // One entry covers the whole subtree: the second call finds the node already marked, and the
    // child is killed along with its parent rather than queued itself.
    EXPECT_EQ(host.waitKill.size(), 1u);
    // Until this call the nodes are only marked and detached; draining the queue is what moves
    // them to killed.
    host.WaitOrder();
    EXPECT_EQ(node.State, NodeState::killed);
    EXPECT_EQ(child.State, NodeState::killed);
}

TEST_F(NodeTest, DeadStatesAreFinalForTheirTransitions) {
    struct Case {
        NodeState start;
        bool queues;
        NodeState afterKill;
    } cases[] = {{NodeState::normal, true, NodeState::killed},
                 {NodeState::wait, true, NodeState::killed},
                 {NodeState::waitKill, false, NodeState::killed},
                 {NodeState::killed, false, NodeState::killed}};
    for (const Case& c : cases) {
        // The host is shared by all rows, so entries queued by the previous row would spoil the
        // count.
        host.waitKill.clear();
        auto& node = MakeNode<Node>("n");
        node.State = c.start;
        node.AddToKillQueue();
        EXPECT_EQ(host.waitKill.size(), c.queues ? 1u : 0u) << static_cast<int>(c.start);
        // Kill works directly, without the queue being drained, and calling it on an already
        // killed node leaves the state as it is.
        node.Kill();
        EXPECT_EQ(node.State, c.afterKill);
    }
}

// Below 1000 the number is shown unscaled and "f1" forces no decimal, so 999 stays "999". From
// 1000 on it is divided by the largest fitting step and the format sets the decimals: 1500 / 1000
// gives "1.5K", and 65000 with "f0" gives "65K".
TEST(HelperTest, NumberTexts) {
    struct Case {
        float number;
        const char* format;
        const char* text;
    } cases[] = {{999, "f1", "999"},     {12.5f, "f1", "12.5"}, {999.9f, "f1", "999.9"},
                 {1000, "f1", "1.0K"},   {1500, "f1", "1.5K"},  {2000000, "f1", "2.0M"},
                 {3.5e9f, "f1", "3.5G"}, {2e12f, "f0", "2T"},   {65000, "f0", "65K"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Helper::GetNumberKM(c.number, c.format), c.text) << c.number;
    }
}

TEST(HelperTest, VectorAndRotationTexts) {
    EXPECT_EQ(Helper::Vector3Format("(1.5, 0, -2)"), (Engine::Vec3{1.5f, 0, -2}));
    EXPECT_EQ(Helper::Vector3Format(""), (Engine::Vec3{}));
    EXPECT_EQ(Helper::Vector3Format("(1, 2)"), (Engine::Vec3{}));
    // One bad component discards the whole vector; the 1 and 3 that do parse are not kept.
    EXPECT_EQ(Helper::Vector3Format("(1, 2x, 3)"), (Engine::Vec3{}));
    EXPECT_EQ(Helper::QuaternionFormat(""), Quaternion{});
    // The four numbers come back as written, not scaled to unit length.
    EXPECT_EQ(Helper::QuaternionFormat("(0, 0, 0.5, 0.5)"), (Quaternion{0, 0, 0.5f, 0.5f}));
    EXPECT_GT(Helper::GetUnixTime(), 1700000000);
}

TEST(HelperTest, VibrationHonoursTheSwitchAndSurvivesAFailingPlatform) {
    TestSupport::FreshStatics statics;  // the profile's switch and the count at their start
    TestSupport::LogCapture log;
    std::vector<int> lengths;
    DeviceTool::SetVibrator([&](int ms) { lengths.push_back(ms); });
    PlayerInfo::vibrateOn = false;
    PlayerTool::Vibrate(14, 255);
    EXPECT_EQ(DeviceTool::VibrateCount(), 0);
    PlayerInfo::vibrateOn = true;
    PlayerTool::Vibrate(14, 255);
    // A single entry shows that the call made with the switch off never reached the vibrator.
    EXPECT_EQ(lengths, std::vector<int>{14});
    DeviceTool::SetVibrator([](int) { throw std::runtime_error("no vibrator"); });
    PlayerTool::Vibrate(14, 255);
    // The exception must stay inside Vibrate and end up as a log entry, so a device without a
    // vibrator does not interrupt play.
    ASSERT_FALSE(log.Texts().empty());
    EXPECT_NE(log.Texts().back().find("SetVibrator"), std::string::npos);
    // The vibrator is static state; clearing it keeps the throwing callback out of later tests.
    DeviceTool::SetVibrator(nullptr);
}

TEST(HelperTest, ThePlayerToolPlaysClipsAsSoundsAndMusicAndNamesNotAtAll) {
    TestSupport::FreshWorld world;
    Corvantis::PlayAudioManager& audio = Corvantis::PlayAudioManager::Instance();
    auto playing = [&] {
        int n = 0;
        for (const auto& voice : audio.Sounds()->AudioList) {
            // Entries in the voice list can be null, so each is checked before it is asked whether
            // it plays.
            n += voice && voice->IsPlaying() ? 1 : 0;
        }
        return n;
    };
    Engine::AudioClipRef hit = Engine::AudioClip::Silent("hit", 5);
    // Passing a name instead of a clip picks the overload that starts no sound, hence the count of
    // 0 below.
    PlayerTool::PlayAudio("hit");
    EXPECT_EQ(playing(), 0);
    PlayerTool::PlayAudio(hit);
    PlayerTool::PlayAudio(hit);
    // Playing the same clip again takes a second voice instead of restarting the first.
    EXPECT_EQ(playing(), 2);  // sound effects, in the rotation of the plain group
    Engine::AudioClipRef music = Engine::AudioClip::Silent("theme", 60);
    PlayerTool::PlayBackMusic(music);
    ASSERT_NE(audio.BackMusic(), nullptr);
    EXPECT_EQ(audio.BackMusic()->GetClip(), music);
    EXPECT_TRUE(audio.BackMusic()->IsPlaying());
    world.Scene().Reset();
}

}  // namespace

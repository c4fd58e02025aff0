// Level structure: scrolling and the end marker, speed bonuses, background tiles, actor
// groups and effects.

#include <climits>
#include <random>
#include <vector>

#include <engine/files.h>
#include <engine/particles.h>
#include <engine/paths.h>
#include <engine/resources.h>
#include <engine/scene.h>

#include "game/level/LevelRoot.h"

#include "level_fixture.h"

namespace {

using Engine::Vec3;

class LevelTest : public LevelFixture {
protected:
    // A root with a group whose moving part carries the end marker 1000 units up.
    LevelGroup& MakeLevel(LevelRoot*& rootOut, float endY = 1000) {
        auto& root = MakeNode<LevelRoot>("root");
        auto& groupObject = Engine::CreateGameObject("group", &root.GetTransform());
        auto& group = groupObject.AddComponent<LevelGroup>();
        auto& move = Engine::CreateGameObject("move", &groupObject.GetTransform());
        auto& start = Engine::CreateGameObject("start", &move.GetTransform());
        auto& end = Engine::CreateGameObject("end", &move.GetTransform());
        start.GetTransform().SetPosition({0, -640, 0});
        end.GetTransform().SetPosition({0, endY, 0});
        group.moveNode = Engine::Ref<Engine::GameObject>(&move);
        group.start = Engine::Ref<Engine::GameObject>(&start);
        group.end = Engine::Ref<Engine::GameObject>(&end);
        root.AddChild(&group);
        GameContext::Session().curLevel = Engine::Ref<LevelRoot>(&root);
        rootOut = &root;
        return group;
    }
};

// InitLevel needs the tables; these tests build the tree by hand, so skip it.
class HandLevelRoot : public LevelRoot {
public:
    void InitLevel() override {}
};

TEST_F(LevelTest, ScrollsAtBaseSpeedTimesTheBonusAndEndsOnce) {
    LevelRoot* root = nullptr;
    LevelGroup& group = MakeLevel(root);
    group.Init();
    EXPECT_NEAR(group.magnitude, 1640, 1e-3);
    EXPECT_EQ(group.levelProgress(), 0);
    group.UpdateNode(1.0f);
    EXPECT_NEAR(group.moveNode->GetTransform().GetPosition().y, -360, 1e-3);
    root->LevelMoveSpeed = 0.5f;
    group.UpdateNode(1.0f);
    EXPECT_NEAR(group.moveNode->GetTransform().GetPosition().y, -900, 1e-3);
    EXPECT_NEAR(group.levelProgress(), 900.0f / 1640.0f, 1e-5);
    root->LevelMoveSpeed = 0;
    // The end marker is now at 100; it passes the bottom (-640) after 741 more units.
    int frames = 0;
    while (host.levelEnds == 0 && frames < 1000) {
        root->UpdateNode(1.0f / 60.0f);
        ++frames;
    }
    EXPECT_EQ(host.levelEnds, 1);
    EXPECT_EQ(frames, 124);  // 741 / 6 units per frame, rounded up
    EXPECT_TRUE(root->ChildList.empty());
    root->UpdateNode(1.0f / 60.0f);
    EXPECT_EQ(host.levelEnds, 1);
    EXPECT_EQ(group.levelProgress(), 1.0f);
}

TEST_F(LevelTest, WithoutMarkersProgressIsZeroAndTheOriginEndsTheLevel) {
    auto& group = MakeNode<LevelGroup>("group");
    auto& move = Engine::CreateGameObject("move", &group.GetTransform());
    group.moveNode = Engine::Ref<Engine::GameObject>(&move);
    group.Init();
    EXPECT_EQ(group.magnitude, 0);
    group.UpdateNode(1.0f);
    EXPECT_EQ(group.levelProgress(), 0);  // no division by a zero course
    EXPECT_EQ(host.levelEnds, 0);
    group.UpdateNode(1.0f);  // the origin marker is now at -720
    EXPECT_EQ(host.levelEnds, 1);
}

TEST_F(LevelTest, ANewSpeedBonusReplacesTheRunningOne) {
    auto& root = MakeNode<HandLevelRoot>("root");
    root.Init();
    root.AddLevelMoveSpeed(0.5f, 3);
    for (int i = 0; i < 60; ++i) {
        root.UpdateNode(1.0f / 60.0f);
    }
    root.AddLevelMoveSpeed(0.2f, 3);
    for (int i = 0; i < 179; ++i) {
        root.UpdateNode(1.0f / 60.0f);
    }
    EXPECT_FLOAT_EQ(root.LevelMoveSpeed, 0.2f);
    for (int i = 0; i < 3; ++i) {
        root.UpdateNode(1.0f / 60.0f);
    }
    EXPECT_EQ(root.LevelMoveSpeed, 0);
}

TEST_F(LevelTest, FinishedEffectsAreRemovedByTheRoot) {
    auto& root = MakeNode<HandLevelRoot>("root");
    root.Init();
    GameContext::Session().curLevel = Engine::Ref<LevelRoot>(&root);
    auto& withParticles = MakeNode<EffectObject>("boom");
    auto& particles = withParticles.GetGameObject().AddComponent<Engine::ParticleSystem>();
    particles.playOnAwake = false;
    auto& bare = MakeNode<EffectObject>("bare");
    withParticles.Init();
    bare.Init();
    withParticles.AddToNode();
    withParticles.Stop();
    EXPECT_EQ(withParticles.GetTransform().GetPosition(), (Vec3{9999, 9999, 9999}));
    EXPECT_FALSE(withParticles.GetGameObject().ActiveSelf());
    withParticles.Play({10, 20, 0});
    bare.Play({0, 0, 0});
    bare.Play({5, 5, 0});  // a playing effect ignores a second Play
    EXPECT_EQ(bare.GetTransform().GetPosition(), (Vec3{}));
    EXPECT_EQ(root.WaitEffectList.size(), 2u);
    root.UpdateNode(0.01f);
    // Without particles it is done at once; with them, once they have died out.
    EXPECT_EQ(root.WaitEffectList.size(), 1u);
    EXPECT_EQ(bare.State, NodeState::killed);
    particles.Stop(true);
    root.UpdateNode(0.01f);
    EXPECT_TRUE(root.WaitEffectList.empty());
    EndFrame();
    EXPECT_EQ(Engine::FindGameObject("root/EffectNode/boom"), nullptr);
}

TEST_F(LevelTest, SceneLayerRecyclesTheLowerTileAboveTheOther) {
    TestSupport::TempDir dir;
    std::string saved = Engine::Paths::ApplicationDataPath();
    Engine::Paths::SetShippedRoot(dir.Path());
    Engine::Files::CreateDirectory(dir.Path() + "/Resources/prefab");
    Engine::Files::WriteAllText(dir.Path() + "/Resources/prefab/Tile.json", R"({"name": "Tile"})");
    auto& layer = MakeNode<SceneLayer>("layer");
    layer.temp.path = "prefab/Tile";
    layer.magnitude = 1280;
    layer.Init();
    ASSERT_EQ(layer.objects.size(), 2u);
    EXPECT_NEAR(layer.objects[0]->GetTransform().GetPosition().y, 0, 1e-3);
    EXPECT_NEAR(layer.objects[1]->GetTransform().GetPosition().y, 1280, 1e-3);
    EXPECT_EQ(layer.objects[1]->GetName(), "1");
    // Tile 0's top edge reaches the bottom (-640) once it has moved 1280 units.
    for (int i = 0; i < 214; ++i) {
        layer.UpdateNode(1.0f / 60.0f);
    }
    float y0 = layer.objects[0]->GetTransform().GetPosition().y;
    float y1 = layer.objects[1]->GetTransform().GetPosition().y;
    EXPECT_NEAR(y0 - y1, 1280, 1e-2);  // now above the other tile, no gap
    Engine::Paths::SetShippedRoot(saved);
}

TEST_F(LevelTest, SceneLayerWithoutTileTemplateWalksNothing) {
    auto& layer = MakeNode<SceneLayer>("layer");
    layer.Init();
    EXPECT_TRUE(layer.objects.empty());
    layer.UpdateNode(1.0f / 60.0f);  // no tiles: nothing to walk, nothing touched
    EXPECT_TRUE(layer.objects.empty());
    EXPECT_EQ(layer.GetTransform().ChildCount(), 0);
}

TEST_F(LevelTest, NpcGroupMovesWhenRunAndLeavesWhenEmpty) {
    auto& parent = MakeNode<Node>("parent");
    auto& group = MakeNode<NpcGroup>("group", &parent.GetTransform());
    auto& member = MakeNode<Node>("member", &group.GetTransform());
    parent.AddChild(&group);
    group.AddChild(&member);
    group.selfMoveSpeed = {0, -60, 0};
    group.UpdateNode(1.0f);
    EXPECT_EQ(group.GetTransform().GetLocalPosition().y, 0);
    group.RunGroup(NpcEvent::life);
    group.UpdateNode(1.0f);
    EXPECT_EQ(group.GetTransform().GetLocalPosition().y, 0);
    group.RunGroup(NpcEvent::run);
    group.UpdateNode(1.0f);
    EXPECT_EQ(group.GetTransform().GetLocalPosition().y, -60);
    member.RemoveFormParent(false);
    group.UpdateNode(1.0f);
    EXPECT_TRUE(parent.ChildList.empty());
    EXPECT_EQ(group.GetTransform().GetLocalPosition().y, -120);  // this frame's move still happens
    group.RunGroup(NpcEvent::kill);
    EXPECT_EQ(group.State, NodeState::killed);
}

}  // namespace

namespace {

// The session belongs to its host and the context to its world: a new host starts from
// the seed given last, with no host the nodes read a detached session, and a new world
// starts with no host and the first seed while the one before keeps its own.
TEST_F(LevelFixture, EachHostOwnsItsSessionAndANewWorldStartsFromTheFirstSeed) {
    EXPECT_EQ(&GameContext::Session(), &host.Session());
    GameContext::Seed(99);
    const int first = GameContext::RandomRange(0, 1 << 30);
    TestHost other;
    GameContext::Install(&other);
    EXPECT_NE(&GameContext::Session(), &host.Session());
    EXPECT_EQ(GameContext::RandomRange(0, 1 << 30), first);  // seeded as 99 too
    EXPECT_EQ(GameContext::Session().player, nullptr);
    GameContext::Install(nullptr);
    EXPECT_NE(&GameContext::Session(), &other.Session());
    {
        TestSupport::FreshWorld next;
        EXPECT_EQ(GameContext::Host(), nullptr);
        EXPECT_EQ(GameContext::NextSeed(), 7u);
    }
    EXPECT_EQ(GameContext::NextSeed(), 99u);
    GameContext::Install(&host);
}

// Neither side of an installed host can dangle: a host that goes leaves its world, a host
// installed in another world leaves the first, and a world that goes lets its host go
// (the host, destroyed later, touches nothing of it: ASan would see it).
TEST_F(LevelFixture, AHostAndItsWorldLetGoOfEachOther) {
    {
        TestHost passing;
        GameContext::Install(&passing);
        EXPECT_EQ(GameContext::Host(), &passing);
    }
    EXPECT_EQ(GameContext::Host(), nullptr);

    GameContext::Install(&host);
    auto outliving = std::make_unique<TestHost>();
    {
        TestSupport::FreshWorld other;
        EXPECT_EQ(GameContext::Host(), nullptr);
        GameContext::Install(&host);
        GameContext::Install(outliving.get());
        EXPECT_EQ(GameContext::Host(), outliving.get());
    }
    EXPECT_EQ(GameContext::Host(), nullptr);  // the host moved to the other world, which went
    outliving.reset();
    GameContext::Install(&host);
    EXPECT_EQ(GameContext::Host(), &host);
}

}  // namespace

namespace {

// The mapping from the generator's words to a range is the game's own, so these numbers
// are the same with every standard library; a change here changes every seeded run.
TEST_F(LevelFixture, RandomRangeGivesThePinnedNumbersOfSeedSeven) {
    GameContext::Seed(7);
    std::vector<int> digits;
    digits.reserve(10);
    for (int i = 0; i < 10; ++i) {
        digits.push_back(GameContext::RandomRange(0, 9));
    }
    EXPECT_EQ(digits, (std::vector<int>{5, 2, 1, 6, 3, 7, 7, 9, 8, 1}));
    std::vector<int> signedValues;
    signedValues.reserve(4);
    for (int i = 0; i < 4; ++i) {
        signedValues.push_back(GameContext::RandomRange(-5, 5));
    }
    EXPECT_EQ(signedValues, (std::vector<int>{4, 2, 0, 2}));
    // The whole range of int: no overflow of the span.
    EXPECT_EQ(GameContext::RandomRange(INT_MIN, INT_MAX), -1838026386);
    EXPECT_EQ(GameContext::RandomRange(INT_MIN, INT_MAX), -346293718);
    // An empty or reversed range gives its lower end and draws nothing.
    std::mt19937 copy = GameContext::Random();
    EXPECT_EQ(GameContext::RandomRange(3, 3), 3);
    EXPECT_EQ(GameContext::RandomRange(4, 1), 4);
    EXPECT_EQ(copy, GameContext::Random());
}

}  // namespace

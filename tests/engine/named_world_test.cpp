// The calls that name a world act on that world whichever is current (its clock, its
// input, its resource cache and scene, its layer matrix) and leave the current one as it was.

#include <engine/files.h>
#include <engine/game_object.h>
#include <engine/input.h>
#include <engine/paths.h>
#include <engine/physics.h>
#include <engine/resources.h>
#include <engine/time.h>
#include <engine/world.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Engine::World;

// Sets a current world beside a second one that is reached by name, with the shipped root pointing
// at a temporary folder holding one template and one text file. Each test changes one world and
// then checks that the other kept its own state.
class NamedWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shipped root is not tied to a world, so the old one is kept for TearDown to put
        // back; otherwise later tests would look in a deleted folder.
        mShipped = Engine::Paths::ApplicationDataPath();
        Engine::Paths::SetShippedRoot(mDir.Path());
        Engine::Files::WriteAllText(mDir.File("Resources/Probe.json"), R"({"name": "Probe"})");
        Engine::Files::WriteAllText(mDir.File("Resources/Note.txt"), "first");
    }
    void TearDown() override { Engine::Paths::SetShippedRoot(mShipped); }

    TestSupport::TempDir mDir;
    std::string mShipped;
    TestSupport::FreshWorld mCurrent;  // current throughout
    World mNamed;                      // never made current by the test
};

TEST_F(NamedWorldTest, TimeIsTheNamedWorldsClock) {
    Engine::Time::SetTimeScale(mNamed, 0.5f);
    Engine::Time::SetFixedDeltaTime(mNamed, 0.01f);
    {
        // AdvanceFrame takes no world and moves the current one's clock, so the named world is
        // made current just for this block.
        World::Scope scope(mNamed);
        Engine::Time::AdvanceFrame(0.25f);
    }
    EXPECT_EQ(Engine::Time::FrameCount(mNamed), 1u);
    EXPECT_EQ(Engine::Time::UnscaledDeltaTime(mNamed), 0.25f);
    // A step of 0.25 at scale 0.5 is 0.125 of game time, while the unscaled and real times stay at
    // 0.25. These fractions are exact in binary, so plain equality holds.
    EXPECT_EQ(Engine::Time::DeltaTime(mNamed), 0.125f);
    EXPECT_EQ(Engine::Time::RealTimeSinceStartup(mNamed), 0.25);
    EXPECT_EQ(Engine::Time::GameTime(mNamed), 0.125);
    EXPECT_EQ(Engine::Time::TimeScale(mNamed), 0.5f);
    // The current world's clock has not moved.
    EXPECT_EQ(Engine::Time::FrameCount(), 0u);
    EXPECT_EQ(Engine::Time::TimeScale(), 1.0f);
    EXPECT_NE(Engine::Time::FixedDeltaTime(), 0.01f);
    // The scope has handed the current world back.
    EXPECT_EQ(&World::Current(), &mCurrent.World());
}

TEST_F(NamedWorldTest, InputIsTheNamedWorldsFingersAndActions) {
    Engine::Input::PressFinger(mNamed, 3, {10, 20});
    Engine::Input::Pending pending = Engine::Input::PendingInput(mNamed);
    ASSERT_EQ(pending.fingers.size(), 1u);
    EXPECT_EQ(Engine::Input::PendingInput().fingers.size(), 0u);
    // This is a local copy: setting the bit has no effect until SetPendingInput stores it. Each
    // action owns the bit at its enum number.
    pending.pressed = 1u << static_cast<int>(Engine::Action::Pause);
    Engine::Input::SetPendingInput(mNamed, pending);
    {
        World::Scope scope(mNamed);
        // Turns the named world's pending finger and action into this frame's touch and
        // action-down.
        Engine::Input::BeginFrame();
    }
    EXPECT_EQ(Engine::Input::TouchCount(mNamed), 1);
    EXPECT_EQ(Engine::Input::GetTouch(mNamed, 0).fingerId, 3);
    EXPECT_TRUE(Engine::Input::GetActionDown(mNamed, Engine::Action::Pause));
    Engine::Input::PressAction(mNamed, Engine::Action::Confirm, 5);
    EXPECT_NE(Engine::Input::PendingInput(mNamed).held & (1u << static_cast<int>(Engine::Action::Confirm)), 0u);
    EXPECT_EQ(Engine::Input::PendingInput().held, 0u);
    // The action was pressed by source 5, and releasing that source lets go of it without naming
    // the action.
    Engine::Input::ReleaseSource(mNamed, 5);
    EXPECT_EQ(Engine::Input::PendingInput(mNamed).held & (1u << static_cast<int>(Engine::Action::Confirm)), 0u);
    EXPECT_EQ(Engine::Input::MoveDirection(mNamed), (Engine::Vec2{0, 0}));
    EXPECT_EQ(Engine::Input::TouchCount(), 0);
    EXPECT_FALSE(Engine::Input::GetActionDown(Engine::Action::Pause));
    Engine::Input::ReleaseFinger(mNamed, 3);
    // The released finger stays in the pending list, marked as not down, so front() is still
    // valid.
    EXPECT_FALSE(Engine::Input::PendingInput(mNamed).fingers.front().down);
}

TEST_F(NamedWorldTest, ResourcesComeFromTheNamedWorldsCacheIntoItsScene) {
    std::shared_ptr<const Engine::Template> named = Engine::Resources::LoadTemplate(mNamed, "Probe");
    ASSERT_NE(named, nullptr);
    // The same pointer means the cached template was returned. Holding it in named keeps it alive,
    // so a different template cannot turn up at the same address.
    EXPECT_EQ(Engine::Resources::LoadTemplate(mNamed, "Probe"), named);  // cached in the named world
    EXPECT_NE(Engine::Resources::LoadTemplate("Probe"), named);          // the current world has its own
    Engine::GameObject* made = Engine::Resources::Instantiate(mNamed, "Probe");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(&made->GetWorld(), &mNamed);
    EXPECT_EQ(Engine::Resources::LoadText(mNamed, "Note"), std::optional<std::string>("first"));
    // The name has no extension, yet it finds Note.txt, as LoadText did.
    const auto bytes = Engine::Resources::LoadBytes(mNamed, "Note");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "first");
    // A missing template gives null instead of an exception.
    EXPECT_EQ(Engine::Resources::Instantiate(mNamed, "Missing"), nullptr);
    EXPECT_EQ(&World::Current(), &mCurrent.World());
}

TEST_F(NamedWorldTest, TheLayerMatrixIsTheNamedWorlds) {
    Engine::Physics2D::SetLayerCollision(mNamed, 3, 4, false);
    // The pair was set as 3, 4 and is read as 4, 3: its order does not matter.
    EXPECT_FALSE(Engine::Physics2D::GetLayerCollision(mNamed, 4, 3));
    EXPECT_TRUE(Engine::Physics2D::GetLayerCollision(3, 4));
    // A mark in the current world's matrix, which the reset of the named world must leave alone.
    Engine::Physics2D::SetLayerCollision(5, 5, false);
    Engine::Physics2D::ResetLayerCollisions(mNamed);
    EXPECT_TRUE(Engine::Physics2D::GetLayerCollision(mNamed, 3, 4));
    EXPECT_FALSE(Engine::Physics2D::GetLayerCollision(5, 5));
}

}  // namespace

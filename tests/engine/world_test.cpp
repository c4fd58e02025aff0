// A world owns the engine's state for a run: dropping it (or resetting it) leaves nothing
// behind, scopes choose which world the engine's calls reach, and a runtime owns one.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <engine/audio.h>
#include <engine/bundle.h>
#include <engine/dev_overlay.h>
#include <engine/errors.h>
#include <engine/files.h>
#include <engine/input.h>
#include <engine/paths.h>
#include <engine/physics.h>
#include <engine/render.h>
#include <engine/resources.h>
#include <engine/routine.h>
#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/statics.h>
#include <engine/template_binder.h>
#include <engine/time.h>
#include <engine/tween.h>
#include <engine/ui.h>
#include <engine/world.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Engine::GameObject;
using Engine::World;

// Counts its destruction in an int owned by the test, which must outlive the component. A null
// pointer turns the counting off.
class Marker : public Engine::Component {
public:
    explicit Marker(int* destroyed = nullptr) : mDestroyed(destroyed) {}
    void OnDestroyed() override {
        if (mDestroyed) {
            ++*mDestroyed;
        }
    }

private:
    int* mDestroyed;
};

class WorldTest : public ::testing::Test {
protected:
    // The previous shipped root is read before it is replaced, so TearDown can put it back for the
    // tests that follow.
    void SetUp() override {
        mShipped = Engine::Paths::ApplicationDataPath();
        Engine::Paths::SetShippedRoot(mDir.Path());
        Engine::Files::WriteAllText(mDir.File("Resources/Probe.json"), R"({"name": "First"})");
    }
    void TearDown() override { Engine::Paths::SetShippedRoot(mShipped); }

    // Fills the current world with a bit of everything it owns.
    void Fill(World& world, int* destroyed) {
        world.GetRegistry().Register<Marker>("Marker");
        GameObject& object = Engine::CreateGameObject("Filled");
        object.AddComponent<Marker>(destroyed);
        object.AddComponent<Engine::BoxTrigger2D>().size = {10, 10};
        Engine::CreateGameObject("Child", &object.GetTransform()).AddComponent<Engine::RigidBody2D>();
        Engine::Physics2D::SetLayerCollision(3, 4, false);
        Engine::Physics2D::Step(0.02f);

        Engine::Time::SetTimeScale(0.5f);
        Engine::Time::SetFixedDeltaTime(0.01f);
        Engine::Time::AdvanceFrame(0.25f);

        Engine::Input::PressFinger(0, {10, 20});
        Engine::Input::PressAction(Engine::Action::Confirm);
        Engine::Input::BeginFrame();
        Engine::Input::PressFinger(1, {30, 40});

        ASSERT_NE(Engine::Resources::LoadTemplate("Probe"), nullptr);
        Engine::Resources::Mount(MountedBundle());
        // The cached template stays the one first read until the cache goes.
        Engine::Files::WriteAllText(mDir.File("Resources/Probe.json"), R"({"name": "Second"})");
        ASSERT_EQ(Engine::Resources::Instantiate("Probe")->GetName(), "First(Clone)");

        ASSERT_EQ(world.GetScene().ObjectCount(), 3u);
        ASSERT_EQ(Engine::Physics2D::GetStats().areas, 1u);
        ASSERT_EQ(Engine::Input::TouchCount(), 1);
        ASSERT_EQ(Engine::Resources::MountCount(), 1u);

        // What it shows: a camera, a tween, a focused button, the developer overlay.
        GameObject& eye = Engine::CreateGameObject("Eye");
        eye.AddComponent<Engine::Camera>();
        GameObject& button = Engine::CreateGameObject("Button");
        button.AddComponent<Engine::Image>();
        button.AddComponent<Engine::Button>();
        Engine::UIFocus::SetFocus(&button);
        Engine::Tweens::MoveLocal(button.GetTransform(), {100, 0, 0}, 1);
        Engine::DevOverlay::SetVisible(true);
        Engine::AudioMixerGroup::Get("Music")->SetVolume(0.25f);
        Engine::DevOverlay::SetFigure("filled",
                                      [&world] { return static_cast<std::int64_t>(world.GetScene().ObjectCount()); });
        ASSERT_EQ(Engine::Camera::Main(), eye.GetComponent<Engine::Camera>());
        ASSERT_EQ(Engine::Tweens::PlayingCount(), 1);
        ASSERT_EQ(Engine::UIFocus::Focused(), &button);
    }

    std::shared_ptr<Engine::Bundle> MountedBundle() {
        Engine::BundleWriter writer;
        writer.Add("data/note", Engine::AssetKind::Bytes, {'n', 'o', 't', 'e'});
        writer.Write(mDir.File("note.bytes"));
        return Engine::Bundle::Open(mDir.File("note.bytes"));
    }

    // What a world that was just made looks like, through the engine's calls.
    static void ExpectEmpty(World& world) {
        EXPECT_EQ(world.GetScene().ObjectCount(), 0u);
        EXPECT_EQ(world.GetScene().RoutineCount(), 0u);
        EXPECT_EQ(world.GetScene().ActiveSceneName(), "");
        EXPECT_EQ(world.GetRegistry().Find("Marker"), nullptr);
        Engine::Physics2D::Stats physics = Engine::Physics2D::GetStats();
        EXPECT_EQ(physics.areas, 0u);
        EXPECT_EQ(physics.bodies, 0u);
        EXPECT_EQ(physics.steps, 0u);
        EXPECT_EQ(physics.overlappingPairs, 0u);
        EXPECT_TRUE(Engine::Physics2D::GetLayerCollision(3, 4));
        EXPECT_EQ(Engine::Time::FrameCount(), 0u);
        EXPECT_EQ(Engine::Time::GameTime(), 0.0);
        EXPECT_EQ(Engine::Time::RealTimeSinceStartup(), 0.0);
        EXPECT_EQ(Engine::Time::TimeScale(), 1.0f);
        EXPECT_EQ(Engine::Time::FixedDeltaTime(), 0.02f);
        EXPECT_EQ(Engine::Input::TouchCount(), 0);
        EXPECT_FALSE(Engine::Input::GetAction(Engine::Action::Confirm));
        Engine::Input::Pending pending = Engine::Input::PendingInput();
        EXPECT_TRUE(pending.fingers.empty());
        EXPECT_EQ(pending.held, 0u);
        EXPECT_EQ(pending.pressed, 0u);
        EXPECT_EQ(Engine::Resources::MountCount(), 0u);
        EXPECT_FALSE(Engine::Resources::LoadBytes("data/note").has_value());
        EXPECT_EQ(Engine::Camera::Main(), nullptr);
        EXPECT_EQ(Engine::Tweens::PlayingCount(), 0);
        EXPECT_EQ(Engine::UIFocus::Focused(), nullptr);
        EXPECT_FALSE(Engine::DevOverlay::IsVisible());
        EXPECT_EQ(Engine::AudioMixerGroup::Get("Music")->Volume(), 1.0f);
        EXPECT_EQ(Engine::DevOverlay::LastFrameTimings().frame, 0.0f);
        EXPECT_EQ(Engine::Render::LastFrameStats().graphics, 0);
        // The template is read anew: the last world's cache went with it.
        GameObject* probe = Engine::Resources::Instantiate("Probe");
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->GetName(), "Second(Clone)");
    }
    TestSupport::TempDir mDir;
    std::string mShipped;
};

// What the layers above keep for a run, the world owns: one of each type, made once, seen
// only in its own world, dropped newest first after the scene's objects when the world goes
// or is Reset, including what a destructor made on its way out.
TEST_F(WorldTest, OwnedObjectsBelongToTheirWorldAndGoWithIt) {
    struct Journal {
        std::vector<std::string> lines;
    };
    static Journal* journal = nullptr;
    struct First {
        ~First() { journal->lines.push_back("first"); }
    };
    struct Third {
        ~Third() { journal->lines.push_back("third"); }
    };
    struct Second {
        ~Second() {
            journal->lines.push_back("second");
            World::Current().Own<Third>();  // made on the way out: dropped as well
        }
    };
    struct Watcher : Engine::Component {
        void OnDestroyed() override {
            journal->lines.push_back(World::Current().FindOwned<Second>() ? "object, owned still there" : "object");
        }
    };
    Journal lines;
    journal = &lines;
    const struct {
        const char* name;
        bool reset;  // Reset in place, else drop the world
    } cases[] = {{"dropped", false}, {"reset", true}};
    for (const auto& c : cases) {
        lines.lines.clear();
        auto world = std::make_unique<World>();
        {
            World::Scope scope(*world);
            EXPECT_EQ(world->FindOwned<First>(), nullptr) << c.name;
            First& first = world->Own<First>();
            EXPECT_EQ(&world->Own<First>(), &first) << c.name;
            EXPECT_EQ(world->FindOwned<First>(), &first) << c.name;
            world->Own<Second>();
            world->GetScene().CreateGameObject("watcher").AddComponent<Watcher>();
            World other;
            EXPECT_EQ(other.FindOwned<First>(), nullptr) << c.name;
        }
        if (c.reset) {
            world->Reset();
            EXPECT_EQ(world->FindOwned<First>(), nullptr) << c.name;
            EXPECT_EQ(world->FindOwned<Second>(), nullptr) << c.name;
        } else {
            world.reset();
        }
        EXPECT_EQ(lines.lines, (std::vector<std::string>{"object, owned still there", "second", "third", "first"}))
            << c.name;
    }
    // Nothing made is an error, and leaves nothing behind.
    World world;
    EXPECT_THROW(world.Own<First>([] { return std::unique_ptr<First>(); }), Engine::ArgumentNullError);
    EXPECT_EQ(world.FindOwned<First>(), nullptr);
    journal = nullptr;
}

TEST_F(WorldTest, ANewWorldAfterADroppedOneStartsEmpty) {
    int destroyed = 0;
    // Declared outside the block so that it outlives the first world and can show that its target
    // is gone.
    Engine::Ref<GameObject> kept;
    {
        World first;
        // The scope is declared after the world and so ends before it; the world is no longer the
        // current one when it is destroyed.
        World::Scope scope(first);
        Fill(first, &destroyed);
        kept = Engine::FindGameObject("Filled");
        // Without this check the later EXPECT_FALSE would also pass for a reference that never had
        // a target.
        ASSERT_TRUE(kept);
    }
    EXPECT_EQ(destroyed, 1);  // its objects went through their hooks
    EXPECT_FALSE(kept);
    World second;
    World::Scope scope(second);
    ExpectEmpty(second);
}

TEST_F(WorldTest, ResetEmptiesTheWorldInPlace) {
    int destroyed = 0;
    World world;
    World::Scope scope(world);
    Fill(world, &destroyed);
    Engine::Ref<GameObject> kept = Engine::FindGameObject("Filled");
    // The scope stays in place, so the same world object must serve as a fresh one right after
    // this call.
    world.Reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(kept);
    ExpectEmpty(world);
}

TEST_F(WorldTest, ResettingEveryHolderEmptiesTheDefaultWorld) {
    // No scope: the engine's calls reach the default world.
    World& fallback = Engine::CreateGameObject("Probe").GetWorld();
    fallback.Reset();
    int destroyed = 0;
    Fill(fallback, &destroyed);
    Engine::Statics::ResetAll();
    Engine::Paths::SetShippedRoot(mDir.Path());  // a fresh start is told its folders again
    EXPECT_EQ(destroyed, 1);
    ExpectEmpty(fallback);
    fallback.Reset();
}

TEST_F(WorldTest, ScopesChooseTheWorldAndObjectsKeepTheirOwn) {
    World outer;
    World::Scope outerScope(outer);
    GameObject& a = Engine::CreateGameObject("A");
    {
        World inner;
        World::Scope innerScope(inner);
        GameObject& b = Engine::CreateGameObject("B");
        EXPECT_EQ(&b.GetWorld(), &inner);
        EXPECT_EQ(Engine::FindGameObject("A"), nullptr);
        // A child is made in its parent's world, whichever world is current.
        GameObject& child = Engine::CreateGameObject("Child", &a.GetTransform());
        EXPECT_EQ(&child.GetWorld(), &outer);
        // Only B counts here: the child went to the outer world although the inner one is current.
        EXPECT_EQ(inner.GetScene().ObjectCount(), 1u);
        Engine::Destroy(&a);  // through its own scene
        EXPECT_EQ(outer.GetScene().Find("A"), nullptr);
        EXPECT_EQ(inner.GetScene().ObjectCount(), 1u);
    }
    EXPECT_EQ(&a.GetWorld(), &outer);
    // With the inner scope ended, the outer world is current again and receives new objects.
    GameObject& c = Engine::CreateGameObject("C");
    EXPECT_EQ(&c.GetWorld(), &outer);
}

// Two worlds at once: each has its own cameras, tweens, UI services and overlay, and runs
// only its own tweens with its own frames.
TEST_F(WorldTest, WhatAWorldShowsStaysInIt) {
    World mine;
    World::Scope scope(mine);
    GameObject& eye = Engine::CreateGameObject("Eye");
    eye.SetTag("MainCamera");
    eye.AddComponent<Engine::Camera>();
    GameObject& still = Engine::CreateGameObject("Still");
    Engine::Tween stillTween = Engine::Tweens::MoveLocal(still.GetTransform(), {100, 0, 0}, 1);
    Engine::DevOverlay::SetVisible(true);
    {
        Engine::RuntimeOptions options;
        Engine::Runtime runtime(options);
        EXPECT_EQ(Engine::Camera::Main(), nullptr);
        EXPECT_EQ(Engine::Tweens::PlayingCount(), 0);
        EXPECT_FALSE(Engine::DevOverlay::IsVisible());
        GameObject& mover = Engine::CreateGameObject("Mover");
        Engine::Tween moving = Engine::Tweens::MoveLocal(mover.GetTransform(), {100, 0, 0}, 1);
        // A tween belongs to its object's world, whichever world is current.
        Engine::Tween stillToo = Engine::Tweens::MoveLocal(still.GetTransform(), {0, 100, 0}, 1);
        EXPECT_EQ(Engine::Tweens::PlayingCount(), 1);
        for (int i = 0; i < 30; ++i) {
            runtime.Step();
        }
        EXPECT_GT(mover.GetTransform().GetLocalPosition().x, 10.0f);
        EXPECT_TRUE(moving.IsPlaying());
        EXPECT_EQ(still.GetTransform().GetLocalPosition(), (Engine::Vec3{0, 0, 0}));
        EXPECT_NE(runtime.GetWorld().GetScene().Find("EngineServices"), nullptr);
        EXPECT_NE(mine.GetScene().Find("EngineServices"), nullptr);
        stillToo.Kill();
    }
    // The runtime's world went with its tweens; this one kept its own.
    EXPECT_EQ(Engine::Camera::Main(), eye.GetComponent<Engine::Camera>());
    EXPECT_EQ(Engine::Tweens::PlayingCount(), 1);
    EXPECT_TRUE(stillTween.IsPlaying());
    EXPECT_TRUE(Engine::DevOverlay::IsVisible());
    Engine::Tweens::Update(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(still.GetTransform().GetLocalPosition().x, 50.0f);
}

// A scene runs its objects' hooks and routines in its own world, whichever world is
// current: what they make lands there, and routines wait on that world's clock.
TEST_F(WorldTest, AScenesHooksAndRoutinesActOnItsOwnWorld) {
    struct Maker : Engine::Component {
        Maker() { SetFrameHooks(Engine::kFrameHook); }
        void OnFrame() override { Engine::CreateGameObject("Made"); }
    };
    struct Waiter : Engine::Component {
        int resumed = 0;
        Engine::Routine Wait() {
            co_await Engine::WaitSeconds{1};
            ++resumed;
        }
    };
    World own;
    Waiter* waiter = nullptr;
    {
        World::Scope scope(own);
        Engine::CreateGameObject("Maker").AddComponent<Maker>();
        GameObject& holder = Engine::CreateGameObject("Waiter");
        waiter = &holder.AddComponent<Waiter>();
        waiter->StartRoutine(waiter->Wait());
    }
    World other;
    World::Scope scope(other);
    Engine::Time::AdvanceFrame(2);  // the other world's clock, past the wait
    own.GetScene().RunStarts();
    own.GetScene().RunFrameHooks(Engine::kFrameHook);
    own.GetScene().RunRoutines();
    EXPECT_NE(own.GetScene().Find("Made"), nullptr);
    EXPECT_EQ(other.GetScene().ObjectCount(), 0u);
    EXPECT_EQ(waiter->resumed, 0);
    {
        World::Scope inOwn(own);
        Engine::Time::AdvanceFrame(2);
    }
    own.GetScene().RunRoutines();
    EXPECT_EQ(waiter->resumed, 1);
}

TEST_F(WorldTest, ARuntimeOwnsTheCurrentWorldWhileItLives) {
    World mine;
    World::Scope scope(mine);
    GameObject& before = Engine::CreateGameObject("Before");
    Engine::Ref<GameObject> inRuntime;
    {
        Engine::RuntimeOptions options;
        // Constructing the runtime puts its own world in front of the one chosen by the scope,
        // which is why Before cannot be found until the runtime is gone.
        Engine::Runtime runtime(options);
        EXPECT_EQ(runtime.GetWorld().GetRuntime(), &runtime);
        EXPECT_EQ(mine.GetRuntime(), nullptr);
        EXPECT_EQ(Engine::FindGameObject("Before"), nullptr);
        inRuntime = Engine::Ref<GameObject>(&Engine::CreateGameObject("During"));
        runtime.Step();
        EXPECT_EQ(Engine::Time::FrameCount(), 1u);
    }
    EXPECT_FALSE(inRuntime);
    EXPECT_EQ(Engine::FindGameObject("Before"), &before);
    // Frames are counted for each world: the runtime's single step left this one at 0.
    EXPECT_EQ(Engine::Time::FrameCount(), 0u);
}

}  // namespace

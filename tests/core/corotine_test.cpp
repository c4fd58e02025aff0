// The routine service that outlives scene changes.

#include <corvantis/core/CorotineManager.h>
#include <engine/scene.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Corvantis::CorotineManager;

// Adds one per frame until the limit is reached. The routine keeps only the pointer, so the
// counter has to outlive every frame in which it may still run.
Engine::Routine CountTo(int* counter, int limit) {
    while (*counter < limit) {
        ++*counter;
        co_await Engine::NextFrame{};
    }
}

class CorotineTest : public ::testing::Test {
protected:
    TestSupport::HeadlessEngine engine;
};

TEST_F(CorotineTest, RunsRoutinesThatSurviveSceneChanges) {
    int counter = 0;
    CorotineManager::Start(CountTo(&counter, 5));
    // The scene changes while the routine is unfinished. Reaching 5 afterwards shows that its host
    // object was not destroyed with the old scene.
    engine.Scene().ChangeScene();
    engine.Step(10);
    EXPECT_EQ(counter, 5);
    EXPECT_EQ(CorotineManager::Instance().SelfObject()->GetName(), "CorotineManager");
}

TEST_F(CorotineTest, OneRunnerPerTargetUnderTheManagerObject) {
    Engine::GameObject& target = Engine::CreateGameObject("Target");
    // A null target gives no runner and is not an error.
    EXPECT_EQ(CorotineManager::GetCorotineObjectForTarget(nullptr), nullptr);
    Corvantis::CorotineObject* runner = CorotineManager::GetCorotineObjectForTarget(&target);
    ASSERT_NE(runner, nullptr);
    // Asking again for the same target returns the existing runner, so routines of one target
    // share one host.
    EXPECT_EQ(CorotineManager::GetCorotineObjectForTarget(&target), runner);
    // The runner sits on an object of its own that takes the target's name and is a child of the
    // manager's object, not of the target.
    EXPECT_EQ(runner->GetGameObject().GetName(), "Target");
    EXPECT_EQ(runner->GetTransform().GetParent(), &CorotineManager::Instance().SelfObject()->GetTransform());
    EXPECT_EQ(runner->Target.Get(), &target);
    // The raw pointer must not be used after the removal. The handle can still be asked, and it
    // turns empty once its object is destroyed.
    Engine::Ref<Corvantis::CorotineObject> handle(runner);
    CorotineManager::RemoveCorotineObjectByTarget(&target);
    EXPECT_TRUE(handle.IsEmpty());
    EXPECT_EQ(CorotineManager::Instance().RunnerCount(), 0u);
}

// The manager belongs to its world: routines started in a world that came after a dropped
// one run (no manager of the old world, with its destroyed objects, is reached), and each
// world has a manager of its own.
TEST(CorotineWorlds, EachWorldRunsItsOwnManager) {
    // The second round is the one that matters: it starts after the first world and its manager
    // are gone, and a manager kept in a plain static would still point at them.
    for (int run = 0; run < 2; ++run) {
        TestSupport::HeadlessEngine engine;
        EXPECT_FALSE(CorotineManager::IsDispose());
        int counter = 0;
        EXPECT_NE(CorotineManager::Start(CountTo(&counter, 3)), 0u) << "run " << run;
        engine.Step(5);
        EXPECT_EQ(counter, 3) << "run " << run;
        EXPECT_EQ(&CorotineManager::Instance().SelfObject()->GetWorld(), &engine.World()) << "run " << run;
    }
    TestSupport::HeadlessEngine outer;
    CorotineManager& outerManager = CorotineManager::Instance();
    {
        // While the inner world exists it is the current one and has its own manager. When it
        // ends, the outer world and its untouched manager are current again.
        TestSupport::FreshWorld inner;
        EXPECT_NE(&CorotineManager::Instance(), &outerManager);
    }
    EXPECT_EQ(&CorotineManager::Instance(), &outerManager);
}

TEST_F(CorotineTest, DisposingMakesWayForANewManager) {
    Engine::Ref<Engine::GameObject> first(CorotineManager::Instance().SelfObject());
    // Disposal destroys the manager's object as well, which the handle taken above makes visible.
    CorotineManager::DisposeInstance();
    EXPECT_TRUE(CorotineManager::IsDispose());
    EXPECT_TRUE(first.IsEmpty());
    CorotineManager::StopAll();  // nothing to stop after disposal
    // The next use creates a new manager and so ends the disposed state.
    EXPECT_NE(CorotineManager::Instance().SelfObject(), nullptr);
    EXPECT_FALSE(CorotineManager::IsDispose());
}

}  // namespace

// Handles, the scene's object lifecycle and component hooks.

#include <string>
#include <vector>

#include <engine/errors.h>
#include <engine/scene.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Engine::Component;
using Engine::GameObject;
using Engine::Ref;
using Engine::Scene;

// One list shared by all recorders, so that the order of hooks across different components can be
// compared. It is created on first use and outlives each test, which is why the fixture clears it.
std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

// Writes every hook it receives into the journal, tagged with its label.
class Recorder : public Component {
public:
    // Asks for the frame hook through kFrameHook, so that OnFrame is called on each step while the
    // object is active.
    explicit Recorder(std::string label = "r") : mLabel(std::move(label)) { SetFrameHooks(Engine::kFrameHook); }
    void OnCreated() override { Journal().push_back(mLabel + ".created"); }
    void OnActivated() override { Journal().push_back(mLabel + ".activated"); }
    void OnStarted() override { Journal().push_back(mLabel + ".started"); }
    void OnFrame() override {
        Journal().push_back(mLabel + ".frame");
        if (destroySelfOnFrame) {
            // Destroying at once runs the deactivated and destroyed hooks inside this call. The
            // next line then still reads mLabel, so the scene has to keep the component's memory
            // until the hook returns.
            Engine::Destroy(&GetGameObject());
            Journal().push_back(mLabel + ".still-here");
        }
        // Thrown after the journal entry, so a failing frame still shows that it was entered.
        if (throwOnFrame) {
            throw Engine::InvalidOperationError("frame failed");
        }
    }
    void OnDeactivated() override { Journal().push_back(mLabel + ".deactivated"); }
    void OnDestroyed() override { Journal().push_back(mLabel + ".destroyed"); }

    bool destroySelfOnFrame = false;
    bool throwOnFrame = false;

private:
    std::string mLabel;
};

// Runs a headless engine with its log captured. The log is declared first, so it is built before
// the engine and destroyed after it, and hears messages from the engine's whole life.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override { Journal().clear(); }
    TestSupport::LogCapture log;
    TestSupport::HeadlessEngine engine;
};

TEST_F(SceneTest, HandleReadsEmptyOnceObjectIsDestroyedAndSlotReuseDoesNotRevive) {
    GameObject& a = Engine::CreateGameObject("a");
    Ref<GameObject> handle(&a);
    ASSERT_EQ(handle.Get(), &a);
    Engine::Destroy(&a);
    EXPECT_TRUE(handle.IsEmpty());
    // The freed slot is handed to the next object; the stale handle must not see it.
    GameObject& b = Engine::CreateGameObject("b");
    // A slot number alone would match the new object, so the handle must also tell which occupant
    // it was made for.
    EXPECT_TRUE(handle.IsEmpty());
    EXPECT_NE(a.GetInstanceId(), b.GetInstanceId());
    // Reaching through an empty handle throws instead of touching the destroyed object.
    EXPECT_THROW(handle->GetName(), Engine::NullReferenceError);
}

// Objects leave the scene's list in any order (first, last, middle, whole trees) and the
// rest stay live and findable.
TEST_F(SceneTest, DestroyingInAnyOrderKeepsEveryOtherObjectLive) {
    std::vector<Ref<GameObject>> objects;
    objects.reserve(30);
    for (int i = 0; i < 30; ++i) {
        GameObject& o = Engine::CreateGameObject("o" + std::to_string(i));
        objects.emplace_back(&o);
        if (i % 5 == 4) {  // every fifth has a child
            Engine::CreateGameObject("child", &o.GetTransform());
        }
    }
    // 30 objects, plus a child for each of 4, 9, 14, 19, 24 and 29.
    ASSERT_EQ(engine.Scene().ObjectCount(), 36u);
    std::vector<int> order;
    // The first, the last and one from the middle go first; then every third from 1 to 28.
    for (int i : {0, 29, 14}) {
        order.push_back(i);
    }
    for (int i = 1; i < 29; i += 3) {
        if (i != 14) {
            order.push_back(i);
        }
    }
    std::size_t left = 36;
    for (int i : order) {
        // An object with a child takes it along. Of the 13 destroyed, 4, 14, 19 and 29 have one,
        // so 17 objects go and 19 are left.
        left -= i % 5 == 4 ? 2 : 1;
        Engine::Destroy(objects[static_cast<std::size_t>(i)].Get());
        EXPECT_EQ(engine.Scene().ObjectCount(), left);
    }
    for (int i = 0; i < 30; ++i) {
        const bool destroyed = std::find(order.begin(), order.end(), i) != order.end();
        EXPECT_EQ(objects[static_cast<std::size_t>(i)].IsEmpty(), destroyed) << i;
        if (!destroyed) {
            // Names are unique among these objects, so finding the same pointer shows that the
            // removals did not mix up the remaining entries.
            EXPECT_EQ(engine.Scene().Find("o" + std::to_string(i)), objects[static_cast<std::size_t>(i)].Get());
        }
    }
    engine.Scene().Reset();
    EXPECT_EQ(engine.Scene().ObjectCount(), 0u);
}

TEST_F(SceneTest, HooksRunInOrderOverTheLifecycle) {
    GameObject& object = Engine::CreateGameObject("o");
    object.AddComponent<Recorder>();
    engine.Step();
    object.SetActive(false);
    engine.Step();  // inactive: no frame hook
    object.SetActive(true);
    Engine::Destroy(&object);
    // Switching the object back on gives activated again but not a second created. Destroying an
    // active object deactivates it first, hence the last two entries.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"r.created", "r.activated", "r.started", "r.frame", "r.deactivated",
                                                   "r.activated", "r.deactivated", "r.destroyed"}));
}

TEST_F(SceneTest, ComponentOfInactiveObjectIsCreatedWhenFirstActivated) {
    GameObject& object = Engine::CreateGameObject("o");
    object.SetActive(false);
    object.AddComponent<Recorder>();
    engine.Step();
    // Neither adding the component nor stepping called a hook, not even created.
    EXPECT_TRUE(Journal().empty());
    object.SetActive(true);
    engine.Step();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"r.created", "r.activated", "r.started", "r.frame"}));
}

TEST_F(SceneTest, DeactivatingParentDeactivatesChildrenButNotInactiveOnes) {
    GameObject& parent = Engine::CreateGameObject("p");
    GameObject& child = Engine::CreateGameObject("c", &parent.GetTransform());
    GameObject& off = Engine::CreateGameObject("off", &parent.GetTransform());
    child.AddComponent<Recorder>("child");
    off.SetActive(false);
    off.AddComponent<Recorder>("off");
    // Drops the child's created and activated entries, leaving only what the parent's switches
    // cause.
    Journal().clear();
    parent.SetActive(false);
    EXPECT_FALSE(child.ActiveInHierarchy());
    parent.SetActive(true);
    // The object that was switched off itself stays inactive when its parent comes back, so its
    // recorder adds nothing.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"child.deactivated", "child.activated"}));
}

TEST_F(SceneTest, ObjectMayDestroyItselfFromItsOwnHook) {
    GameObject& object = Engine::CreateGameObject("o");
    Ref<GameObject> handle(&object);
    object.AddComponent<Recorder>().destroySelfOnFrame = true;
    // The second step would add another frame entry if the destroyed object were still being
    // called.
    engine.Step(2);
    EXPECT_TRUE(handle.IsEmpty());
    // The still-here entry comes last because the destruction ran in the middle of OnFrame.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"r.created", "r.activated", "r.started", "r.frame", "r.deactivated",
                                                   "r.destroyed", "r.still-here"}));
}

TEST_F(SceneTest, DestroyAtFrameEndKeepsObjectUntilFrameEndsAndSkipsTheDead) {
    GameObject& late = Engine::CreateGameObject("late");
    GameObject& gone = Engine::CreateGameObject("gone");
    Ref<GameObject> lateHandle(&late);
    Engine::DestroyAtFrameEnd(&late);
    Engine::DestroyAtFrameEnd(&gone);
    Engine::DestroyAtFrameEnd(&gone);  // queued twice
    // Both queued entries for this object are now stale, and the end of the frame has to pass over
    // them and still destroy the other object.
    Engine::Destroy(&gone);            // and destroyed at once as well
    EXPECT_FALSE(lateHandle.IsEmpty());
    engine.Step();
    EXPECT_TRUE(lateHandle.IsEmpty());
    EXPECT_EQ(engine.Scene().ObjectCount(), 0u);
}

TEST_F(SceneTest, DestroyingParentDestroysChildrenAndComponents) {
    GameObject& parent = Engine::CreateGameObject("p");
    GameObject& child = Engine::CreateGameObject("c", &parent.GetTransform());
    // A handle to the component itself, which must read empty along with the one to its object.
    Ref<Recorder> recorder(&child.AddComponent<Recorder>("child"));
    Ref<GameObject> childHandle(&child);
    Engine::Destroy(&parent);
    EXPECT_TRUE(childHandle.IsEmpty());
    EXPECT_TRUE(recorder.IsEmpty());
    // Destroyed is the last hook a component gets, after deactivated.
    EXPECT_EQ(Journal().back(), "child.destroyed");
}

TEST_F(SceneTest, FailingHookIsLoggedAndTheFrameGoesOn) {
    GameObject& bad = Engine::CreateGameObject("bad");
    // The flag is set through the returned reference before the first step, so the very first
    // frame throws.
    bad.AddComponent<Recorder>("bad").throwOnFrame = true;
    GameObject& good = Engine::CreateGameObject("good");
    good.AddComponent<Recorder>("good");
    engine.Step();
    // The exception must stop at the failing component; the other object's frame hook runs in the
    // same step.
    EXPECT_NE(std::find(Journal().begin(), Journal().end(), "good.frame"), Journal().end());
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_EQ(log.Entries().back().category, Engine::LogCategory::Exception);
    EXPECT_NE(log.Entries().back().text.find("frame failed"), std::string::npos);
}

TEST_F(SceneTest, SceneChangeKeepsOnlySurvivors) {
    GameObject& keep = Engine::CreateGameObject("keep");
    // Only objects marked this way outlive ChangeScene; the survivor keeps its address, so the
    // reference stays valid.
    engine.Scene().SurviveSceneChange(keep);
    Ref<GameObject> dropped(&Engine::CreateGameObject("drop"));
    engine.Scene().ChangeScene();
    EXPECT_TRUE(dropped.IsEmpty());
    EXPECT_EQ(engine.Scene().Find("keep"), &keep);
}

TEST_F(SceneTest, FindFollowsPaths) {
    GameObject& root = Engine::CreateGameObject("Root");
    GameObject& a = Engine::CreateGameObject("A", &root.GetTransform());
    GameObject& b = Engine::CreateGameObject("B", &a.GetTransform());
    EXPECT_EQ(engine.Scene().Find("Root/A/B"), &b);
    // Each part of a path must be a direct child of the one before it, and B sits under A.
    EXPECT_EQ(engine.Scene().Find("Root/B"), nullptr);
    // From a transform, the path starts at its children and leaves out its own name.
    EXPECT_EQ(root.GetTransform().Find("A/B"), &b.GetTransform());
    EXPECT_EQ(b.GetComponentInParent<Recorder>(), nullptr);
    Recorder& onRoot = root.AddComponent<Recorder>();
    // The search climbs past A, which has no recorder, up to the root.
    EXPECT_EQ(b.GetComponentInParent<Recorder>(), &onRoot);
    // The object itself is searched too, not just those below it.
    EXPECT_EQ(root.GetComponentInChildren<Recorder>(), &onRoot);
}

}  // namespace

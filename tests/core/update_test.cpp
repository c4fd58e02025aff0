// Update objects, their lists and the two dispatchers, on the real frame loop.

#include <memory>
#include <string>
#include <vector>

#include <corvantis/core/UpdateManagers.h>
#include <corvantis/core/UpdateObjects.h>
#include <engine/errors.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using namespace Corvantis;
using namespace Corvantis::UpdateSpace;

// A maximum time of 0 lifts the default interval, so the object runs on each pass and the tests
// can count calls exactly.
std::shared_ptr<UpdateObject> Every(std::string key, std::function<void()> callback) {
    auto obj = std::make_shared<UpdateObject>(std::move(key), std::move(callback));
    obj->SetMaxTime(0);
    return obj;
}

class UpdateTest : public ::testing::Test {
protected:
    // Declared before engine and therefore destroyed after it.
    TestSupport::LogCapture log;
    TestSupport::HeadlessEngine engine;
    std::vector<std::string> ran;
};

TEST_F(UpdateTest, NewestRegistrationRunsFirstAndLateAdditionsWaitForTheNextPass) {
    UpdateObjectVector list(UpdateType::Update);
    // Created here but registered only from inside B's callback, while the first pass is under
    // way.
    std::shared_ptr<UpdateObject> late = Every("late", [&] { ran.push_back("late"); });
    auto a = Every("A", [&] { ran.push_back("A"); });
    auto b = Every("B", [&] {
        ran.push_back("B");
        list.Add(late);
    });
    auto c = Every("C", [&] { ran.push_back("C"); });
    list.Add(a);
    list.Add(b);
    list.Add(c);
    list.Add(c);  // already there
    // A null object is ignored, as is the repeated C, so the count stays at 3.
    list.Add(nullptr);
    EXPECT_EQ(list.Count(), 3);
    list.Update();
    EXPECT_EQ(ran, (std::vector<std::string>{"C", "B", "A"}));
    ran.clear();
    list.Update();
    // The late object was added last and so leads the second pass. B adds it again there, which
    // changes nothing.
    EXPECT_EQ(ran, (std::vector<std::string>{"late", "C", "B", "A"}));
}

TEST_F(UpdateTest, DefaultIntervalRunsAtMostTenTimesPerSecondOfRealTime) {
    int calls = 0;
    auto obj = std::make_shared<UpdateObject>("tick", [&] { ++calls; });
    GameUpdateManager::RegUpdate(obj);
    engine.Step(60);  // one second at 60 frames per second
    // The default interval is about a tenth of a second; one call either way is allowed for where
    // the frames fall against it.
    EXPECT_GE(calls, 9);
    EXPECT_LE(calls, 11);
    obj->SetMaxTime(0);
    calls = 0;
    engine.Step(30);
    EXPECT_EQ(calls, 30);
}

TEST_F(UpdateTest, FailingCallbackIsReportedAndUnregisteredUntilRegisteredAgain) {
    int calls = 0;
    auto failing = Every("SceneMain", [&] {
        ++calls;
        throw Engine::InvalidOperationError("boom");
    });
    int others = 0;
    auto other = Every("other", [&] { ++others; });
    GameUpdateManager::RegUpdate(other);
    // Registered after the other object, so it runs before it in each frame. The other one still
    // reaching 3 calls shows that a failure does not end the pass.
    GameUpdateManager::RegUpdate(failing);
    engine.Step(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(others, 3);
    EXPECT_FALSE(failing->IsRegToOwner());
    ASSERT_EQ(log.Entries().size(), 1u);
    // The text is made of the list's name, the object's key, the exception type and its message.
    EXPECT_EQ(log.Entries()[0].text, "[Update] [SceneMain]Engine::InvalidOperationError: boom");
    EXPECT_EQ(log.Entries()[0].category, Engine::LogCategory::Error);

    // A failure only unregisters the object and does not dispose it, so it can be registered again
    // and run once more.
    GameUpdateManager::RegUpdate(failing);
    engine.Step();
    EXPECT_EQ(calls, 2);
}

TEST_F(UpdateTest, ObjectsMayDisposeOrUnregisterThemselvesOrOthersDuringAPass) {
    UpdateObjectVector list(UpdateType::Late);
    std::shared_ptr<UpdateObject> victim = Every("victim", [&] { ran.push_back("victim"); });
    // Only the list keeps "self" alive: removing itself must not free it mid-call.
    UpdateBase* selfRaw = nullptr;
    // The callback uses a raw pointer because a captured shared_ptr would make the object own
    // itself, and selfWatch could never expire.
    auto self = Every("self", [&] {
        ran.push_back("self");
        list.Remove(selfRaw);
    });
    selfRaw = self.get();
    std::weak_ptr<UpdateObject> selfWatch = self;
    list.Add(victim);
    list.Add(self);
    self.reset();
    auto killer = Every("killer", [&] {
        ran.push_back("killer");
        // The killer is newest and runs first. The victim is oldest, so it is already dead when
        // its turn comes and is disposed instead of run.
        victim->SetDead(true);
    });
    list.Add(killer);
    list.Update();
    EXPECT_EQ(ran, (std::vector<std::string>{"killer", "self"}));
    // The list held the last reference, so the object is freed once the pass is over, not while
    // its callback is still running.
    EXPECT_TRUE(selfWatch.expired());
    EXPECT_TRUE(victim->IsDisposed());
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(UpdateTest, ManyAdditionsDuringAPassLeaveTheRunningEntriesInPlace) {
    // Enough additions from inside a pass that the list's storage would have to grow
    // several times if they joined at once; the pass reads its entries throughout.
    UpdateObjectVector list(UpdateType::Update);
    std::vector<std::shared_ptr<UpdateObject>> added;
    int addedRuns = 0;
    auto oldest = Every("oldest", [&] { ran.push_back("oldest"); });
    auto adder = Every("adder", [&] {
        ran.push_back("adder");
        for (int i = 0; i < 200; ++i) {
            // The vector keeps a second reference to each object, so their lifetime does not
            // depend on the list.
            added.push_back(Every("added", [&] { ++addedRuns; }));
            list.Add(added.back());
        }
    });
    list.Add(oldest);
    list.Add(adder);
    list.Update();
    EXPECT_EQ(ran, (std::vector<std::string>{"adder", "oldest"}));
    EXPECT_EQ(addedRuns, 0);
    // Objects waiting for the next pass already count: 200 added plus the first two.
    EXPECT_EQ(list.Count(), 202);
    // Without this the second pass would run the adder again and add another 200.
    list.Remove(adder);
    ran.clear();
    list.Update();
    EXPECT_EQ(ran, (std::vector<std::string>{"oldest"}));
    EXPECT_EQ(addedRuns, 200);
}

TEST_F(UpdateTest, TakingOutAnOlderObjectDuringAPassRunsEveryOtherOnce) {
    UpdateObjectVector list(UpdateType::Update);
    auto oldest = Every("oldest", [&] { ran.push_back("oldest"); });
    auto victim = Every("victim", [&] { ran.push_back("victim"); });
    auto middle = Every("middle", [&] { ran.push_back("middle"); });
    auto remover = Every("remover", [&] {
        ran.push_back("remover");
        // The pass goes remover, middle, victim, oldest, so this takes out an entry not yet
        // visited. Were the remaining entries to shift under the running pass, one could be
        // skipped or run twice.
        list.Remove(victim);
    });
    list.Add(oldest);
    list.Add(victim);
    list.Add(middle);
    list.Add(remover);
    list.Update();
    EXPECT_EQ(ran, (std::vector<std::string>{"remover", "middle", "oldest"}));
    EXPECT_EQ(list.Count(), 3);
    ran.clear();
    // Adding it again gives it a new place at the front of the order, not its old one between
    // middle and oldest.
    list.Add(victim);  // back in, as the newest
    list.Update();
    EXPECT_EQ(ran, (std::vector<std::string>{"victim", "remover", "middle", "oldest"}));
}

TEST_F(UpdateTest, AFailingReleaseOnTheDeadPathIsBlamedOnItsOwnObject) {
    // The failing object newest (visited first), in the middle, and oldest.
    for (std::size_t position : {2u, 1u, 0u}) {
        SCOPED_TRACE(position);
        log.Clear();
        ran.clear();
        UpdateObjectVector list(UpdateType::Update);
        // The second callback is the release, which runs on Dispose; here it throws.
        auto bad = std::make_shared<UpdateNeedDisObject>(
            "bad", [&] { ran.push_back("bad"); }, [] { throw Engine::InvalidOperationError("release failed"); });
        bad->SetMaxTime(0);
        std::vector<std::shared_ptr<UpdateBase>> order = {Every("a", [&] { ran.push_back("a"); }),
                                                          Every("b", [&] { ran.push_back("b"); })};
        // The list is visited from the back of this order: position 2 gives a, b, bad, so bad
        // comes first, while position 0 puts it last.
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(position), bad);
        for (const auto& obj : order) {
            list.Add(obj);
        }
        // Marked dead after registration, so the pass itself disposes the object and meets the
        // exception; its own callback never runs.
        bad->SetDead(true);
        list.Update();
        EXPECT_EQ(ran, (std::vector<std::string>{"b", "a"}));
        ASSERT_EQ(log.Entries().size(), 1u);
        // The key in the message must be that of the failing object and not of a neighbour in the
        // list, whatever the position.
        EXPECT_EQ(log.Entries()[0].text, "[Update] [bad]Engine::InvalidOperationError: release failed");
        // The object ends up disposed and out of the list even though its release threw.
        EXPECT_TRUE(bad->IsDisposed());
        EXPECT_FALSE(bad->IsRegToOwner());
        EXPECT_FALSE(list.Contains(bad.get()));
        // The others stay registered and keep running.
        EXPECT_EQ(list.Count(), 2);
        ran.clear();
        list.Update();
        EXPECT_EQ(ran, (std::vector<std::string>{"b", "a"}));
    }
}

TEST_F(UpdateTest, AnObjectDisposedInsideItsOwnCallbackKeepsItsClosureUntilTheCallEnds) {
    // The closure captures a heap string and a token: after Dispose it still reads the
    // string, and the token tells when the closure itself is released.
    struct Way {
        const char* name;
        // Each way gets a fresh list and decides for itself whether to register the object before
        // running it.
        std::function<void(UpdateObjectVector&, const std::shared_ptr<UpdateObject>&)> run;
    };
    const Way ways[] = {
        {"in a pass",
         [](UpdateObjectVector& list, const std::shared_ptr<UpdateObject>& obj) {
             list.Add(obj);
             list.Update();
         }},
        {"by RunUpdate of its list",
         [](UpdateObjectVector& list, const std::shared_ptr<UpdateObject>& obj) {
             list.Add(obj);
             // Runs this one object through its list without a pass over the others.
             list.RunUpdate(*obj);
         }},
        {"called directly, unregistered",
         [](UpdateObjectVector&, const std::shared_ptr<UpdateObject>& obj) { obj->RunDelgete(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ran.clear();
        UpdateObjectVector list(UpdateType::Update);
        auto token = std::make_shared<int>(1);
        std::weak_ptr<int> watch = token;
        const std::string payload(64, 'x');
        UpdateBase* selfRaw = nullptr;
        // Payload and token are captured by value, so they live and die with the closure. selfRaw
        // is captured by reference because it is assigned only after the object exists.
        auto self = Every("self", [this, &selfRaw, payload, token] {
            // From here on the object is disposed, yet the next line still reads both captures.
            selfRaw->Dispose();
            ran.push_back(payload.substr(0, 3) + std::to_string(*token));
        });
        selfRaw = self.get();
        // Leaves the closure's copy as the only owner, so watch expires exactly when the closure
        // is released.
        token.reset();
        way.run(list, self);
        EXPECT_EQ(ran, std::vector<std::string>{"xxx1"});
        EXPECT_TRUE(self->IsDisposed());
        EXPECT_EQ(list.Count(), 0);
        // self still holds the object at this point, so the expiry comes from the closure being
        // dropped and not from the object being destroyed.
        EXPECT_TRUE(watch.expired());  // released once the call ended
    }
}

TEST_F(UpdateTest, ClearByKeyMarksButLeavesObjectsUntilTheNextPass) {
    UpdateObjectVector list(UpdateType::Update);
    auto a = Every("job", [&] { ran.push_back("a"); });
    auto b = Every("job", [&] { ran.push_back("b"); });
    auto keep = Every("keep", [&] { ran.push_back("keep"); });
    list.Add(a);
    list.Add(b);
    list.Add(keep);
    // Both objects with the key are only marked dead; the next pass disposes them without running
    // them and clears their owner.
    list.ClearByKey("job");
    EXPECT_EQ(list.Count(), 3);
    list.Update();
    EXPECT_EQ(ran, (std::vector<std::string>{"keep"}));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(a->IsDisposed());
    EXPECT_EQ(a->Owner(), nullptr);
}

TEST_F(UpdateTest, GroupBudgetWalksMembersInTurns) {
    UpdateGroup group;
    group.SetMaxTime(0);
    for (int i = 0; i < 5; ++i) {
        // Members run in the order they were added, unlike the entries of a list, which run newest
        // first.
        group.AddObject(Every("m", [this, i] { ran.push_back(std::to_string(i)); }));
    }
    group.SetUpdateCountEveryFrame(2);
    // With a budget of 2 and five members, the third turn stops at the end after member 4 alone;
    // it does not wrap round to 0 to fill the budget.
    std::vector<std::string> expected[] = {{"0", "1"}, {"2", "3"}, {"4"}, {"0", "1"}};
    for (const auto& turn : expected) {
        ran.clear();
        group.RunDelgete();
        EXPECT_EQ(ran, turn);
    }
    // A negative budget is stored as 0.
    group.SetUpdateCountEveryFrame(-3);
    EXPECT_EQ(group.UpdateCountEveryFrame(), 0);
}

TEST_F(UpdateTest, DisposableJobReleasesOnceAndNeedsItsRelease) {
    int released = 0;
    auto job = std::make_shared<UpdateNeedDisObject>(
        "job", [] {}, [&] { ++released; });
    GameUpdateManager::RegUpdate(job);
    // Dispose also takes the job out of its list, and the second call finds nothing left to
    // release.
    job->Dispose();
    job->Dispose();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(GameUpdateManager::Instance().UpdateList.Count(), 0);
    try {
        UpdateNeedDisObject bad(
            "bad", [] {}, nullptr);
        // Reached only if the constructor accepts a null release.
        FAIL() << "no error";
    } catch (const Engine::NullReferenceError& e) {
        EXPECT_STREQ(e.what(), "释放委托不可为NULL. _disposable = null");
    }
}

TEST_F(UpdateTest, ListsRunFromTheirEngineHooksAndFlagsStopThem) {
    auto update = Every("u", [&] { ran.push_back("update"); });
    auto late = Every("l", [&] { ran.push_back("late"); });
    auto gui = Every("g", [&] { ran.push_back("gui"); });
    GameUpdateManager::RegUpdate(update);
    GameUpdateManager::RegLateUpdate(late);
    GameUpdateManager::RegGUIUpdate(gui);
    engine.Step();
    EXPECT_EQ(ran, (std::vector<std::string>{"update", "late", "gui"}));
    // The flag stops the whole late list while its object stays registered; the update object is
    // stopped by unregistering it instead.
    GameUpdateManager::Instance().mIsLateUpdate = false;
    GameUpdateManager::UnRegUpdate(update);
    ran.clear();
    engine.Step();
    EXPECT_EQ(ran, (std::vector<std::string>{"gui"}));
    GameUpdateManager::RegUpdate(update);
    EXPECT_EQ(GameUpdateManager::Instance().UpdateList.Count(), 1);
}

TEST_F(UpdateTest, DestroyedManagerDisposesItsObjectsAndIsMadeAnewOnNextUse) {
    auto obj = Every("x", [] {});
    GameUpdateManager::RegUpdate(obj);
    Engine::GameObject* first = &GameUpdateManager::Instance().GetGameObject();
    EXPECT_EQ(first->GetName(), "GameUpdateManager");
    EXPECT_TRUE(first->SurvivesSceneChange());
    GameUpdateManager::Instance().DestroyManager();
    EXPECT_TRUE(obj->IsDisposed());
    // Existing does not create a manager, so it has to be checked before the Instance call below,
    // which makes a new one with an empty list.
    EXPECT_EQ(GameUpdateManager::Existing(), nullptr);
    EXPECT_EQ(GameUpdateManager::Instance().UpdateList.Count(), 0);
}

TEST_F(UpdateTest, PublicManagerSwitchesOffWhenItsListRunsEmpty) {
    int calls = 0;
    auto job = Every("download", [&] { ++calls; });
    PublicUpdateManager::AddUpdate(job);
    // The same object is switched off and on again, so this reference holds for the whole test.
    Engine::GameObject& object = PublicUpdateManager::Instance().GetGameObject();
    engine.Step(2);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(object.ActiveSelf());
    job->SetDead(true);
    engine.Step();  // the pass disposes the job and the manager switches off in the same frame
    EXPECT_FALSE(object.ActiveSelf());
    engine.Step(3);
    // No reference is kept here, so the list alone keeps the new job alive. Adding it switches the
    // manager back on at once, but the job first runs in the next frame.
    PublicUpdateManager::AddUpdate(Every("again", [&] { ++calls; }));
    EXPECT_TRUE(object.ActiveSelf());
    engine.Step();
    // Two calls from the first job and one from the second, which share the counter; the frames
    // spent switched off add none.
    EXPECT_EQ(calls, 3);
}

}  // namespace

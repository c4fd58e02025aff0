// Whole-game scenarios on the headless engine loop.

#include <engine/particles.h>

#include "game/flow/GamePause.h"

#include "flow_fixture.h"

namespace {

using Engine::Vec3;

TEST_F(FlowFixture, BootBuildsTheFirstLevelAndWaitsPausedOnTheHomeScreen) {
    ASSERT_NE(SceneMain::curLevel(), nullptr);
    ASSERT_TRUE(SceneMain::curLevel()->lifeLevel);
    EXPECT_EQ(SceneMain::ScreenRect(), (Engine::Rect{-360, -640, 720, 1282}));
    EXPECT_TRUE(main->IsPause);
    EXPECT_GT(tracked.size(), 20u);
    EXPECT_GT(Group().magnitude, 3000);
    // The position is compared exactly after 60 steps, so even a tiny drift while paused would
    // fail.
    Vec3 before = Group().moveNode->GetTransform().GetPosition();
    Step(60);
    EXPECT_EQ(Group().moveNode->GetTransform().GetPosition(), before);  // nothing scrolls
    EXPECT_EQ(Plane().State, NodeState::normal);
    EXPECT_EQ(Plane().muzzle()->bulletLife.size(), 0u);
    // A second controller is refused.
    SceneMain second(engine->World());
    // Both controllers are alive at this point, and the first must still be the one that Main()
    // gives.
    EXPECT_EQ(SceneMain::Main(), main.get());
}

// The controller and its run state (the camera, the pause, the host its nodes call) are
// its world's: another world has none of them, and a reset world forgets the controller,
// which then goes without reaching into what the world had.
TEST_F(FlowFixture, TheControllerAndItsRunStateBelongToItsWorld) {
    // Holding a pause here gives the first world a state that the second must not show and that
    // must still be there when the inner world has gone.
    GamePause::Hold(PauseReason::Panel, true);
    {
        TestSupport::FreshWorld other;
        EXPECT_EQ(SceneMain::Main(), nullptr);
        EXPECT_EQ(SceneMain::MainCamera(), nullptr);
        EXPECT_EQ(GameContext::Host(), nullptr);
        EXPECT_FALSE(GamePause::IsPaused());
    }
    EXPECT_EQ(SceneMain::Main(), main.get());
    EXPECT_NE(SceneMain::MainCamera(), nullptr);
    EXPECT_NE(GameContext::Host(), nullptr);
    EXPECT_TRUE(GamePause::IsPaused());
    GamePause::Hold(PauseReason::Panel, false);

    engine->World().Reset();
    EXPECT_EQ(SceneMain::Main(), nullptr);
    EXPECT_EQ(SceneMain::MainCamera(), nullptr);
    EXPECT_EQ(GameContext::Host(), nullptr);
    // The world was reset before its controller is destroyed, so this runs the destructor with the
    // world's state already gone. It must also come before the new controller is built.
    main.reset();
    Engine::RegisterPresentationComponents(engine->Registry());
    SceneMain again(engine->World());  // the world takes a new controller
    EXPECT_EQ(SceneMain::Main(), &again);
}

TEST_F(FlowFixture, PlayingKillsEnemiesAndPaysScoreAndGoldByTheirValues) {
    std::vector<std::string> sounds;
    main->onSoundPlayed = [&](const std::string& sound) { sounds.push_back(sound); };
    SceneMain::StartLevel();
    Plane().PlayerInvincible(1000);  // fly through whatever comes
    // The finger sweeps the columns, as a player would.
    const float columns[] = {72, 216, 360, 504, 648};
    int frames = 0;
    // The frame limit turns a level that does not end into a failed check below instead of an
    // endless loop.
    while (main->counters.levelsEnded == 0 && frames < 3600) {
        // Holds the finger on one column for 45 frames. Frame 100 gives 100 / 45 = 2, the column
        // at 360; after 225 frames the sweep jumps from 648 back to 72. The columns are the
        // centres of five strips, 144 wide, across 720.
        Engine::Input::PressFinger(0, {columns[(frames / 45) % 5], 200});
        Step();
        ++frames;
    }
    EXPECT_EQ(main->counters.levelsEnded, 1);
    EXPECT_GE(main->counters.kills, 20);
    EXPECT_GT(PlayerInfo::curSor, 0);
    // The comparison with the expected total is exact; the check above it keeps a run that scored
    // nothing from passing as 0 equal to 0.
    EXPECT_EQ(PlayerInfo::curSor, expectedScore);
    EXPECT_EQ(PlayerInfo::gold, expectedGold);
    EXPECT_GT(std::count(sounds.begin(), sounds.end(), "bulletHit:Sounds/hit"), 0);
}

TEST_F(FlowFixture, EachCarrierKindGrantsItsBonus) {
    SceneMain::StartLevel();
    Step();
    using K = FriendlyNpcObject::FriendType;
    struct Case {
        const char* prefab;
        K kind;
        float data, time;
    } cases[] = {{"prefab/Carrier_power", K::attackPower, 3, 0},
                 {"prefab/Carrier_speed", K::attackSpeed, 2, 0},
                 {"prefab/Carrier_lines", K::attackLine, 1, 0},
                 {"prefab/Carrier_scroll", K::levelSpeed, 0.5f, 3},
                 {"prefab/Carrier_invincible", K::invincible, 0, 4}};
    // Counts the power tip over the whole loop. The final value of 1 shows that the other four
    // carriers do not raise it.
    int powerTips = 0;
    SceneMain::Main()->onShowPowerAdd = [&](int) { ++powerTips; };
    for (const Case& c : cases) {
        Engine::GameObject* object = Engine::Resources::Instantiate(c.prefab, &Group().moveNode->GetTransform());
        ASSERT_NE(object, nullptr) << c.prefab;
        auto& carrier = object->AddComponent<FriendlyNpcObject>();
        // The bonus fields and the parent are set before Init, so that Init finds a fully
        // configured carrier.
        carrier.friendType = c.kind;
        carrier.data = c.data;
        carrier.time = c.time;
        Group().AddChild(&carrier);
        carrier.Init();
        // The pickup may destroy the carrier during the steps below, so from there on it is
        // reached through this reference, which turns empty, and not through the plain one.
        Engine::Ref<FriendlyNpcObject> ref(&carrier);
        OntoPlane(carrier);
        Step(3);
        EXPECT_TRUE(!ref || ref->IsDead()) << c.prefab;  // picked up: queued, then destroyed
        // and it flashed where it was taken
        Engine::Transform* flash = SceneMain::GameRoot()->GetTransform().Find("Flash");
        ASSERT_NE(flash, nullptr) << c.prefab;
        EXPECT_GT(flash->GetGameObject().GetComponent<Engine::ParticleSystem>()->ParticleCount(), 0) << c.prefab;
        // The flash has to be gone before the next case, or that case could find this one's flash
        // and pass without making its own.
        Step(60);  // gone again
        EXPECT_EQ(SceneMain::GameRoot()->GetTransform().Find("Flash"), nullptr) << c.prefab;
    }
    // These checks run after the last carrier, so timed bonuses must still be active: up to 126
    // steps pass after the scroll pickup and up to 63 after the invincible one. Reordering the
    // cases or adding more may need longer times. The line bonus of 1 gives 2 because the player
    // starts with one line.
    EXPECT_EQ(Player().AttackPower, 3);
    EXPECT_EQ(Player().AttackSpeed, 2);
    EXPECT_EQ(Player().AttackLine, 2);
    EXPECT_FLOAT_EQ(SceneMain::curLevel()->LevelMoveSpeed, 0.5f);
    EXPECT_EQ(Plane().playerState, PlayerState::invincible);
    EXPECT_EQ(powerTips, 1);
}

TEST_F(FlowFixture, TheEndMarkerLeadsToTheResultFlowAndTheNextLevel) {
    SceneMain::StartLevel();
    Plane().PlayerInvincible(1000);
    Step();
    // Jump the course forward so the end marker sits just above the bottom edge.
    auto& move = Group().moveNode->GetTransform();
    float endY = Group().useEnd->GetTransform().GetPosition().y;
    // Shifts the course so that the marker lands at -637, 3 units above the bottom edge at -640. A
    // marker at 1000 gives a shift of -1637. The shift is measured in world units and applied to
    // the local position, which agrees only while the parents are neither scaled nor rotated.
    move.SetLocalPosition(move.GetLocalPosition() + Vec3{0, -(endY - (-640 + 3)), 0});
    Step(2);
    EXPECT_EQ(main->counters.levelsEnded, 1);
    EXPECT_EQ(PlayerInfo::winCount, 1);
    EXPECT_EQ(Plane().State, NodeState::wait);
    EXPECT_TRUE(Plane().muzzle()->Pause);
    EXPECT_FALSE(main->IsPause);  // bullets and effects finish
    Step(30);
    // The marker stays beyond the edge during these 30 steps, so an end test without a guard would
    // count again.
    EXPECT_EQ(main->counters.levelsEnded, 1);  // once
    // The plane cannot die while it waits over the result screen.
    if (EnemyObject* block = FirstBlock()) {
        block->GetGameObject().SetActive(true);
        OntoPlane(*block);
        // The long invincibility given at the start would hide the result. With it dropped, only
        // the waiting state keeps the plane alive.
        Plane().RestInvincible();
        Step(2);
        EXPECT_EQ(main->counters.deaths, 0);
    }
    SceneMain::GoToNextLevel(false);
    EXPECT_EQ(PlayerInfo::curLevel, 2);
    EXPECT_EQ(PlayerInfo::curLine, 2);
    EXPECT_EQ(PlayerInfo::curLevelGroupId, 1);
    EXPECT_EQ(Plane().State, NodeState::normal);
    EXPECT_TRUE(SceneMain::curLevel()->lifeLevel);
    // There is no check after these steps: they show that the new level can be updated without an
    // exception or a crash.
    Step(5);
}

// Group 3 simply advances to 4. From group 24 the run goes back instead: to NewPlayerLevel when
// that is 19, but to 12 when it is 30, a number above the group just played.
TEST_F(FlowFixture, NextLevelWrapsOverTheTailOfTheGroupSequence) {
    struct Case {
        int group;
        int newPlayerLevel;
        int expected;
        int line;
    } cases[] = {{3, 19, 4, 3}, {24, 19, 19, 3}, {24, 30, 12, 3}};
    for (const Case& c : cases) {
        AppSetting::NewPlayerLevel = c.newPlayerLevel;
        PlayerInfo::curLevelGroupId = c.group;
        // Set again for each case, because GoToNextLevel can raise it, as it does from 1 to 2 in
        // the test above. Here it must stay at 3.
        PlayerInfo::curLine = 3;
        SceneMain::GoToNextLevel(false);
        EXPECT_EQ(PlayerInfo::curLevelGroupId, c.expected) << c.group << " " << c.newPlayerLevel;
        EXPECT_EQ(PlayerInfo::curLine, c.line);
        EXPECT_TRUE(SceneMain::curLevel()->lifeLevel);
    }
}

TEST_F(FlowFixture, DeathPausesAndAGoldReviveBoostsClearsTheScreenAndProtects) {
    SceneMain::StartLevel();
    Step(240);  // some enemies come onto the screen
    EnemyObject* block = FirstBlock();
    ASSERT_NE(block, nullptr);
    Plane().RestInvincible();
    OntoPlane(*block);
    Step(3);
    EXPECT_EQ(main->counters.deaths, 1);
    EXPECT_TRUE(main->IsPause);
    EXPECT_TRUE(main->isDead);
    Step(10);
    EXPECT_EQ(main->counters.deaths, 1);  // several contacts: one death
    // Taken before the revive and required to be above zero; otherwise the empty list checked
    // afterwards would prove nothing about the clearing.
    std::size_t onScreen = main->InSceneNpcs.Count();
    EXPECT_GT(onScreen, 0u);
    std::int64_t scoreBefore = PlayerInfo::curSor;
    // Read before the revive, since the bonus is a share of the power at death and is then added
    // to it.
    int power = Player().FinalPower();
    PlayerInfo::curReLifeAttackPart = 0.2f;
    // Starts at -1 to tell a tip that was not shown from a bonus of 0, which is what any power
    // below 5 gives at a share of 0.2.
    int shownBonus = -1;
    SceneMain::Main()->onShowPowerAdd = [&](int v) { shownBonus = v; };
    EXPECT_TRUE(SceneMain::ReLife(RevType::gold));
    EXPECT_FALSE(SceneMain::ReLife(RevType::gold));  // one pending revive, counted once
    EXPECT_EQ(PlayerInfo::curGoldRev, 1);
    // ReLife only accepts the request; the revive itself is carried out in this step.
    Step();
    // The product is cut off, not rounded: a power of 12 would give 2.4 and so a bonus of 2.
    EXPECT_EQ(shownBonus, static_cast<int>(power * 0.2f));
    EXPECT_EQ(Player().FinalPower(), power + shownBonus);
    EXPECT_FALSE(main->IsPause);
    EXPECT_EQ(Plane().playerState, PlayerState::invincible);
    EXPECT_EQ(main->InSceneNpcs.Count(), 0u);
    EXPECT_GT(PlayerInfo::curSor, scoreBefore);  // the cleared enemies scored
    EXPECT_EQ(PlayerInfo::curSor, expectedScore);
    EXPECT_EQ(main->counters.revives, 1);
    // After the revive, a late reward changes nothing.
    EXPECT_FALSE(SceneMain::ReLife(RevType::free));
    EXPECT_EQ(PlayerInfo::curFreeRev, 0);
}

TEST_F(FlowFixture, RestartReturnsHomeWithAFreshRunAndRefusesALateRevive) {
    SceneMain::StartLevel();
    Step(240);
    EnemyObject* block = FirstBlock();
    ASSERT_NE(block, nullptr);
    OntoPlane(*block);
    Step(3);
    ASSERT_EQ(main->counters.deaths, 1);
    // An easily recognised score: ReloadLevel has to carry it into the best score before it clears
    // the current one, or maxSor would miss it.
    PlayerInfo::curSor = 1234;
    SceneMain::ReloadLevel();
    EXPECT_EQ(PlayerInfo::maxSor, 1234);
    EXPECT_EQ(PlayerInfo::curSor, 0);
    EXPECT_EQ(PlayerInfo::curLevel, 1);
    EXPECT_TRUE(main->IsPause);
    EXPECT_FALSE(main->isDead);
    EXPECT_EQ(Player().AttackPower, 0);
    EXPECT_EQ(Plane().MeshTransform().GetPosition(), (Vec3{0, -440, 0}));
    // The rewarded video closes late, on the home screen: no revive.
    EXPECT_FALSE(SceneMain::ReLife(RevType::free));
    // An accepted revive takes effect during a step, so the pause and the revive count mean
    // something only after a few have run.
    Step(2);
    EXPECT_TRUE(main->IsPause);
    EXPECT_EQ(main->counters.revives, 0);
}

TEST_F(FlowFixture, KillQueueAndScreenListRules) {
    auto& a = Engine::CreateGameObject("a").AddComponent<Node>();
    a.Init();
    a.AddToKillQueue();
    a.AddToKillQueue();
    EXPECT_EQ(main->WaitKillNode.Count(), 1u);
    // The node is already waiting to be killed, so the screen list must refuse it.
    SceneMain::AddToInSceneList(&a);
    EXPECT_EQ(main->InSceneNpcs.Count(), 0u);
    // Paused on the home screen, queued kills still happen.
    Step();
    EXPECT_EQ(a.State, NodeState::killed);
    EXPECT_EQ(main->WaitKillNode.Count(), 0u);
    // A queued node destroyed before the kill step is skipped.
    auto& b = Engine::CreateGameObject("b").AddComponent<Node>();
    b.Init();
    b.AddToKillQueue();
    // The queue still holds an entry for b at this point. The next step must drop it without
    // calling Kill, and b must not be used after that step.
    Engine::Destroy(&b.GetGameObject());
    Step();
    EXPECT_EQ(main->WaitKillNode.Count(), 0u);
}

}  // namespace

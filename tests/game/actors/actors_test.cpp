// Actors: screen zones, muzzles and pooled bullets, enemies, the plane and carriers.

#include <algorithm>
#include <cmath>
#include <set>

#include <corvantis/assets/PlayAudioManager.h>
#include <engine/audio.h>

#include "game/boot/AppSetting.h"

#include "actor_fixture.h"

namespace {

using Engine::Vec3;
using EType = EnemyObject::EnemyType;

// ---- screen zones

class ZoneActor : public NpcBase {
public:
    // Each override calls the base first, so the actor behaves as usual, and then records the
    // hook; the length of the list tells how many zone changes there were.
    void OnInScreen() override {
        NpcBase::OnInScreen();
        hooks.push_back("in");
    }
    void OnOverScreen() override {
        NpcBase::OnOverScreen();
        hooks.push_back("over");
    }
    void OnUpScreen() override {
        NpcBase::OnUpScreen();
        hooks.push_back("up");
    }
    std::vector<std::string> hooks;
};

using ZoneTest = ActorFixture;

// The band's edges belong to it: 642 + 50 = 692 is still on screen and 693 is above, -690 is on
// screen and -691 is below.
TEST_F(ZoneTest, ZonesFollowTheWidenedScreenBandWithOneHookPerChange) {
    // The screen spans y -640..642; offSize.y widens it by 50 on both sides.
    struct Case {
        float y;
        NpcPostionState zone;
    } cases[] = {{642 + 40, NpcPostionState::inScreen},    {642 + 50, NpcPostionState::inScreen},
                 {642 + 51, NpcPostionState::upScreen},    {-640 - 50, NpcPostionState::inScreen},
                 {-640 - 51, NpcPostionState::overScreen}, {0, NpcPostionState::inScreen}};
    for (const Case& c : cases) {
        // A new actor per case, since Init starts it in upScreen and the hook count depends on
        // that starting zone.
        auto& actor = MakeNode<ZoneActor>("a");
        actor.offSize = {0, 50};
        actor.Init();
        EXPECT_EQ(actor.PosState, NpcPostionState::upScreen);
        actor.GetTransform().SetPosition({0, c.y, 0});
        actor.UpdateNode(0.01f);
        // The second update at the same place must not call the hook again.
        actor.UpdateNode(0.01f);
        EXPECT_EQ(actor.PosState, c.zone) << c.y;
        // An actor that stays above has not changed zone since Init, so it records nothing. One
        // that jumps from above to below records a single hook and does not pass through inScreen
        // on the way.
        EXPECT_EQ(actor.hooks.size(), c.zone == NpcPostionState::upScreen ? 0u : 1u) << c.y;
    }
}

TEST_F(ZoneTest, ADeadActorIsNotUpdatedAndKeepsItsZone) {
    auto& actor = MakeNode<ZoneActor>("a");
    actor.Init();
    actor.Kill();
    // The centre of the screen would turn a living actor's zone to inScreen, so an unchanged
    // upScreen shows that the update was skipped.
    actor.GetTransform().SetPosition({0, 0, 0});
    actor.UpdateNode(0.01f);
    EXPECT_EQ(actor.PosState, NpcPostionState::upScreen);
}

// ---- muzzles and bullets

class MuzzleTest : public ActorFixture {
protected:
    // The attack setters take bonuses on top of the muzzle's own data. With a speed bonus of 0 the
    // muzzle fires 6 volleys a second, and 94 makes that 100. Passing another bulletid selects
    // another row of the fixture's item table.
    MuzzleNormal& MakeMuzzle(int bulletid = 2) {
        auto& follow = Engine::CreateGameObject("follow");
        follow.GetTransform().SetPosition({0, -440, 0});
        auto& muzzle = MakeNode<MuzzleNormal>("muzzle");
        muzzle.Init();
        muzzle.InitData(&follow, bulletid);
        muzzle.SetAttackPower(0);
        muzzle.SetAttackSpeed(0);
        muzzle.SetAttackLine(1);
        return muzzle;
    }
    // Volleys fired in the frames.
    int VolleysIn(MuzzleBase& muzzle, int frames) {
        // Counts by difference, so volleys fired before the call do not matter.
        std::uint64_t before = muzzle.volleys;
        for (int i = 0; i < frames; ++i) {
            muzzle.UpdateNode(1.0f / 60.0f);
        }
        return static_cast<int>(muzzle.volleys - before);
    }
};

TEST_F(MuzzleTest, FireIntervalFollowsAttackSpeed) {
    struct Case {
        int speed;
        // The interval is one over the speed, held at 0.025 s from 40 upwards: 1 / 40 = 0.025, and
        // 100 gives the same. Zero avoids the division and counts as one volley per second, while
        // a negative speed gets the shortest interval, not the longest.
        float interval;
    } cases[] = {{0, 1.0f}, {1, 1.0f}, {6, 1.0f / 6}, {40, 0.025f}, {100, 0.025f}, {-3, 0.025f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(MuzzleBase::FireInterval(c.speed), c.interval) << c.speed;
    }
    auto& muzzle = MakeMuzzle();
    muzzle.SetAttackSpeed(0);  // data 6 + 0: a volley every 10 frames
    EXPECT_EQ(VolleysIn(muzzle, 60), 6);
    // 100 per second: the shortest interval, 0.025 s. The timer restarts at 0 after each
    // volley, so at 60 frames per second a volley needs two frames.
    muzzle.SetAttackSpeed(94);
    // One frame of 0.0167 s falls short of 0.025 and two reach 0.033, so ten frames make five
    // volleys.
    EXPECT_EQ(VolleysIn(muzzle, 10), 5);
}

TEST_F(MuzzleTest, SideLinesGlideToTheirOffsetWithinATenthOfASecond) {
    auto& muzzle = MakeMuzzle();
    muzzle.SetAttackLine(3);
    EXPECT_EQ(muzzle.AttackPointsX, (std::vector<float>{-30, 0, 30}));
    // Three lines are the most a muzzle takes; asking for 5 leaves it at 3.
    muzzle.SetAttackLine(5);
    EXPECT_EQ(muzzle.AttackLine, 3);
    // One second is well past the firing interval of a sixth of a second, so the next update is
    // certain to fire.
    muzzle.fireStepTimer = 1;  // fire in the next update
    muzzle.UpdateNode(1.0f / 60.0f);
    ASSERT_EQ(muzzle.bulletLife.size(), 3u);
    std::vector<float> xs;
    for (auto& b : muzzle.bulletLife) {
        xs.push_back(b->Position().x);
    }
    // Side bullets start near the middle and spread out. After the first update they have covered
    // 5/9 of the way, 30 * 5 / 9 = 16.67, while the middle one has no way to go.
    EXPECT_NEAR(xs[0], -30.0f * 5 / 9, 1e-3);
    EXPECT_NEAR(xs[1], 0, 1e-5);
    EXPECT_NEAR(xs[2], 30.0f * 5 / 9, 1e-3);
    // Eight updates in all come to 0.133 s, past the tenth of a second, so the bullets must have
    // arrived at exactly 30 and not beyond it.
    for (int i = 0; i < 7; ++i) {
        muzzle.UpdateNode(1.0f / 60.0f);
    }
    EXPECT_NEAR(muzzle.bulletLife[0]->Position().x, -30, 1e-3);
    EXPECT_NEAR(muzzle.bulletLife[2]->Position().x, 30, 1e-3);
    // What a drawn frame shows: the transforms, written from the pool before drawing.
    Engine::Physics2D::SyncPoolTransforms();
    EXPECT_NEAR(muzzle.bulletLife[0]->GetTransform().GetPosition().x, -30, 1e-3);
    EXPECT_NEAR(muzzle.bulletLife[2]->GetTransform().GetPosition().x, 30, 1e-3);
}

TEST_F(MuzzleTest, PoolGrowsOnDemandAndReusesEveryBullet) {
    auto& muzzle = MakeMuzzle();
    muzzle.SetAttackLine(3);
    muzzle.SetAttackSpeed(94);
    EXPECT_EQ(muzzle.bulletCache.size(), 10u);
    // At two frames per volley, eight updates give four volleys of three bullets. That is two more
    // than the ten waiting in the cache, so the pool is forced to grow.
    for (int i = 0; i < 8; ++i) {
        muzzle.UpdateNode(1.0f / 60.0f);  // four volleys: 12 bullets fly at once
    }
    EXPECT_EQ(muzzle.bulletLife.size(), 12u);
    // A set of addresses: twelve distinct entries prove that no bullet is in the live list twice.
    // It also serves below to recognise the same bullets on the second round.
    std::set<BulletBase*> made;
    for (auto& b : muzzle.bulletLife) {
        made.insert(b.Get());
    }
    EXPECT_EQ(made.size(), 12u);
    muzzle.RestAllBullet();
    EXPECT_TRUE(muzzle.bulletLife.empty());
    // Spent: out of play (its area pairs with nothing), and out of sight once drawn.
    Engine::Physics2D::SyncPoolTransforms();
    for (auto& b : muzzle.bulletCache) {
        EXPECT_TRUE(b->IsDead());
        ASSERT_TRUE(b->Pooled());
        EXPECT_FALSE(b->pool->InPlay(b->poolSlot));
        EXPECT_EQ(b->GetTransform().GetPosition(), BulletBase::kParked);
    }
    // The same twelve fly again; no new one is made.
    for (int i = 0; i < 8; ++i) {
        muzzle.UpdateNode(1.0f / 60.0f);
    }
    ASSERT_EQ(muzzle.bulletLife.size(), 12u);
    for (auto& b : muzzle.bulletLife) {
        EXPECT_TRUE(made.count(b.Get()));
    }
    // Bullets remain children of "cache" while they fly, so this counts every bullet the muzzle
    // has made, in flight or idle.
    EXPECT_EQ(muzzle.GetTransform().Find("cache")->ChildCount(), 12);
}

TEST_F(MuzzleTest, ABulletCulledOffScreenIsBackInThePoolAtTheNextUpdate) {
    auto& muzzle = MakeMuzzle();
    muzzle.fireStepTimer = 1;
    muzzle.UpdateNode(1.0f / 60.0f);
    ASSERT_EQ(muzzle.bulletLife.size(), 1u);
    BulletBase* bullet = muzzle.bulletLife[0].Get();
    ASSERT_TRUE(bullet->Pooled());
    // On screen (the design screen is centred on the origin): it flies on.
    bullet->pool->Fire(bullet->poolSlot, {0, 0, 0}, {0, 1, 0}, 1700, bullet->offSize.y);
    muzzle.UpdateBullet(1.0f / 600.0f);
    ASSERT_EQ(muzzle.bulletLife.size(), 1u);
    EXPECT_FALSE(bullet->IsDead());
    EXPECT_EQ(bullet->PosState, NpcPostionState::inScreen);
    // Far past the top edge and its margin: the update that moves it there culls it.
    bullet->pool->Fire(bullet->poolSlot, {0, 100000, 0}, {0, 1, 0}, 1700, bullet->offSize.y);
    // Taken before the cull, so that the final comparison shows exactly one bullet coming back.
    std::size_t idle = muzzle.bulletCache.size();
    // Culling and collecting are separate steps: this update marks the bullet dead and takes its
    // slot out of play, and by the end of the next one it has moved from the live list to the
    // cache.
    muzzle.UpdateBullet(1.0f / 600.0f);
    EXPECT_TRUE(bullet->IsDead());
    EXPECT_EQ(bullet->PosState, NpcPostionState::upScreen);
    EXPECT_FALSE(bullet->pool->InPlay(bullet->poolSlot));
    muzzle.UpdateBullet(1.0f / 600.0f);
    EXPECT_TRUE(muzzle.bulletLife.empty());
    EXPECT_EQ(muzzle.bulletCache.size(), idle + 1);
}

TEST_F(MuzzleTest, TheUpdateKeepsLiveBulletsInOrderAndPoolsSpentOnesNewestFirst) {
    // Which bullet is fired next, and so the order of its contacts, follows these lists.
    struct Case {
        const char* name;
        std::vector<int> spent;  // indices into the live list before the update
    } cases[] = {{"none", {}},
                 {"all", {0, 1, 2, 3, 4, 5, 6, 7}},
                 {"front and back", {0, 7}},
                 {"every other", {1, 3, 5, 7}},
                 {"a run in the middle", {2, 3, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& muzzle = MakeMuzzle();
        // Paused, so that the muzzle adds no volley of its own to the lists under test.
        muzzle.Pause = true;
        // With the cache emptied, GetBullet has to make each of the eight bullets, and afterwards
        // the cache holds the spent ones and nothing else.
        muzzle.bulletCache.clear();
        std::vector<BulletBase*> fired;
        for (int i = 0; i < 8; ++i) {
            BulletBase* bullet = muzzle.GetBullet();
            ASSERT_NE(bullet, nullptr);
            // Speed 0 and heights from -100 to -30 keep all the bullets on screen, so the only
            // dead ones are those the test kills.
            bullet->Fire({0, 1, 0}, {0, -100.0f + 10.0f * static_cast<float>(i), 0}, 0);
            muzzle.bulletLife.emplace_back(bullet);
            fired.push_back(bullet);
        }
        std::vector<BulletBase*> live;
        std::vector<BulletBase*> pooled;
        // Walks from the newest bullet to the oldest, which builds the expected cache order as
        // well: with 0 and 7 spent the cache must read 7, 0, and with 2, 3, 4 spent it must read
        // 4, 3, 2.
        for (int i = 7; i >= 0; --i) {
            if (std::find(c.spent.begin(), c.spent.end(), i) != c.spent.end()) {
                fired[static_cast<std::size_t>(i)]->Kill();
                pooled.push_back(fired[static_cast<std::size_t>(i)]);
            }
        }
        // Survivors keep their firing order: with 2, 3 and 4 spent the live list must read 0, 1,
        // 5, 6, 7. Filling a gap with the last bullet would break this.
        for (int i = 0; i < 8; ++i) {
            if (!fired[static_cast<std::size_t>(i)]->IsDead()) {
                live.push_back(fired[static_cast<std::size_t>(i)]);
            }
        }
        muzzle.UpdateBullet(1.0f / 60.0f);
        std::vector<BulletBase*> lifeAfter;
        for (auto& b : muzzle.bulletLife) {
            lifeAfter.push_back(b.Get());
        }
        std::vector<BulletBase*> cacheAfter;
        for (auto& b : muzzle.bulletCache) {
            cacheAfter.push_back(b.Get());
        }
        EXPECT_EQ(lifeAfter, live);
        EXPECT_EQ(cacheAfter, pooled);
        for (BulletBase* b : live) {
            EXPECT_FALSE(b->IsDead());
        }
    }
}

TEST_F(MuzzleTest, AMissingBulletRecordOrTemplateLeavesTheMuzzleSilent) {
    struct Case {
        const char* name;
        int bulletid;
        const char* logged;
    } cases[] = {{"no record", 77, "cant fount bulletPrefab. id = 77"},
                 {"wrong kind", 1, "cant fount bulletPrefab. id = 1"},
                 {"no template", 3, "cant fount bulletPrefab. id = Bullet/Missing"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        auto& muzzle = MakeMuzzle(c.bulletid);
        EXPECT_TRUE(muzzle.silent);
        EXPECT_EQ(muzzle.BulletAttackPower, 0);
        // Two seconds of updates, in which a working muzzle would have fired about twelve volleys.
        EXPECT_EQ(VolleysIn(muzzle, 120), 0);
        int errors = 0;
        for (const auto& text : log.Texts()) {
            errors += text.find(c.logged) != std::string::npos ? 1 : 0;
        }
        // Exactly one message per muzzle: the failure is reported once and not again in each
        // update.
        EXPECT_EQ(errors, 1);
    }
}

// ---- enemies

using EnemyTest = ActorFixture;

TEST_F(EnemyTest, LevelScaledHitPointsFollowTheRoll) {
    PlayerInfo::curLevel = 1;
    PlayerInfo::curLine = 1;
    // Indexed by roll - 10. Each step of the roll is worth 6 hit points, from 10 * 6 = 60 up to 15
    // * 6 = 90, and rolls 16 and 17 give no more than 15 does.
    const int expected[] = {60, 66, 72, 78, 84, 90, 90, 90};  // rolls 10..17
    std::set<int> rolls;
    for (int i = 0; i < 200; ++i) {
        HpRoll r = CalculationNormalHp(true, 10, 1);
        // ASSERT rather than EXPECT, because the roll is used as an index into the eight expected
        // values just below.
        ASSERT_GE(r.roll, 10);
        ASSERT_LE(r.roll, 17);
        EXPECT_EQ(r.maxHP, expected[r.roll - 10]);
        rolls.insert(r.roll);
    }
    // Every roll from 10 to 17 has to turn up. If they are equally likely, missing one in 200
    // tries is practically impossible.
    EXPECT_EQ(rolls.size(), 8u);
    // Without level scaling the given hit points come back unchanged, with no roll applied.
    EXPECT_EQ(CalculationNormalHp(false, 25, 3).maxHP, 25);
    // Huge levels saturate instead of overflowing.
    PlayerInfo::curLevel = 2000000000;
    EXPECT_EQ(CalculationNormalHp(true, 1000, 1000).maxHP, 2147483647);
}

TEST_F(EnemyTest, HitPointFractionOfAZeroMaximumIsFull) {
    struct Case {
        int cur, max;
        float fraction;
    } cases[] = {{5, 10, 0.5f}, {0, 10, 0}, {20, 10, 1}, {-5, 10, 0}, {0, 0, 1}, {3, -1, 1}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(HpFraction(c.cur, c.max), c.fraction) << c.cur << "/" << c.max;
    }
}

TEST_F(EnemyTest, BulletsSpendDamageAndTheKillScoresOnce) {
    PlayerInfo::curLevel = 3;
    auto& normal = MakeEnemy("normal", {0, 0, 0}, 25);
    auto& coin = MakeEnemy("coin", {300, 0, 0}, 10, EType::goldcoin);
    normal.goldStand = 4;
    // A goldcoin enemy scales with the level even though MakeEnemy turns hpFollowLevel off: 10 *
    // level 3 = 30. The normal enemy keeps its 25.
    EXPECT_EQ(coin.maxHP, 30);
    auto& bullet = MakeNode<BulletObject>("b");
    bullet.Init();
    // Puts the new bullet in the spent state, from which Fire brings it back. The same bullet is
    // fired again after each hit, since a hit spends it.
    bullet.Kill();
    bullet.Fire({0, 1, 0}, {0, 0, 0}, 0);
    bullet.SetAttack(6);  // 16 damage
    normal.OnHit(&bullet);
    // 25 - 16 = 9. The second hit would take this to -7, but hit points stop at 0.
    EXPECT_EQ(normal.curHP, 9);
    EXPECT_TRUE(bullet.IsDead());
    bullet.Fire({0, 1, 0}, {0, 0, 0}, 0);
    normal.OnHit(&bullet);
    EXPECT_EQ(normal.curHP, 0);
    EXPECT_EQ(normal.State, NodeState::waitKill);
    bullet.Fire({0, 1, 0}, {0, 0, 0}, 0);
    coin.OnHit(&bullet);
    // One hit is enough for the coin, although 16 damage is less than its maximum of 30.
    EXPECT_EQ(coin.State, NodeState::waitKill);
    EXPECT_EQ(PlayerInfo::curSor, 0);  // deaths wait for the kill step
    host.WaitOrder();
    // The score for a kill is the enemy's maximum hit points, 25 and 30, however much damage the
    // last bullet did.
    EXPECT_EQ(PlayerInfo::curSor, 25 + 30);
    EXPECT_EQ(PlayerInfo::gold, 4);
    // Killing an enemy that is already dead must add neither score nor gold nor another vibration.
    normal.Kill();
    EXPECT_EQ(PlayerInfo::curSor, 55);
    EXPECT_EQ(DeviceTool::VibrateCount(), 2);
}

TEST_F(EnemyTest, TheKillVibratesForTheLengthTheSettingsFileGives) {
    struct Case {
        const char* settings;
        std::vector<int> lengths;
    } cases[] = {{"HitVibrateTime=40\n", {40}}, {"ADMaxTime=10\n", {14}}, {"HitVibrateTime=0\n", {0}}};
    Engine::Files::CreateDirectory(mRoot.File("Resources/Data/Setting"));
    for (const Case& c : cases) {
        TestSupport::FreshStatics fresh;  // the settings at their defaults before each file
        // FreshStatics puts the engine's static state back to its start, the shipped root with it,
        // so the folder has to be named again before the settings are read.
        Engine::Paths::SetShippedRoot(mRoot.Path());
        Engine::Files::WriteAllText(mRoot.File("Resources/Data/Setting/Setting.txt"), c.settings);
        AppSetting::Init();
        std::vector<int> lengths;
        DeviceTool::SetVibrator([&](int ms) { lengths.push_back(ms); });
        auto& enemy = MakeEnemy("e", {0, 0, 0}, 5);
        auto& bullet = MakeNode<BulletObject>("b");
        bullet.Init();
        bullet.Kill();
        bullet.Fire({0, 1, 0}, {0, 0, 0}, 0);
        bullet.SetAttack(1000);
        enemy.OnHit(&bullet);
        host.WaitOrder();
        // The vibrator captures lengths by reference and has to be removed before that vector goes
        // out of scope at the end of the pass.
        DeviceTool::SetVibrator(nullptr);
        EXPECT_EQ(lengths, c.lengths) << c.settings;
    }
}

TEST_F(EnemyTest, ASpentBulletHitsNothingMoreInTheSameStep) {
    auto& e1 = MakeEnemy("e1", {0, 0, 0}, 100);
    auto& e2 = MakeEnemy("e2", {0, 90, 0}, 100);
    auto& bulletObject = Engine::CreateGameObject("bullet");
    bulletObject.SetLayer(11);
    bulletObject.AddComponent<Engine::BoxTrigger2D>().size = {8, 20};
    auto& bullet = bulletObject.AddComponent<BulletObject>();
    bullet.Init();
    bullet.Kill();
    // A step with the bullet spent settles the enemies' areas first, so the contacts tested below
    // come from the shot alone.
    PhysicsStep();
    // The blocks are 100 high and centred at 0 and 90, so they cover -50 to 50 and 40 to 140. The
    // bullet covers 35 to 55 and touches both.
    bullet.Fire({0, 1, 0}, {0, 45, 0}, 0);  // inside both blocks at once
    PhysicsStep();
    // The sum must be one bullet's damage. Which of the two enemies takes it is left open, so the
    // test does not depend on contact order.
    EXPECT_EQ((100 - e1.curHP) + (100 - e2.curHP), 10);
}

TEST_F(EnemyTest, AStarsEnemyTakesItsWholeGroupAndEveryMemberScores) {
    auto& group = MakeNode<NpcGroup>("group");
    auto& star = MakeEnemy("star", {0, 0, 0}, 10, EType::stars, &group);
    auto& a = MakeEnemy("a", {200, 0, 0}, 20, EType::normal, &group);
    auto& b = MakeEnemy("b", {-200, 0, 0}, 30, EType::normal, &group);
    a.goldStand = 1;
    b.goldStand = 2;
    auto& bullet = MakeNode<BulletObject>("bullet");
    bullet.Init();
    bullet.Kill();
    bullet.Fire({0, 1, 0}, {}, 0);
    // The bullet's 10 damage is just enough for the star's 10 hit points. The death is passed to
    // the group, which then takes the members nobody hit.
    star.OnHit(&bullet);
    EXPECT_EQ(group.State, NodeState::waitKill);
    host.WaitOrder();
    // 10 + 20 + 30 for the members, with gold 1 + 2 = 3. The screen shakes once for the group, not
    // once per member.
    EXPECT_EQ(PlayerInfo::curSor, 60);
    EXPECT_EQ(PlayerInfo::gold, 3);
    EXPECT_EQ(host.shakes, 1);
}

TEST_F(EnemyTest, AnEnemyLeavingAtTheBottomLeavesTheOnScreenListWithoutReward) {
    auto& enemy = MakeEnemy("e", {0, 0, 0});
    EXPECT_EQ(host.inScene.size(), 1u);
    EXPECT_TRUE(enemy.GetGameObject().ActiveSelf());
    enemy.GetTransform().SetPosition({0, -800, 0});
    enemy.UpdateNode(0.01f);
    // The enemy is off the list as soon as its zone changes, before the frame ends.
    EXPECT_TRUE(host.inScene.empty());
    EndFrame();
    EXPECT_EQ(host.LiveInScene(), 0u);
    EXPECT_EQ(PlayerInfo::curSor, 0);
    // Created below the screen: never registered, removed all the same.
    auto& low = MakeEnemy("low", {0, -900, 0});
    EXPECT_EQ(low.PosState, NpcPostionState::overScreen);
    EXPECT_TRUE(host.inScene.empty());
}

TEST_F(EnemyTest, KillWithoutOptionalEffectsAndSoundsStillScores) {
    struct Case {
        const char* name;
        const char* boom;
        const char* sound;
        bool onScreen;
    } cases[] = {{"nothing set", "", "", true},
                 {"missing effect template", "prefab/NoSuchBoom", "", true},
                 {"effect off screen", "prefab/Boom", "boom", false},
                 {"effect on screen", "prefab/Boom", "boom", true}};
    Engine::Files::CreateDirectory(mRoot.File("Resources/prefab"));
    Write("prefab/Boom", R"({"name": "Boom", "components": [{"type": "EffectObject"}]})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerInfo::curSor = 0;
        PlayerInfo::gold = 0;
        host.sounds.clear();
        Engine::GameObject& object = Engine::CreateGameObject("e");
        auto& enemy = object.AddComponent<EnemyObject>();
        enemy.hpFollowLevel = false;
        enemy.hpStand = 12;
        enemy.goldStand = 5;
        enemy.boomEffectPfb.path = c.boom;
        enemy.deadSound = c.sound;
        enemy.Init();
        // The zone comes from an update and not from the position alone: without one, the enemy
        // still counts as above the screen although it stands at the origin. That is how the
        // off-screen case is made.
        if (c.onScreen) {
            enemy.UpdateNode(0);
        }
        enemy.Kill();
        EXPECT_EQ(PlayerInfo::curSor, 12);
        EXPECT_EQ(PlayerInfo::gold, 5);
        // A sound is expected wherever one is set, even for the enemy off screen and whether or
        // not an effect template exists.
        EXPECT_EQ(host.sounds.size(), c.sound[0] ? 1u : 0u);
        EndFrame();
    }
}

TEST_F(EnemyTest, ThePlaneDiesOnANormalEnemyOrDestroysItWhenInvincible) {
    auto& plane = MakeNode<PlayerControl>("plane");
    plane.Init();
    plane.Run();
    auto& e1 = MakeEnemy("e1", {0, 0, 0});
    auto& normal2d = Engine::CreateGameObject("n2d").AddComponent<EnemyNormal2D>();
    normal2d.Init();
    normal2d.OnHit(&plane);
    EXPECT_EQ(host.deaths, 0);  // this family ignores the plane
    // With protection on, the same contact works the other way round: the enemy is marked for the
    // kill and the plane lives.
    plane.PlayerInvincible(1);
    e1.OnHit(&plane);
    EXPECT_EQ(host.deaths, 0);
    EXPECT_EQ(e1.State, NodeState::waitKill);
    plane.RestInvincible();
    // A new enemy is needed, because e1 is already waiting to be killed.
    auto& e2 = MakeEnemy("e2", {0, 0, 0});
    e2.OnHit(&plane);
    EXPECT_EQ(host.deaths, 1);
    // Waiting over the result screen, the plane cannot die.
    plane.Wait();
    e2.OnHit(&plane);
    EXPECT_EQ(host.deaths, 1);
}

// ---- the plane

class PlaneTest : public ActorFixture {
protected:
    PlayerObject& Load() {
        // Makes this player the session's own before the plane is loaded, so code that looks the
        // player up through the session finds the one under test.
        GameContext::Session().player = &player;
        player.LoadPlane();
        return player;
    }
    PlayerObject player;
};

TEST_F(PlaneTest, DefaultsGiveTheDocumentedPowerAndSpeed) {
    Load();
    ASSERT_TRUE(player.playerctl);
    EXPECT_EQ(player.FinalPower(), 16);
    EXPECT_EQ(player.FinalSpeed(), 6);
    EXPECT_EQ(player.AttackLine, 1);
    player.AddAttackLine(5);
    // One line plus 5 more stops at the limit of 3.
    EXPECT_EQ(player.AttackLine, 3);
    EXPECT_EQ(player.playerctl->MeshTransform().GetPosition(), (Vec3{0, -440, 0}));
    EXPECT_EQ(player.playerctl->State, NodeState::wait);
}

TEST_F(PlaneTest, TheGunHasAVoiceOfItsOwnThatVolleysRestartAndTheVolumesReach) {
    Load();
    PlayerControl& ctl = *player.playerctl;
    Engine::AudioSource* voice = ctl.fireSource.Get();
    ASSERT_NE(voice, nullptr);
    // The voice sits on the plane's own object, which is why destroying the plane at the end also
    // ends the voice.
    EXPECT_EQ(&voice->GetGameObject(), &ctl.GetGameObject());
    EXPECT_EQ(voice->GetClip(), Engine::AudioClip::Load("fire"));
    EXPECT_FALSE(voice->GetLoop());
    EXPECT_FALSE(voice->IsPlaying());
    ASSERT_NE(ctl.muzzle(), nullptr);
    EXPECT_EQ(ctl.muzzle()->fireSource.Get(), voice);

    // An outside voice of the audio manager: the sound switch (the master volume) reaches it.
    auto& audio = Corvantis::PlayAudioManager::Instance();
    auto listed = [&] {
        // Counted instead of searched for, so that a voice registered twice would show up too.
        return std::count(audio.AudioSources().begin(), audio.AudioSources().end(),
                          Engine::Ref<Engine::AudioSource>(voice));
    };
    EXPECT_EQ(listed(), 1);
    Corvantis::PlayAudioManager::SetVolume(0);
    EXPECT_EQ(voice->GetVolume(), 0.0f);
    Corvantis::PlayAudioManager::SetVolume(1);
    EXPECT_EQ(voice->GetVolume(), 1.0f);

    // Volleys play the one voice; none goes through the manager's rotating sound voices.
    MuzzleBase& muzzle = *ctl.muzzle();
    // The plane is still waiting and its muzzle is paused; it has to be released by hand because
    // Run is not called here.
    muzzle.Pause = false;
    for (int i = 0; i < 60; ++i) {
        muzzle.UpdateNode(1.0f / 60.0f);
    }
    // About six volleys are due in one second; asking for five leaves room for rounding in the
    // timer.
    EXPECT_GE(muzzle.volleys, 5u);
    EXPECT_TRUE(voice->IsPlaying());
    // Slots of the voice list may be empty, hence the check before asking whether one is playing.
    for (const auto& other : audio.Sounds()->AudioList) {
        EXPECT_FALSE(other && other->IsPlaying());
    }
    EXPECT_TRUE(host.sounds.empty());

    // The plane goes, and its voice leaves the manager's list with it.
    Engine::Destroy(&ctl.GetGameObject());  // at once
    EXPECT_FALSE(player.playerctl);
    EXPECT_EQ(listed(), 0);
}

TEST_F(PlaneTest, UnknownOrWrongKindIdsFromTheSaveFallBack) {
    struct Case {
        int plane, bullet;
        int errors;
    } cases[] = {{1, 2, 0}, {99, 2, 1}, {2, 2, 1}, {1, 77, 1}, {1, 1, 1}, {100, 100, 2}};
    for (const Case& c : cases) {
        log.Clear();
        // Removes the previous case's plane, as each pass loads one into a new PlayerObject.
        world.Scene().Reset();
        PlayerObject p;
        PlayerInfo::nowPlane = c.plane;
        PlayerInfo::nowBullet = c.bullet;
        p.LoadPlane();
        ASSERT_TRUE(p.playerctl) << c.plane << "/" << c.bullet;
        EXPECT_EQ(p.playerctl->muzzle()->data().bulletid, 2);
        EXPECT_FALSE(p.playerctl->muzzle()->silent);
        int errors = 0;
        for (const auto& text : log.Texts()) {
            errors += text.find("PlayerObject:") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(errors, c.errors) << c.plane << "/" << c.bullet;
    }
}

TEST_F(PlaneTest, MovesToTheFingerColumnClampedToTheScreen) {
    Load();
    PlayerControl& ctl = *player.playerctl;
    ctl.Run();
    struct Case {
        float x, expected;
    } cases[] = {{-1000, -330}, {1000, 330}, {120, 120}};
    for (const Case& c : cases) {
        ctl.MovePlayer({c.x, 300, 0});
        EXPECT_EQ(ctl.MeshTransform().GetPosition(), (Vec3{c.expected, -440, 0})) << c.x;
    }
}

TEST_F(PlaneTest, ANormalPlaneStopsAtBlocksAndAnInvinciblePlaneFliesThrough) {
    Load();
    PlayerControl& ctl = *player.playerctl;
    ctl.Run();
    ctl.MovePlayer({-200, 0, 0});
    auto& block = Engine::CreateGameObject("block");
    block.SetLayer(8);
    block.GetTransform().SetPosition({0, -440, 0});
    block.AddComponent<Engine::BoxTrigger2D>().size = {40, 40};
    auto& other = Engine::CreateGameObject("notABlock");
    other.SetLayer(3);
    other.GetTransform().SetPosition({-100, -440, 0});
    other.AddComponent<Engine::BoxTrigger2D>().size = {40, 40};
    // Brings the physics areas to the positions just set without running a step, so that the moves
    // below can meet them.
    Engine::Physics2D::SyncTransforms();
    // The target at 200 is itself free, but the way there from -200 crosses the block at -20 to
    // 20. The whole move is refused, not shortened, so the path matters and not just its end.
    ctl.MovePlayer({200, 0, 0});  // across the block
    EXPECT_EQ(ctl.MeshTransform().GetPosition().x, -200);
    ctl.MovePlayer({-120, 0, 0});  // onto layer 3 only: free
    EXPECT_EQ(ctl.MeshTransform().GetPosition().x, -120);
    ctl.MovePlayer({10, 0, 0});  // into the block
    EXPECT_EQ(ctl.MeshTransform().GetPosition().x, -120);
    ctl.PlayerInvincible(3);
    ctl.MovePlayer({200, 0, 0});
    EXPECT_EQ(ctl.MeshTransform().GetPosition().x, 200);
}

TEST_F(PlaneTest, InvincibilityCountsDownOnlyWhileFlying) {
    Load();
    PlayerControl& ctl = *player.playerctl;
    // Three seconds of protection. The 120 waiting updates that follow amount to two seconds, none
    // of which may be taken off.
    player.AddInvincible(0, 3);
    for (int i = 0; i < 120; ++i) {
        player.Update(1.0f / 60.0f);  // waiting: the timer holds
    }
    EXPECT_FLOAT_EQ(ctl.invincibleTimer, 3);
    EXPECT_TRUE(ctl.invincibleObject->ActiveSelf());
    ctl.Run();
    // 180 frames make three seconds; the extra one absorbs rounding in the summed frame times.
    for (int i = 0; i < 181; ++i) {
        player.Update(1.0f / 60.0f);
    }
    EXPECT_EQ(ctl.playerState, PlayerState::normal);
    EXPECT_FALSE(ctl.invincibleObject->ActiveSelf());
}

TEST_F(PlaneTest, ASwappedPlaneKeepsPositionStateProtectionAndLines) {
    Load();
    player.playerctl->Run();
    player.AddAttackLine(1);
    player.playerctl->MovePlayer({100, 0, 0});
    player.playerctl->PlayerInvincible(2);
    // A Ref turns false once its object is gone, which makes it possible to check the old plane's
    // removal after EndFrame.
    Engine::Ref<Engine::GameObject> oldPlane = player.planeObject;
    player.LoadPlane();
    EndFrame();
    EXPECT_FALSE(oldPlane);
    EXPECT_EQ(player.playerctl->MeshTransform().GetPosition().x, 100);
    EXPECT_EQ(player.playerctl->State, NodeState::normal);
    EXPECT_EQ(player.playerctl->playerState, PlayerState::invincible);
    EXPECT_EQ(player.AttackLine, 2);
    // The new plane takes over the flying state, so its muzzle must be firing too and not paused
    // as after a first load.
    EXPECT_FALSE(player.playerctl->muzzle()->Pause);
}

// ---- carriers and event points

class CarrierTest : public PlaneTest {
protected:
    // The plane has to be flying, and the session needs a current level, because the levelSpeed
    // bonus is stored on the level root and not on the player.
    void SetUp() override {
        PlaneTest::SetUp();
        Load();
        player.playerctl->Run();
        auto& root = Engine::CreateGameObject("root").AddComponent<LevelRoot>();
        GameContext::Session().curLevel = Engine::Ref<LevelRoot>(&root);
    }
    FriendlyNpcObject& MakeCarrier(FriendlyNpcObject::FriendType kind, float data, float time) {
        auto& object = Engine::CreateGameObject("carrier");
        object.SetLayer(12);
        // Starts on screen but far above the plane's row at -440, so nothing touches until the
        // test moves one onto the other.
        object.GetTransform().SetPosition({0, 500, 0});
        object.AddComponent<Engine::BoxTrigger2D>().size = {50, 50};
        auto& carrier = object.AddComponent<FriendlyNpcObject>();
        carrier.friendType = kind;
        carrier.data = data;
        carrier.time = time;
        carrier.hitSound = "pick";
        carrier.Init();
        carrier.UpdateNode(0);
        return carrier;
    }
    // Moves the carrier onto the plane and runs the physics step.
    void Touch(FriendlyNpcObject& carrier) {
        carrier.GetTransform().SetPosition(player.playerctl->MeshTransform().GetPosition());
        PhysicsStep();
    }
};

TEST_F(CarrierTest, EachKindGrantsItsBonusOnce) {
    using K = FriendlyNpcObject::FriendType;
    struct Case {
        K kind;
        float data, time;
    } cases[] = {{K::attackPower, 2.9f, 0},
                 {K::attackSpeed, 3, 0},
                 {K::attackLine, 1, 0},
                 {K::levelSpeed, 0.5f, 3},
                 {K::invincible, 0, 4}};
    PhysicsStep();
    for (const Case& c : cases) {
        auto& carrier = MakeCarrier(c.kind, c.data, c.time);
        PhysicsStep();
        Touch(carrier);
        // The carrier still lies on the plane in this second step, so a bonus granted per step
        // instead of per pickup would show in the totals.
        PhysicsStep();
        EXPECT_EQ(carrier.State, NodeState::waitKill);
    }
    EXPECT_EQ(player.AttackPower, 2);
    EXPECT_EQ(player.AttackSpeed, 3);
    EXPECT_EQ(player.AttackLine, 2);
    EXPECT_FLOAT_EQ(GameContext::Session().curLevel->LevelMoveSpeed, 0.5f);
    EXPECT_FLOAT_EQ(GameContext::Session().curLevel->moveSpeedTimer, 3);
    EXPECT_EQ(player.playerctl->playerState, PlayerState::invincible);
    EXPECT_FLOAT_EQ(player.playerctl->invincibleTimer, 4);
    // Of the five kinds, power and speed show a tip; all five play the pickup sound.
    EXPECT_EQ(host.tips, (std::vector<std::string>{"Power +2", "Speed +3"}));
    EXPECT_EQ(std::count(host.sounds.begin(), host.sounds.end(), "playerHit:pick"), 5);
    EXPECT_EQ(host.waitKill.size(), 5u);
}

TEST_F(CarrierTest, OnlyThePlaneTriggersACarrierOrAnEventPoint) {
    auto& carrier = MakeCarrier(FriendlyNpcObject::FriendType::attackPower, 2, 0);
    auto& group = MakeNode<NpcGroup>("group");
    auto& pointObject = Engine::CreateGameObject("point");
    pointObject.GetTransform().SetPosition({0, 500, 0});
    // As tall as 10 units and as wide as 720, a strip across the screen at the carrier's height,
    // so one move of the plane reaches both.
    pointObject.AddComponent<Engine::BoxTrigger2D>().size = {720, 10};
    auto& point = pointObject.AddComponent<NpcActionEvent>();
    point.group = Engine::Ref<NpcGroup>(&group);
    point.Init();
    // An enemy sits on both: nothing happens.
    MakeEnemy("e", {0, 500, 0});
    PhysicsStep();
    EXPECT_EQ(carrier.State, NodeState::normal);
    EXPECT_FALSE(group.isStartMove);
    EXPECT_EQ(point.State, NodeState::normal);
    // The plane arrives.
    player.playerctl->MeshTransform().SetPosition({0, 500, 0});
    PhysicsStep();
    EXPECT_EQ(player.AttackPower, 2);
    EXPECT_TRUE(group.isStartMove);
    // The point is finished at once, unlike a carrier, which waits for the kill step.
    EXPECT_EQ(point.State, NodeState::killed);
    // Off and on again: a fired point and a picked carrier stay spent.
    player.playerctl->MeshTransform().SetPosition({0, -440, 0});
    PhysicsStep();
    player.playerctl->MeshTransform().SetPosition({0, 500, 0});
    PhysicsStep();
    EXPECT_EQ(player.AttackPower, 2);
}

TEST_F(CarrierTest, ACarrierLeavingAtTheBottomGrantsNothing) {
    auto& carrier = MakeCarrier(FriendlyNpcObject::FriendType::attackPower, 2, 0);
    // Held as a Ref because the carrier is destroyed by the end of the frame, after which the
    // plain reference must not be used.
    Engine::Ref<Engine::GameObject> object(&carrier.GetGameObject());
    carrier.GetTransform().SetPosition({0, -900, 0});
    carrier.UpdateNode(0.01f);
    EndFrame();
    EXPECT_FALSE(object);
    EXPECT_EQ(player.AttackPower, 0);
}

}  // namespace

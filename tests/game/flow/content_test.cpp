// The shipped templates: every level of the level table, every plane and bullet item
// builds and plays its first seconds without an error.

#include "flow_fixture.h"
#include "game/data/Configs.h"

#include <set>

namespace {

using ScriptProject::Config::ItemConfig;
using ScriptProject::Config::ItemDefine;
using ScriptProject::Config::LevelGroupConfig;

// Counts errors and exceptions only; other log entries do not fail a content test.
std::size_t Errors(const TestSupport::LogCapture& log) {
    std::size_t n = 0;
    for (const auto& e : log.Entries()) {
        n += e.category == Engine::LogCategory::Error || e.category == Engine::LogCategory::Exception ? 1 : 0;
    }
    return n;
}

TEST_F(FlowFixture, EveryLevelGroupBuildsAPlayableLevel) {
    const auto* groups = ConfigManager::Get<LevelGroupConfig>();
    ASSERT_NE(groups, nullptr);
    ASSERT_GE(groups->Count(), 25);
    // Forgets what start-up logged, so the count at the end covers the levels alone.
    log.Clear();
    std::set<std::string> names;
    for (int g = 0; g < groups->Count(); ++g) {
        // This is a position in the sequence that starts at 0, not an id from the group table. It
        // has to be set before LoadLevel, which picks the level by it.
        PlayerInfo::curLevelGroupId = g;
        SceneMain::LoadLevel(false);
        LevelGroup* group = SceneMain::curLevel()->lifeLevel.Get();
        ASSERT_NE(group, nullptr) << "group " << g;
        EXPECT_GT(group->magnitude, 3000) << "group " << g;
        // A name shared by several groups is stored once, so the size at the end tells how many
        // different levels were built.
        names.insert(group->GetGameObject().GetName());
        SceneMain::StartLevel();
        // Keeps a hit from ending the run during the steps that follow.
        Plane().PlayerInvincible(100);
        Step(30);
        // Halts this level before the next pass loads another over it.
        SceneMain::PauseUpdate(true);
    }
    EXPECT_GE(names.size(), 25u);  // distinct levels along the sequence
    EXPECT_EQ(Errors(log), 0u) << (log.Entries().empty() ? "" : log.Entries().front().text);
}

TEST_F(FlowFixture, EveryPlaneAndBulletItemLoads) {
    const auto* items = ConfigManager::Get<ItemConfig>();
    ASSERT_NE(items, nullptr);
    std::vector<int> planes, bullets;
    for (const auto* item : items->Values()) {
        if (item->type == static_cast<int>(ItemDefine::plane)) {
            planes.push_back(item->id);
        } else if (item->type == static_cast<int>(ItemDefine::bullet)) {
            bullets.push_back(item->id);
        }
    }
    // The loop below uses one index for both lists, so these checks also keep bullets[i] in range.
    ASSERT_EQ(planes.size(), 6u);
    ASSERT_EQ(bullets.size(), 6u);
    log.Clear();
    for (std::size_t i = 0; i < planes.size(); ++i) {
        // LoadPlane takes its choice of plane and bullet from these two fields, so both are set
        // before the call. Plane i is tried with bullet i, not with every bullet.
        PlayerInfo::nowPlane = planes[i];
        PlayerInfo::nowBullet = bullets[i];
        Player().LoadPlane();
        ASSERT_TRUE(Player().playerctl);
        MuzzleBase* muzzle = Plane().muzzle();
        ASSERT_NE(muzzle, nullptr) << planes[i];
        EXPECT_FALSE(muzzle->silent) << bullets[i];
        // Checks that the muzzle fires the chosen bullet; a fallback to some other one would still
        // pass the checks for null and silent.
        EXPECT_EQ(muzzle->data().bulletid, bullets[i]);
        EXPECT_GT(muzzle->BulletAttackPower, 0);
        Step();
    }
    EXPECT_EQ(Errors(log), 0u) << (log.Entries().empty() ? "" : log.Entries().front().text);
}

}  // namespace

namespace {

// Coins have a fixed value: they keep their gold art's own colours, as the HUD's coin.
TEST_F(FlowFixture, CoinsKeepTheirOwnColour) {
    int coins = 0;
    for (int g = 0; g < 6; ++g) {
        PlayerInfo::curLevelGroupId = g;
        SceneMain::LoadLevel(false);
        std::vector<EnemyNormal2D*> found;
        SceneMain::curLevel()->GetGameObject().GetComponentsInChildren<EnemyNormal2D>(found, true);
        for (EnemyNormal2D* coin : found) {
            // An enemy whose hit points follow the level is not a coin and may be tinted, so it is
            // passed over.
            if (coin->data.hpFollowLevel) {
                continue;
            }
            ++coins;
            Engine::Graphic* art = coin->spimage.Get();
            ASSERT_NE(art, nullptr);
            // White is the neutral tint: it leaves the colours of the art as drawn.
            EXPECT_EQ(art->GetColor(), Engine::Color::White()) << coin->GetGameObject().GetName();
        }
    }
    // Without any coins in the six levels the colour check would never have run.
    EXPECT_GT(coins, 0);
}

}  // namespace

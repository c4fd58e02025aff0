/*
 * Drives the static PlayerInfo profile through loading, item grants, missions, saving and a new
 * launch. The fixture writes a small item and mission table, and a test calls Load before it
 * touches the profile. Restart starts the statics over and loads again, so what it shows is what
 * reached the store. Mission tests set winCount, call ChoseAchievement to refresh whether the
 * current mission can be claimed, then claim it. The last test covers ItemObject's arithmetic
 * alone, without tables or a store.
 */
#include <limits>

#include <engine/statics.h>

#include "data_fixture.h"

using Corvantis::Data::DataBase;
using namespace ScriptProject::Config;

namespace {

class PlayerInfoTest : public DataFolders {
protected:
    void SetUp() override {
        DataFolders::SetUp();
        // Arguments after the writer are id, type and value. Types 1, 2 and 3 are plane, bullet
        // and gold, and 0 is none of them. Writing after the base SetUp is early enough, since the
        // tables are read at the first Get and not by Launch.
        WriteTable("ItemConfig.bytes", 6, [](auto& w) {
            Item(w, 1, 1, 0);
            Item(w, 11, 1, 0);
            Item(w, 2, 2, 0);
            Item(w, 21, 2, 0);
            Item(w, 50, 3, 50);
            Item(w, 60, 0, 0);
        });
        WriteTable("AchievementConfig.bytes", 3, [](auto& w) {
            // Arguments are id, type, target value, reward item and reward count. Mission 1 needs
            // one level and pays 3 of item 50, mission 2 needs five and pays plane 11, and mission
            // 3 has type 0, for which no progress is counted.
            Mission(w, 1, 1, 1, 50, 3);
            Mission(w, 2, 1, 5, 11, 1);
            Mission(w, 3, 0, 1, 60, 1);
        });
    }
    // What the result screen's mission box does when the reward is claimed.
    static void Claim() {
        const AchievementConfigData* mission =
            ConfigManager::Get<AchievementConfig>()->Item(PlayerInfo::nowAchievement);
        // A failed ASSERT leaves only this helper, not the test that called it; it is here to keep
        // the next lines from reading a null row.
        ASSERT_NE(mission, nullptr);
        PlayerInfo::AddItem(mission->itemid, mission->itemcount);
        PlayerInfo::SetGotAch(mission->id);
        // Must come before ChoseAchievement, which judges the mission that nowAchievement points
        // at. In the other order the claimable state would still be that of the mission just paid
        // out.
        PlayerInfo::nowAchievement += 1;
        PlayerInfo::Save();
        PlayerInfo::ChoseAchievement();
    }
    // A new process: statics at their start values, the store read again from the file.
    void Restart() {
        // The table and save folders belong to the fixture object, so both outlast the launch and
        // Load finds the earlier save.
        Launch();
        PlayerInfo::Load();
    }
};

TEST_F(PlayerInfoTest, NewPlayerStartsWithTheStarterPlaneAndBullet) {
    PlayerInfo::Load();
    EXPECT_EQ(PlayerInfo::gold, 0);
    EXPECT_EQ(PlayerInfo::nowPlane, 1);
    EXPECT_EQ(PlayerInfo::nowBullet, 2);
    EXPECT_EQ(PlayerInfo::nowAchievement, 1);
    EXPECT_EQ(PlayerInfo::maxSor, 0);
    EXPECT_TRUE(PlayerInfo::audioOn);
    EXPECT_TRUE(PlayerInfo::vibrateOn);
    EXPECT_TRUE(PlayerInfo::PlaneSkinList().contains(1));
    EXPECT_TRUE(PlayerInfo::BulletSkinList().contains(2));
    // The starter skins are owned without an item stack, and the plane's row is in the store
    // although Save was not called.
    EXPECT_TRUE(PlayerInfo::ItemList().empty());
    EXPECT_NE(DataBase::Data().SearchDataRow("playerPlaneSkin", "1"), nullptr);
}

TEST_F(PlayerInfoTest, GrantingItemsByKind) {
    PlayerInfo::Load();
    PlayerInfo::AddItem(1, 2);  // a plane already owned: stack grows, owned list unchanged
    EXPECT_EQ(PlayerInfo::ItemList().at(1).Count, 2);
    EXPECT_EQ(PlayerInfo::PlaneSkinList().size(), 1u);
    PlayerInfo::AddItem(21, 1);
    EXPECT_TRUE(PlayerInfo::BulletSkinList().contains(21));
    PlayerInfo::AddItem(50, 3);  // gold: 3 x 50, no stack and no row
    EXPECT_EQ(PlayerInfo::gold, 150);
    EXPECT_FALSE(PlayerInfo::ItemList().contains(50));
    EXPECT_EQ(DataBase::Data().SearchDataRow("playerInfo", "50"), nullptr);
    PlayerInfo::AddItem(60, 4);
    PlayerInfo::AddItem(60, 1);
    // The two grants add up in one row, 4 + 1 = 5, and the store holds the sum without a Save.
    EXPECT_EQ(DataBase::Data().TryGetValue<int>("playerInfo", "60", "count"), 5);
    PlayerInfo::AddItem(999, 1);  // unknown: nothing
    EXPECT_FALSE(PlayerInfo::ItemList().contains(999));

    // Only 10 below the limit, while the grant is worth 1000 x 50 = 50000: the sum has to stop at
    // the largest 32-bit value and not wrap to a negative one.
    PlayerInfo::gold = std::numeric_limits<std::int32_t>::max() - 10;
    PlayerInfo::AddItem(50, 1000);
    EXPECT_EQ(PlayerInfo::gold, std::numeric_limits<std::int32_t>::max());
}

TEST_F(PlayerInfoTest, ProfileSurvivesARestart) {
    PlayerInfo::Load();
    PlayerInfo::gold = 420;
    PlayerInfo::LastSor = 9;
    PlayerInfo::maxSor = 1234;
    PlayerInfo::winCount = 3;
    PlayerInfo::nowPlane = 11;
    PlayerInfo::nowBullet = 21;
    PlayerInfo::audioOn = false;
    PlayerInfo::AddItem(11, 1);
    PlayerInfo::AddItem(21, 1);
    PlayerInfo::AddItem(60, 7);
    PlayerInfo::AddAchievement(1);
    PlayerInfo::SetGotAch(1);
    PlayerInfo::curSor = 55;  // run state: not saved
    PlayerInfo::Save();

    Restart();
    EXPECT_EQ(PlayerInfo::gold, 420);
    EXPECT_EQ(PlayerInfo::LastSor, 9);
    EXPECT_EQ(PlayerInfo::maxSor, 1234);
    EXPECT_EQ(PlayerInfo::winCount, 3);
    EXPECT_EQ(PlayerInfo::nowPlane, 11);
    EXPECT_EQ(PlayerInfo::nowBullet, 21);
    EXPECT_FALSE(PlayerInfo::audioOn);
    EXPECT_TRUE(PlayerInfo::vibrateOn);
    EXPECT_EQ(PlayerInfo::curSor, 0);
    EXPECT_EQ(PlayerInfo::ItemList().at(60).Count, 7);
    // Two each: the starters 1 and 2 plus the granted 11 and 21. A starter added a second time on
    // load would not raise the size.
    EXPECT_EQ(PlayerInfo::PlaneSkinList().size(), 2u);
    EXPECT_EQ(PlayerInfo::BulletSkinList().size(), 2u);
    // Restored missions start unclaimed.
    ASSERT_TRUE(PlayerInfo::AchievementList().contains(1));
    EXPECT_FALSE(PlayerInfo::AchievementList().at(1).isGot);
}

TEST_F(PlayerInfoTest, MissionsAreWorkedThroughInOrder) {
    PlayerInfo::Load();
    EXPECT_FALSE(PlayerInfo::IsCanGetAchItem());
    PlayerInfo::winCount = 4;  // mission 1 (1 level) is done, mission 2 (5 levels) is not
    PlayerInfo::ChoseAchievement();
    ASSERT_TRUE(PlayerInfo::IsCanGetAchItem());
    Claim();
    // 3 of item 50 at 50 gold each.
    EXPECT_EQ(PlayerInfo::gold, 150);
    EXPECT_EQ(PlayerInfo::nowAchievement, 2);
    EXPECT_FALSE(PlayerInfo::IsFinishedAchievement(2));
    EXPECT_FALSE(PlayerInfo::IsCanGetAchItem());

    PlayerInfo::winCount = 5;  // the next level end
    PlayerInfo::ChoseAchievement();
    EXPECT_TRUE(PlayerInfo::IsCanGetAchItem());
    // The reference is to the live record, so a flag set through it shows up in the next call with
    // the same id.
    AchievementData& record = PlayerInfo::AddAchievement(2);
    record.isGot = true;
    EXPECT_TRUE(PlayerInfo::AddAchievement(2).isGot);  // the same record, not reset
    // Put back so that the claim below starts from an unclaimed mission.
    record.isGot = false;
    Claim();
    EXPECT_TRUE(PlayerInfo::PlaneSkinList().contains(11));

    // Mission 3 counts nothing: progress -1, never claimable.
    EXPECT_EQ(PlayerInfo::nowAchievement, 3);
    EXPECT_EQ(PlayerInfo::GetAchIevValueByData(*ConfigManager::Get<AchievementConfig>()->Item(3)), -1);
    PlayerInfo::winCount = 100;
    PlayerInfo::ChoseAchievement();
    EXPECT_FALSE(PlayerInfo::IsCanGetAchItem());
    // Id 99 has no row in the table; it counts as not finished instead of failing.
    EXPECT_FALSE(PlayerInfo::IsFinishedAchievement(99));
    PlayerInfo::SetGotAch(99);  // not recorded: nothing
    EXPECT_FALSE(PlayerInfo::AchievementList().contains(99));
}

TEST_F(PlayerInfoTest, ClaimMakesAReachedNextMissionClaimableAtOnce) {
    PlayerInfo::Load();
    // Six levels cover both targets, 1 and 5, so the ChoseAchievement at the end of Claim already
    // finds mission 2 reached, with no level played in between.
    PlayerInfo::winCount = 6;
    PlayerInfo::ChoseAchievement();
    Claim();
    EXPECT_EQ(PlayerInfo::nowAchievement, 2);
    EXPECT_TRUE(PlayerInfo::IsCanGetAchItem());
}

TEST_F(PlayerInfoTest, RestartResetsOnlyTheRun) {
    PlayerInfo::Load();
    // Each run field gets a value other than its reset value, so one that the reset left out would
    // be noticed.
    PlayerInfo::curLevel = 9;
    PlayerInfo::curLine = 3;
    PlayerInfo::curLevelGroupId = 4;
    PlayerInfo::curSor = 100;
    PlayerInfo::curGoldRev = 1;
    PlayerInfo::curFreeRev = 1;
    PlayerInfo::curStackAttackPart = 0.5f;
    PlayerInfo::gold = 77;
    PlayerInfo::maxSor = 100;
    PlayerInfo::winCount = 8;
    PlayerInfo::AddItem(11, 1);
    PlayerInfo::RestNoSaveData();
    EXPECT_EQ(PlayerInfo::curLevel, 1);
    EXPECT_EQ(PlayerInfo::curLine, 1);
    EXPECT_EQ(PlayerInfo::curLevelGroupId, 0);
    EXPECT_EQ(PlayerInfo::curSor, 0);
    EXPECT_EQ(PlayerInfo::curGoldRev + PlayerInfo::curFreeRev, 0);
    EXPECT_EQ(PlayerInfo::curStackAttackPart, 0.0f);
    EXPECT_EQ(PlayerInfo::gold, 77);
    EXPECT_EQ(PlayerInfo::maxSor, 100);
    EXPECT_EQ(PlayerInfo::winCount, 8);
    EXPECT_TRUE(PlayerInfo::PlaneSkinList().contains(11));
}

TEST(ItemObjectTest, Arithmetic) {
    ItemObject item(5, 3);
    // Use stops at zero: 3 held less 10 gives 0, not -7.
    item.Use(10);
    EXPECT_EQ(item.Count, 0);
    // operator+ changes the item itself and hands it back, so ++ acts on the same object: 0 + 4 +
    // 1 = 5.
    ++(item + 4);
    EXPECT_EQ(item.Count, 5);
    // The result is dropped because the item itself changes. Unlike Use, minus has no floor: 5 - 7
    // = -2.
    item - 7;
    EXPECT_EQ(item.Count, -2);
}

}  // namespace

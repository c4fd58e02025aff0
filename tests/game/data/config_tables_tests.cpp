/*
 * Checks what the table registry makes of missing, empty, ordered and broken table files. A test
 * writes its files through the fixture before its first ConfigManager::Get, because that call
 * reads all the table files and later calls share the result. Tables a test does not write stay
 * missing and load as empty ones, so a test needs only the files it is about.
 */
#include <engine/errors.h>

#include "data_fixture.h"

using namespace ScriptProject::Config;

namespace {

class ConfigTablesTest : public DataFolders {};

TEST_F(ConfigTablesTest, MissingFileGivesAnEmptyTable) {
    const ItemConfig* items = ConfigManager::Get<ItemConfig>();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->Count(), 0);
    EXPECT_EQ(items->Item(1), nullptr);
    EXPECT_TRUE(items->Keys().empty());
    EXPECT_TRUE(items->Values().empty());
    // Every one of the eight files is missing and reported once.
    EXPECT_EQ(mLog.Texts().size(), 8u);
    // The index pins the load order too: ItemConfig is the third file tried, though it is the one
    // asked for.
    EXPECT_EQ(mLog.Texts()[2], "文件读取失败 name = ItemConfig.bytes");
}

TEST_F(ConfigTablesTest, CountsOfZeroOrLessGiveEmptyTables) {
    WriteTable("LevelConfig.bytes", 0, nullptr);
    // One integer follows the count of -5; it must neither become a record nor raise an error.
    WriteTable("ItemConfig.bytes", -5, [](auto& w) { w.WriteInt(1); });
    EXPECT_EQ(ConfigManager::Get<LevelConfig>()->Count(), 0);
    EXPECT_EQ(ConfigManager::Get<ItemConfig>()->Count(), 0);
}

TEST_F(ConfigTablesTest, RecordsKeepFileOrder) {
    WriteTable("LevelConfig.bytes", 3, [](auto& w) {
        // The ids are out of numeric order on purpose, so a table that sorted them would fail
        // below.
        for (int id : {7, 3, 5}) {
            w.WriteInt(id);
            w.WriteString("Level/L" + std::to_string(id));
        }
    });
    WriteTable("LevelGroupConfig.bytes", 2, [](auto& w) {
        w.WriteInt(1);
        w.WriteInt(0);  // no levels: the next record follows at once
        w.WriteInt(2);
        w.WriteInt(2);
        w.WriteInt(7);
        w.WriteInt(5);
    });
    const LevelConfig* levels = ConfigManager::Get<LevelConfig>();
    EXPECT_EQ(levels->Keys(), (std::vector<std::int32_t>{7, 3, 5}));
    auto values = levels->Values();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0]->resname, "Level/L7");
    EXPECT_EQ(values[2]->id, 5);
    // The index is an id, not a position: 3 finds the record written second.
    EXPECT_EQ((*levels)[3]->resname, "Level/L3");
    const LevelGroupConfig* groups = ConfigManager::Get<LevelGroupConfig>();
    ASSERT_EQ(groups->Count(), 2);
    EXPECT_TRUE(groups->Item(1)->levels.empty());
    EXPECT_EQ(groups->Item(2)->levels, (std::vector<std::int32_t>{7, 5}));
}

TEST_F(ConfigTablesTest, RegistryIsBuiltOnceAndShared) {
    WritePairs("PlaneSkinConfig.bytes", {{1, 1}});
    const PlaneSkinConfig* first = ConfigManager::Get<PlaneSkinConfig>();
    WritePairs("PlaneSkinConfig.bytes", {{1, 1}, {2, 11}});
    EXPECT_EQ(ConfigManager::Get<PlaneSkinConfig>(), first);
    EXPECT_EQ(first->Count(), 1);                             // not read again
    EXPECT_EQ(ConfigManager::Get<ConfigManager>(), nullptr);  // not a table
}

TEST_F(ConfigTablesTest, BrokenFilesFailTheBuildUntilMended) {
    struct Case {
        const char* name;
        std::function<void(ConfigTablesTest&)> write;
    };
    const Case cases[] = {
        {"repeated id",
         [](ConfigTablesTest& t) {
             t.WritePairs("LotteryBulletConfig.bytes", {{1, 21}, {2, 22}, {1, 23}});
         }},
        {"fewer records than the count",
         [](ConfigTablesTest& t) {
             // The count promises two records but one is written, so the read of the second runs
             // out of data.
             t.WriteTable("AchievementConfig.bytes", 2, [](auto& w) { Mission(w, 1, 1, 1, 100, 1); });
         }},
    };
    for (const Case& c : cases) {
        // Drops the registry that the case before built at its end; with it still there, Get would
        // return it and not throw.
        Launch();
        c.write(*this);
        // The table asked for is not the broken one: a single bad file fails the whole build.
        EXPECT_THROW(ConfigManager::Get<ItemConfig>(), Engine::Error) << c.name;
        EXPECT_THROW(ConfigManager::Get<ItemConfig>(), Engine::Error) << c.name;  // tried again, fails again
        // Both files are replaced, whichever one the case broke. The folder outlives Launch, so a
        // broken file left here would spoil the next case as well.
        WriteTable("LotteryBulletConfig.bytes", 0, nullptr);
        WriteTable("AchievementConfig.bytes", 0, nullptr);
        EXPECT_NE(ConfigManager::Get<ItemConfig>(), nullptr) << c.name;
    }
}

}  // namespace

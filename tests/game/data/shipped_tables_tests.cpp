// The game's own tables, as the build compiles them into the built-in resources.

#include <map>
#include <set>

#include <engine/resources.h>

#include "data_fixture.h"
#include "table_compiler.h"

using namespace ScriptProject::Config;

namespace {

class ShippedTables : public ::testing::Test {
protected:
    // A launch of its own: the registered statics at their start, and a world that owns
    // the table registry and goes with the test.
    TestSupport::FreshStatics mStatics;
    // Members are built in the order declared and destroyed in reverse, so the world is made after
    // the statics start over and is gone before they are.
    TestSupport::FreshWorld mWorld;
    TestSupport::LogCapture mLog;
};

// Gathers the ids of one kind of item. The rows hold the kind as a plain number, hence the cast
// before comparing.
std::set<std::int32_t> ItemsOfType(ItemDefine type) {
    std::set<std::int32_t> ids;
    for (const auto* item : ConfigManager::Get<ItemConfig>()->Values()) {
        if (item->type == static_cast<std::int32_t>(type)) {
            ids.insert(item->id);
        }
    }
    return ids;
}

// Works for any table whose rows have an itemid. A set drops repeats, so comparing the results
// shows which items are listed, not how often.
template <class T>
std::set<std::int32_t> ItemIdsOf() {
    std::set<std::int32_t> ids;
    for (const auto* row : ConfigManager::Get<T>()->Values()) {
        ids.insert(row->itemid);
    }
    return ids;
}

TEST_F(ShippedTables, HoldTheGamesContent) {
    // Lower bounds, so that added levels and groups do not break the test.
    EXPECT_GE(ConfigManager::Get<LevelConfig>()->Count(), 30);
    EXPECT_GE(ConfigManager::Get<LevelGroupConfig>()->Count(), 25);
    for (const auto* group : ConfigManager::Get<LevelGroupConfig>()->Values()) {
        for (std::int32_t level : group->levels) {
            // A group may only name levels that have a row; the message gives the id of the group
            // that does not.
            EXPECT_NE(ConfigManager::Get<LevelConfig>()->Item(level), nullptr) << group->id;
        }
    }
    auto planes = ItemsOfType(ItemDefine::plane);
    auto bullets = ItemsOfType(ItemDefine::bullet);
    EXPECT_GE(planes.size(), 6u);
    EXPECT_GE(bullets.size(), 6u);
    EXPECT_TRUE(planes.contains(1));
    EXPECT_TRUE(bullets.contains(2));
    EXPECT_FALSE(ItemsOfType(ItemDefine::gold).empty());

    // Equality checks both directions: every plane has a skin row, and no skin row points at
    // anything but a plane. The same goes for bullets.
    EXPECT_EQ(ItemIdsOf<PlaneSkinConfig>(), planes);
    EXPECT_EQ(ItemIdsOf<BulletSkinConfig>(), bullets);
    // Items 1 and 2 are the starters a new player already owns, so the lottery tables must list
    // all the other planes and bullets and not these two.
    planes.erase(1);
    bullets.erase(2);
    EXPECT_EQ(ItemIdsOf<LotteryPlaneConfig>(), planes);
    EXPECT_EQ(ItemIdsOf<LotteryBulletConfig>(), bullets);
    // A missing table is logged and loads as empty, so a silent log shows that every file was
    // found.
    EXPECT_TRUE(mLog.Texts().empty());
}

TEST_F(ShippedTables, MissionsRiseAndRewardGoldPlanesAndBullets) {
    auto missions = ConfigManager::Get<AchievementConfig>()->Values();
    ASSERT_GE(missions.size(), 30u);
    std::set<std::int32_t> rewardKinds;
    for (std::size_t i = 0; i < missions.size(); ++i) {
        // Claiming adds 1 to nowAchievement, so with ids 1, 2, 4 a player would arrive at 3 and
        // find no row.
        EXPECT_EQ(missions[i]->id, static_cast<std::int32_t>(i + 1));  // worked through from 1 by ones
        EXPECT_EQ(missions[i]->type, static_cast<std::int32_t>(AchievementValueType::stackLevel));
        if (i > 0) {
            EXPECT_GT(missions[i]->value, missions[i - 1]->value);
        }
        const ItemConfigData* reward = ConfigManager::Get<ItemConfig>()->Item(missions[i]->itemid);
        // ASSERT and not EXPECT, as the next line reads through the pointer.
        ASSERT_NE(reward, nullptr);
        rewardKinds.insert(reward->type);
    }
    // Plane, bullet and gold: each kind must be a reward at least once, and a reward of type 0
    // would fail.
    EXPECT_EQ(rewardKinds, (std::set<std::int32_t>{1, 2, 3}));
}

TEST_F(ShippedTables, SourcesCompileToTheShippedFiles) {
    auto result = TableCompiler::Compile(SKYBLAST_TABLE_SOURCES);
    // The message is built only when the check fails, so errors[0] is not read from an empty list.
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].ToString();
    // Compared byte for byte, so a source edited without compiling the shipped files again fails
    // here under its table's name.
    for (const auto& [name, bytes] : result.files) {
        std::string path = Engine::Paths::ResourcesPath() + "/Data/ConfigData/" + name + ".bytes";
        EXPECT_TRUE(Engine::Files::ReadAllBytes(path) == bytes) << name;
    }
}

}  // namespace

namespace {

// The shipped settings resource spells out every tuning default, one key=value a line.
TEST(ShippedSettings, WriteOutEveryDefault) {
    auto text = Engine::Resources::LoadText("Data/Setting/Setting");
    ASSERT_TRUE(text.has_value());
    std::map<std::string, std::string> settings;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        std::string line = text->substr(start, end == std::string::npos ? std::string::npos : end - start);
        ASSERT_FALSE(line.empty()) << "an empty line ends the settings early";
        // Only the first equals sign splits the line; any later one stays in the value.
        std::size_t equals = line.find('=');
        ASSERT_NE(equals, std::string::npos) << line;
        settings[line.substr(0, equals)] = line.substr(equals + 1);
        // A last line without a newline ends the loop by moving start to the end of the text.
        start = end == std::string::npos ? text->size() : end + 1;
    }
    const std::map<std::string, std::string> defaults = {
        {"HitVibrateTime", "14"},  {"NewPlayerLevel", "19"},  {"ADMaxTime", "90"},           {"VideoMaxTime", "15"},
        {"maxVideoRevCount", "1"}, {"maxGoldRevCount", "1"},  {"minRevGold", "300"},         {"minStackLevel", "5"},
        {"minCurLevel", "1"},      {"minGetSkinGold", "300"}, {"relifeInvincibleTime", "1"},
    };
    // Whole maps are compared as text: a missing key, an extra key or 14 written as 14.0 all fail.
    EXPECT_EQ(settings, defaults);
}

}  // namespace

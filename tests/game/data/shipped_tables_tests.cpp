// The game's own tables, as the build compiles them into the built-in resources.

#include <set>

#include "data_fixture.h"
#include "table_compiler.h"

using namespace ScriptProject::Config;

namespace {

class ShippedTables : public ::testing::Test {
protected:
    void SetUp() override {
        Corvantis::GameCore::ResetForTests();
        ConfigManager::ResetForTests();
    }
    void TearDown() override { ConfigManager::ResetForTests(); }
    TestSupport::LogCapture mLog;
};

std::set<std::int32_t> ItemsOfType(ItemDefine type) {
    std::set<std::int32_t> ids;
    for (const auto* item : ConfigManager::Get<ItemConfig>()->Values()) {
        if (item->type == static_cast<std::int32_t>(type)) {
            ids.insert(item->id);
        }
    }
    return ids;
}

template <class T>
std::set<std::int32_t> ItemIdsOf() {
    std::set<std::int32_t> ids;
    for (const auto* row : ConfigManager::Get<T>()->Values()) {
        ids.insert(row->itemid);
    }
    return ids;
}

TEST_F(ShippedTables, HoldTheGamesContent) {
    EXPECT_GE(ConfigManager::Get<LevelConfig>()->Count(), 30);
    EXPECT_GE(ConfigManager::Get<LevelGroupConfig>()->Count(), 25);
    for (const auto* group : ConfigManager::Get<LevelGroupConfig>()->Values()) {
        for (std::int32_t level : group->levels) {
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

    EXPECT_EQ(ItemIdsOf<PlaneSkinConfig>(), planes);
    EXPECT_EQ(ItemIdsOf<BulletSkinConfig>(), bullets);
    planes.erase(1);
    bullets.erase(2);
    EXPECT_EQ(ItemIdsOf<LotteryPlaneConfig>(), planes);
    EXPECT_EQ(ItemIdsOf<LotteryBulletConfig>(), bullets);
    EXPECT_TRUE(mLog.Texts().empty());
}

TEST_F(ShippedTables, MissionsRiseAndRewardGoldPlanesAndBullets) {
    auto missions = ConfigManager::Get<AchievementConfig>()->Values();
    ASSERT_GE(missions.size(), 30u);
    std::set<std::int32_t> rewardKinds;
    for (std::size_t i = 0; i < missions.size(); ++i) {
        EXPECT_EQ(missions[i]->id, static_cast<std::int32_t>(i + 1));  // worked through from 1 by ones
        EXPECT_EQ(missions[i]->type, static_cast<std::int32_t>(AchievementValueType::stackLevel));
        if (i > 0) {
            EXPECT_GT(missions[i]->value, missions[i - 1]->value);
        }
        const ItemConfigData* reward = ConfigManager::Get<ItemConfig>()->Item(missions[i]->itemid);
        ASSERT_NE(reward, nullptr);
        rewardKinds.insert(reward->type);
    }
    EXPECT_EQ(rewardKinds, (std::set<std::int32_t>{1, 2, 3}));
}

TEST_F(ShippedTables, SourcesCompileToTheShippedFiles) {
    auto result = TableCompiler::Compile(SKYBLAST_TABLE_SOURCES);
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].ToString();
    for (const auto& [name, bytes] : result.files) {
        std::string path = Engine::Paths::ResourcesPath() + "/Data/ConfigData/" + name + ".bytes";
        EXPECT_TRUE(Engine::Files::ReadAllBytes(path) == bytes) << name;
    }
}

}  // namespace

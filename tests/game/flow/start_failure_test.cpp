// A controller whose start-up fails on bad data: it throws, and leaves no frame callback,
// game root or shared pointer behind for the next frame to reach.

#include <filesystem>

#include <engine/files.h>

#include "flow_fixture.h"

namespace {

struct BadData {
    const char* name;
    const char* file;  // under the save folder
    std::vector<std::uint8_t> bytes;
};

class StartFailureTest : public ::testing::TestWithParam<BadData> {
protected:
    void SetUp() override {
        engine = std::make_unique<TestSupport::HeadlessEngine>();
        Engine::RegisterPresentationComponents(engine->Registry());
        Engine::Paths::SetPersistentDataPath(save.Path());
    }
    void TearDown() override { engine.reset(); }

    TestSupport::FreshStatics statics;
    TestSupport::TempDir save;
    TestSupport::LogCapture log;
    std::unique_ptr<TestSupport::HeadlessEngine> engine;
};

TEST_P(StartFailureTest, LeavesNothingRegistered) {
    const BadData& bad = GetParam();
    std::string path = save.File(bad.file);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    Engine::Files::WriteAllBytes(path, bad.bytes);
    int before = Corvantis::GameUpdateManager::Instance().UpdateList.Count();

    EXPECT_ANY_THROW(SceneMain main(engine->World()));

    EXPECT_EQ(Corvantis::GameUpdateManager::Instance().UpdateList.Count(), before);
    EXPECT_EQ(SceneMain::Main(), nullptr);
    EXPECT_EQ(SceneMain::GameRoot(), nullptr);
    EXPECT_EQ(SceneMain::curLevel(), nullptr);
    EXPECT_EQ(GameContext::Host(), nullptr);
    EXPECT_EQ(GameContext::Session().player, nullptr);
    engine->Step(3);  // nothing left to call into the freed controller
}

INSTANTIATE_TEST_SUITE_P(
    BadTables, StartFailureTest,
    ::testing::Values(BadData{"EmptyLevelTable", "Data/ConfigData/LevelConfig.bytes", {}},
                      BadData{"TruncatedLevelTable", "Data/ConfigData/LevelConfig.bytes", {3, 0, 0, 0, 1}},
                      BadData{"EmptyLevelGroupTable", "Data/ConfigData/LevelGroupConfig.bytes", {}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace

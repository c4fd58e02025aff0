// The whole start-up with the real game controller: consent, the home screen, and a video
// revive that is granted only for a video watched to its end.

#include <corvantis/core/DLog.h>
#include <corvantis/core/GameCore.h>
#include <corvantis/core/LogToFile.h>
#include <corvantis/io/DataBase.h>
#include <engine/display.h>
#include <engine/input.h>
#include <engine/paths.h>
#include <engine/resources.h>
#include <engine/statics.h>
#include <engine/ui.h>
#include <platform/ads.h>
#include <platform/analytics.h>
#include <platform/consent.h>

#include <gtest/gtest.h>

#include "game/boot/AppSetting.h"
#include "game/boot/StartApp.h"
#include "game/data/ConfigManager.h"
#include "game/data/PlayerInfo.h"
#include "game/flow/SceneMain.h"
#include "game/screens/ScreenComponents.h"
#include "game/services/SDKTool.h"
#include "game/services/TesselAdmobManager.h"
#include "game/ui/SpriteArray.h"
#include "game/ui/UIManager.h"

#include "fresh_statics.h"
#include "test_support.h"

namespace {

class BootToGameTest : public ::testing::Test {
protected:
    BootToGameTest() {
        Engine::Paths::SetPersistentDataPath(save.Path());
        engine = std::make_unique<TestSupport::HeadlessEngine>();
        // Everything the shipped templates name, screens included, as the game registers it.
        Engine::RegisterPresentationComponents(engine->Registry());
        RegisterUIComponents(engine->Registry());
        RegisterScreenComponents(engine->Registry());
        Platform::Ads::SimulatorSettings ads;
        ads.loadDelaySeconds = 0.5;
        ads.videoSeconds = 2;
        Platform::Ads::Simulator::Configure(ads);
        InstallGameController();
    }
    ~BootToGameTest() override {
        if (StartApp* live = app.Get()) {
            live->mScriptMain.reset();  // the controller goes before the scene it built
        }
        engine.reset();
    }
    void Boot() {
        app = Engine::Ref<StartApp>(StartApp::Boot());
        engine->Step(10);
        ASSERT_NE(SceneMain::Main(), nullptr);
    }

    TestSupport::TempDir save;
    TestSupport::LogCapture log;
    std::unique_ptr<TestSupport::HeadlessEngine> engine;
    Engine::Ref<StartApp> app;
};

TEST_F(BootToGameTest, ConsentBootsToTheHomeScreenWithTheVersionChecked) {
    Boot();
    EXPECT_TRUE(app->isInit);
    EXPECT_TRUE(SceneMain::Main()->IsPause);
    EXPECT_NE(SceneMain::curLevel(), nullptr);
    EXPECT_TRUE(UIManager::IsShow("UIMain"));
    auto table = Corvantis::Data::DataBase::Data().Get(StartApp::gameTable);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->TryGetAttribute<std::int32_t>("DataVersion"), 1);
    ASSERT_NE(TesselAdmobManager::Instance(), nullptr);
}

TEST_F(BootToGameTest, AVideoReviveComesOnlyAfterTheVideoIsWatched) {
    Boot();
    AppSetting::VideoMaxTime = 0;  // offer the video at once
    engine->Step(60);              // the first video loads
    SceneMain::StartLevel();
    engine->Step(5);
    SceneMain::PlayerDead();
    engine->Step(2);
    ASSERT_TRUE(SceneMain::Main()->isDead);
    ASSERT_TRUE(SceneMain::IsVideoReady());

    // Skipped before its end: no revive, and the player is still dead.
    ASSERT_TRUE(SceneMain::ShowVideo());
    engine->Step(30);
    Platform::Ads::Simulator::CloseShowing();
    engine->Step(5);
    EXPECT_TRUE(SceneMain::Main()->isDead);

    // Watched to the end: revived at the next logic update.
    engine->Step(60);  // the next video loads
    ASSERT_TRUE(SceneMain::IsVideoReady());
    ASSERT_TRUE(SceneMain::ShowVideo());
    engine->Step(60);
    EXPECT_TRUE(SceneMain::Main()->isDead);  // still playing
    engine->Step(70);
    EXPECT_FALSE(SceneMain::Main()->isDead);
    EXPECT_EQ(PlayerInfo::curFreeRev, 1);
}

}  // namespace

// Advert pacing through the real start-up and ad manager: interstitials wait for the
// profile's fifth completed level and 90 s, rewarded videos for 15 s; banner events
// change nothing.

#include <corvantis/core/DLog.h>
#include <corvantis/core/GameCore.h>
#include <corvantis/core/LogToFile.h>
#include <corvantis/io/DataBase.h>
#include <engine/display.h>
#include <engine/input.h>
#include <engine/paths.h>
#include <engine/resources.h>
#include <engine/statics.h>
#include <engine/time.h>
#include <engine/ui.h>
#include <platform/ads.h>
#include <platform/analytics.h>
#include <platform/consent.h>
#include <platform/reporting.h>

#include <gtest/gtest.h>

#include "game/boot/AppSetting.h"
#include "game/boot/StartApp.h"
#include "game/data/ConfigManager.h"
#include "game/data/PlayerInfo.h"
#include "game/flow/GamePause.h"
#include "game/flow/SceneMain.h"
#include "game/services/SDKTool.h"
#include "game/services/TesselAdmobManager.h"

#include "fresh_statics.h"
#include "test_support.h"

namespace {

class AdPacingTest : public ::testing::Test {
protected:
    AdPacingTest() {
        Engine::Paths::SetPersistentDataPath(save.Path());
        engine = std::make_unique<TestSupport::HeadlessEngine>();
        Engine::RegisterPresentationComponents(engine->Registry());
        Platform::Ads::SimulatorSettings ads;
        ads.loadDelaySeconds = 0.5;
        ads.videoSeconds = 2;
        Platform::Ads::Simulator::Configure(ads);
        InstallGameController();
        app = Engine::Ref<StartApp>(StartApp::Boot());
        engine->Step(10);
    }
    ~AdPacingTest() override {
        if (StartApp* live = app.Get()) {
            live->mScriptMain.reset();
        }
        engine.reset();
    }

    TestSupport::FreshStatics statics;
    TestSupport::TempDir save;
    TestSupport::LogCapture log;
    std::unique_ptr<TestSupport::HeadlessEngine> engine;
    Engine::Ref<StartApp> app;
};

TEST_F(AdPacingTest, ARewardedVideoWaitsFifteenSecondsAfterStartUp) {
    ASSERT_NE(SceneMain::Main(), nullptr);
    engine->Step(600);  // 10 s: the video has loaded
    EXPECT_TRUE(SDKTool::IsRewardedVideoReady());
    EXPECT_FALSE(SceneMain::IsVideoReady());
    EXPECT_FALSE(SceneMain::ShowVideo());
    engine->Step(360);  // 16 s
    EXPECT_TRUE(SceneMain::IsVideoReady());
}

TEST_F(AdPacingTest, InterstitialsNeedFiveCompletedLevelsAndNinetySeconds) {
    engine->Step(60 * 80);
    ASSERT_TRUE(SDKTool::IsInterstitialReady());
    PlayerInfo::winCount = 5;
    EXPECT_FALSE(SceneMain::IsAdReady());  // 80 s after start-up: not yet
    engine->Step(60 * 12);
    for (int wins : {0, 1, 4}) {
        PlayerInfo::winCount = wins;
        EXPECT_FALSE(SceneMain::IsAdReady()) << wins;  // never before a fifth completed level
    }
    PlayerInfo::winCount = 5;
    EXPECT_TRUE(SceneMain::IsAdReady());
    EXPECT_TRUE(SceneMain::ShowAD());
    engine->Step(60 * 85);
    EXPECT_FALSE(SceneMain::IsAdReady());  // 90 s from this one
    engine->Step(60 * 6);
    EXPECT_TRUE(SceneMain::IsAdReady());
}

float LevelProgress() {
    LevelRoot* level = SceneMain::curLevel();
    LevelGroup* group = level ? level->lifeLevel.Get() : nullptr;
    return group ? group->levelProgress() : -1;
}

// A full-screen ad takes the screen: the level stands still under it and goes on from
// where it was once the ad closes.
TEST_F(AdPacingTest, GameTimeStopsUnderAFullScreenAdAndResumesAfterIt) {
    engine->Step(60 * 95);
    PlayerInfo::winCount = 5;
    SceneMain::StartLevel();
    engine->Step(30);
    const float before = LevelProgress();
    ASSERT_GT(before, 0);
    ASSERT_TRUE(SceneMain::ShowAD());
    engine->Step(2);  // the opening reaches the game through the main-thread queue
    ASSERT_TRUE(GamePause::IsHeld(PauseReason::FullScreenAd));
    const float covered = LevelProgress();
    const double gameTime = Engine::Time::GameTime();
    engine->Step(120);  // 2 s of the 3 s interstitial
    EXPECT_EQ(LevelProgress(), covered);
    EXPECT_EQ(Engine::Time::GameTime(), gameTime);
    EXPECT_FALSE(SceneMain::Main()->isDead);
    engine->Step(90);  // the interstitial has closed
    EXPECT_FALSE(GamePause::IsPaused());
    EXPECT_EQ(Engine::Time::TimeScale(), 1.0f);
    engine->Step(30);
    EXPECT_GT(LevelProgress(), covered);
}

// An ad whose close event never comes: once its own time and a short grace have passed,
// the game goes on and says so in the log; before that, the pause panel's resume works.
TEST_F(AdPacingTest, AnAdWhoseCloseNeverComesResumesAfterItsTime) {
    TesselAdmobManager* ads = TesselAdmobManager::Instance();
    ASSERT_NE(ads, nullptr);
    struct Case {
        const char* what;
        AdEvent* opening;
        double seconds;  // the ad's own time in the simulator's settings
    } cases[] = {{"interstitial", &ads->TesselAdmobInterstitialOnAdOpening, 3.0},
                 {"video", &ads->TesselAdmobRewardVideoOnAdOpening, 2.0}};
    for (const Case& c : cases) {
        SceneMain::StartLevel();
        log.Clear();
        c.opening->Emit(*ads, AdEventArgs{});  // opened; the close is lost
        ASSERT_TRUE(GamePause::IsHeld(PauseReason::FullScreenAd)) << c.what;
        engine->Step(static_cast<int>(60 * c.seconds));
        EXPECT_TRUE(GamePause::IsPaused()) << c.what;  // still within its time and the grace
        engine->Step(60 * 3);
        EXPECT_FALSE(GamePause::IsPaused()) << c.what;
        EXPECT_EQ(Engine::Time::TimeScale(), 1.0f);
        bool logged = false;
        for (const auto& e : log.Entries()) {
            logged |= e.text.find("did not close within") != std::string::npos;
        }
        EXPECT_TRUE(logged) << c.what;
    }
    // The panel opened over a stuck ad: its resume resumes at once.
    ads->TesselAdmobInterstitialOnAdOpening.Emit(*ads, AdEventArgs{});
    GamePause::Hold(PauseReason::Panel, true);
    GamePause::ClosePanel();
    EXPECT_FALSE(GamePause::IsPaused());
}

TEST_F(AdPacingTest, BannerEventsChangeNothingInTheGame) {
    TesselAdmobManager* ads = TesselAdmobManager::Instance();
    ASSERT_NE(ads, nullptr);
    bool paused = SceneMain::Main()->IsPause;
    AdEventArgs args;
    ads->TesselAdmobBannerOnAdLoaded.Emit(*ads, args);
    ads->TesselAdmobBannerOnAdClosed.Emit(*ads, args);
    EXPECT_EQ(SceneMain::Main()->IsPause, paused);
    EXPECT_FALSE(SceneMain::Main()->isWaitRelife);
}

}  // namespace

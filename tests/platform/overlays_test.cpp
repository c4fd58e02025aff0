// The window's consent dialog and ad overlay, driven through their real buttons.

#include <cstdlib>

#include <engine/files.h>
#include <engine/game_object.h>
#include <engine/paths.h>
#include <engine/render.h>
#include <engine/scene.h>
#include <engine/statics.h>
#include <engine/ui.h>
#include <platform/ads.h>
#include <platform/consent.h>
#include <platform/overlays.h>

#include <gtest/gtest.h>

#include "fresh_statics.h"
#include "test_support.h"

namespace {

using namespace Platform;

// Gives nullptr both when no object has this path and when the object has no Button, so the tests
// assert on the result before they click.
Engine::Button* FindButton(const char* path) {
    Engine::GameObject* object = Engine::FindGameObject(path);
    return object ? object->GetComponent<Engine::Button>() : nullptr;
}

class OverlaysTest : public ::testing::Test {
protected:
    // Runs once all members are built, so the folder and the engine's registry are ready for use.
    // Members are destroyed in reverse order: the engine goes first and the fresh statics last.
    OverlaysTest() {
        Engine::Paths::SetPersistentDataPath(dir.Path());
        Engine::RegisterPresentationComponents(engine.Registry());
        InstallWindowOverlays();
    }
    // SKYBLAST_OVERLAY_SHOTS=folder keeps a picture of each overlay for a look.
    void Shot(const char* name) {
        if (const char* folder = std::getenv("SKYBLAST_OVERLAY_SHOTS")) {
            Engine::Render::SaveScreenshot(std::string(folder) + "/" + name + ".png");
        }
    }
    TestSupport::FreshStatics statics;
    TestSupport::TempDir dir;
    TestSupport::LogCapture log;
    TestSupport::HeadlessEngine engine;
};

TEST_F(OverlaysTest, ConsentDialogAnswersWithTheButtonPressed) {
    std::vector<bool> answers;
    TesselGDPRUtils::Initialize();
    TesselGDPRUtils::onGDPRAgreeEvent().Subscribe([&](bool agreed) { answers.push_back(agreed); });
    TesselGDPRUtils::Instance()->showGDPRDialog(TesselGDPRUtils::kObjectName);
    engine.Step(2);
    Shot("consent");
    // The dialog has been up for two frames with no button pressed, so an answer here would not
    // have come from the player.
    EXPECT_TRUE(answers.empty());
    Engine::Button* refuse = FindButton("ConsentDialog/Refuse");
    ASSERT_NE(refuse, nullptr);
    refuse->Click();
    engine.Step(2);
    EXPECT_EQ(answers, (std::vector<bool>{false}));
    EXPECT_EQ(Engine::FindGameObject("ConsentDialog"), nullptr);
}

TEST_F(OverlaysTest, AdOverlayFollowsTheShownAdAndItsCloseButtonEndsItEarly) {
    Ads::SimulatorSettings settings;
    // Ten frames outlast the 0.1 second load. The video's 5 seconds are far longer than the frames
    // stepped below, so only the click can end it.
    settings.loadDelaySeconds = 0.1;
    settings.videoSeconds = 5;
    Ads::Simulator::Configure(settings);
    Ads::RewardBasedVideoAd& video = Ads::RewardBasedVideoAd::Instance();
    std::vector<std::string> events;
    auto rewarded = video.OnAdRewarded.Subscribe([&](const Ads::Reward&) { events.push_back("rewarded"); });
    auto closed = video.OnAdClosed.Subscribe([&] { events.push_back("closed"); });
    video.LoadAd({}, "unit");
    engine.Step(10);
    ASSERT_TRUE(video.IsLoaded());
    video.Show();
    engine.Step(30);
    Shot("video");
    Engine::Button* skip = FindButton("AdOverlay/Close");
    ASSERT_NE(skip, nullptr);
    skip->Click();
    engine.Step(2);
    // Closing early raises "closed" alone; a "rewarded" before or after it would break the exact
    // comparison.
    EXPECT_EQ(events, (std::vector<std::string>{"closed"}));
    EXPECT_EQ(Engine::FindGameObject("AdOverlay"), nullptr);
    // The video is a shared object that outlives this test, while both handlers refer to the local
    // `events`. They have to be taken off before that vector goes.
    video.OnAdRewarded.Unsubscribe(rewarded);
    video.OnAdClosed.Unsubscribe(closed);
}

}  // namespace

namespace {

TEST_F(OverlaysTest, AShownBannerIsDrawnAtItsEdgeAndATapOpensIt) {
    Ads::SimulatorSettings settings;
    settings.loadDelaySeconds = 0.1;
    Ads::Simulator::Configure(settings);
    Ads::BannerView banner("unit", Ads::AdSize::Banner, 1);
    std::vector<std::string> events;
    banner.OnAdOpening.Subscribe([&] { events.push_back("opening"); });
    banner.OnAdLeavingApplication.Subscribe([&] { events.push_back("leaving"); });
    banner.LoadAd({});
    engine.Step(10);
    EXPECT_EQ(Engine::FindGameObject("BannerAd"), nullptr);  // loaded, not shown
    banner.Show();
    engine.Step(2);
    Shot("banner");
    Engine::Button* strip = FindButton("BannerAd/Strip");
    ASSERT_NE(strip, nullptr);
    // The position is read as a height measured from the bottom, so a small y puts the strip at
    // the lower edge.
    EXPECT_LT(strip->GetTransform().GetPosition().y, 100);  // bottom edge
    strip->Click();
    engine.Step(2);
    // One tap raises both events, and in this order.
    EXPECT_EQ(events, (std::vector<std::string>{"opening", "leaving"}));
    // Hiding takes the banner's object out of the scene again within two frames, as the look-up
    // below confirms.
    banner.Hide();
    engine.Step(2);
    EXPECT_EQ(Engine::FindGameObject("BannerAd"), nullptr);
}

}  // namespace

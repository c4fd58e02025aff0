// The home screen, the in-game display and the top bar with its settings, driven through
// their buttons on the real game.

#include <corvantis/assets/PlayAudioManager.h>

#include "game/screens/UIIngame.h"
#include "screens_fixture.h"

namespace {

TEST_F(ScreensFixture, HomeShowsBestScoreAndMissionProgress) {
    // Mission 4 of the shipped table counts 5 completed levels; progress past the target
    // reads as the target.
    struct Case {
        int maxSor, winCount;
        const char* best;
        const char* progress;
        float fill;
    } cases[] = {{999, 3, "999", "<color=#ff9b6bff>3</color>/5", 0.6f},
                 {1500, 5, "1.5K", "5/5", 1.0f},
                 {0, 7, "0", "5/5", 1.0f}};
    for (const Case& c : cases) {
        PlayerInfo::maxSor = c.maxSor;
        PlayerInfo::winCount = c.winCount;
        PlayerInfo::nowAchievement = 4;
        ShowAgain("UIMain");
        EXPECT_EQ(TextOf("UIMain", "bestscore/score"), c.best);
        EXPECT_EQ(TextOf("UIMain", "mission/partnum"), c.progress);
        EXPECT_FLOAT_EQ(FillOf("UIMain", "mission/missionjindu"), c.fill);
        EXPECT_EQ(TextOf("UIMain", "mission/desc"), "Complete 5 levels");
        EXPECT_EQ(TextOf("UIMain", "mission/reward"), "REWARD +400 Gold");  // 40 pouches of 10
        EXPECT_TRUE(UIManager::IsShow("UIInfo"));
    }
    // Past the last mission the display goes away.
    PlayerInfo::nowAchievement = 10000;
    ShowAgain("UIMain");
    EXPECT_FALSE(ActiveOf("UIMain", "mission"));
}

TEST_F(ScreensFixture, StartReactsToThePressAndSwapsHomeForTheInGameDisplay) {
    ASSERT_TRUE(main->IsPause);
    EXPECT_EQ(UIManager::Instance()->Stack(), (std::vector<std::string>{"UIInfo", "UIMain"}));
    PressDown("UIMain", "btnstart");  // the finger may be lifted anywhere afterwards
    EXPECT_FALSE(main->IsPause);
    EXPECT_EQ(SceneMain::counters.levelsStarted, 1);
    EXPECT_FALSE(UIManager::IsShow("UIMain"));
    EXPECT_FALSE(UIManager::IsShow("UIInfo"));
    EXPECT_TRUE(UIManager::IsShow("UIIngame"));
    Step(30);
    EXPECT_EQ(SceneMain::player()->playerctl->State, NodeState::normal);
}

TEST_F(ScreensFixture, InGameDisplayRefreshesScoreGoldAndLevelProgress) {
    PlayerInfo::gold = 1200;
    StartAndHold();
    EXPECT_EQ(TextOf("UIIngame", "levelschedule/thislevelnum"), "1");
    EXPECT_EQ(TextOf("UIIngame", "levelschedule/nextlevelnum"), "2");
    EXPECT_EQ(TextOf("UIIngame", "score"), "0");
    EXPECT_EQ(TextOf("UIIngame", "gold/goldnum"), "1K");  // "f0" when shown
    Refresh();
    EXPECT_EQ(TextOf("UIIngame", "gold/goldnum"), "1K");  // unchanged gold keeps its form
    auto* screen = Shown<UIIngame>("UIIngame");
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->gold->IsPlaying());

    PlayerInfo::curSor = 2500;
    PlayerInfo::gold = 1300;
    Refresh();
    EXPECT_EQ(TextOf("UIIngame", "score"), "2.5K");
    EXPECT_EQ(TextOf("UIIngame", "gold/goldnum"), "1.3K");  // "f1" from the first change on
    EXPECT_TRUE(screen->scoreAni->IsPlaying());
    EXPECT_TRUE(screen->gold->IsPlaying());
    EXPECT_FLOAT_EQ(FillOf("UIIngame", "levelschedule/levelschedule"),
                    SceneMain::curLevel()->lifeLevel->levelProgress());
}

TEST_F(ScreensFixture, PowerTipsAlternateAndAThirdRestartsTheFirst) {
    StartAndHold();
    auto* screen = Shown<UIIngame>("UIIngame");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->powerTips);
    auto& tips = screen->powerTips->tips;
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[0].poweruptip->GetColor().a, 0.0f);  // invisible until played

    SceneMain::player()->AddAttackPower(4);
    ASSERT_TRUE(SceneMain::onShowPowerAdd);
    SceneMain::onShowPowerAdd(4);
    Engine::Vec3 start = tips[0].obj->GetTransform().GetPosition();
    Step(6);  // 0.1 s: faded in, rising
    EXPECT_NEAR(tips[0].poweruptip->GetColor().a, 1.0f, 0.01f);
    EXPECT_GT(tips[0].obj->GetTransform().GetPosition().y, start.y + 10);
    EXPECT_EQ(TextOf("UIIngame", "ability/power/powernum"),
              std::to_string(SceneMain::player()->FinalPower()));
    EXPECT_TRUE(screen->ability->IsPlaying());

    SceneMain::onShowSpeedAdd(2);
    SceneMain::onShowPowerAdd(9);
    EXPECT_EQ(tips[0].poweruptip->GetText(), "Power +9");
    EXPECT_EQ(tips[1].poweruptip->GetText(), "Speed +2");
    EXPECT_EQ(tips[0].obj->GetTransform().GetPosition(), start);  // restarted from the plane
    EXPECT_EQ(screen->powerTips->index, 1);
    Step(48);  // 0.8 s: both done, risen 200 and faded out
    EXPECT_NEAR(tips[0].obj->GetTransform().GetPosition().y, start.y + 200, 0.01f);
    EXPECT_NEAR(tips[0].poweruptip->GetColor().a, 0.0f, 0.01f);
}

TEST_F(ScreensFixture, SettingsFoldOutAndTheSwitchesReachTheSaveFile) {
    EXPECT_FALSE(ActiveOf("UIInfo", "setgroup"));
    Click("UIInfo", "btnset");
    EXPECT_TRUE(ActiveOf("UIInfo", "setgroup"));

    Click("UIInfo", "setgroup/btnsound");
    EXPECT_FALSE(PlayerInfo::audioOn);
    EXPECT_FLOAT_EQ(Corvantis::PlayAudioManager::Volume(), 0.0f);
    Click("UIInfo", "setgroup/btnshake");
    EXPECT_FALSE(PlayerInfo::vibrateOn);
    ReloadProfile();
    EXPECT_FALSE(PlayerInfo::audioOn);
    EXPECT_FALSE(PlayerInfo::vibrateOn);

    // Shown again, the switches follow the profile without writing it.
    PlayerInfo::audioOn = true;
    ShowAgain("UIInfo");
    EXPECT_TRUE(Child("UIInfo", "setgroup/btnsound")->GetComponent<Engine::Toggle>()->IsOn());
    EXPECT_FLOAT_EQ(Corvantis::PlayAudioManager::Volume(), 1.0f);
    EXPECT_TRUE(ActiveOf("UIInfo", "setgroup"));  // stays folded out as last set
    Click("UIInfo", "btnset");
    EXPECT_FALSE(ActiveOf("UIInfo", "setgroup"));

    PlayerInfo::gold = 2000;
    Refresh();
    EXPECT_EQ(TextOf("UIInfo", "gold/goldnum"), "2.0K");
}

}  // namespace

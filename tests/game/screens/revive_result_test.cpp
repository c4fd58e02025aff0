// The revive screen, the result screen and the reward pop-up, reached through the real
// death and level end of the controller.

#include <algorithm>

#include <corvantis/assets/LoaderManager.h>

#include "game/screens/UIGotInfo.h"
#include "game/screens/UIRevive.h"

#include "screens_fixture.h"

namespace {

class ReviveTest : public ScreensFixture {
protected:
    // Shot down, and the explosion's beat waited out.
    void Die() {
        SceneMain::PauseUpdate(false);
        SceneMain::PlayerDead();
        for (int frame = 0; frame < 60 && !UIManager::IsShow("UIRevive"); ++frame) {
            Step();
        }
        ASSERT_TRUE(UIManager::IsShow("UIRevive"));
    }
    // A revive is applied at the next logic update.
    void Revive() {
        Step();
        ASSERT_TRUE(UIManager::IsShow("UIIngame"));
        SceneMain::PauseUpdate(true);
    }
    static const char* kEnough;
    static const char* kShort;
};
const char* ReviveTest::kEnough = "revive/goldrevive/btngoldreviveenough";
const char* ReviveTest::kShort = "revive/goldrevive/btngoldrevivenoenough";

TEST_F(ReviveTest, DeathShowsPriceAndBonusForTheGoldHeld) {
    struct Case {
        int gold;
        bool enough;
        const char* shortText;
    } cases[] = {{250, false, "<color=#c2410cff>250</color>/300"}, {300, true, "<color=#c2410cff>300</color>/300"}};
    for (const Case& c : cases) {
        PlayerInfo::gold = c.gold;
        StartAndHold();
        PlayerInfo::curSor = 1500;
        Die();
        EXPECT_TRUE(UIManager::IsShow("UIInfo"));
        EXPECT_EQ(ActiveOf("UIRevive", kEnough), c.enough);
        EXPECT_EQ(ActiveOf("UIRevive", kShort), !c.enough);
        EXPECT_EQ(TextOf("UIRevive", "revive/goldrevive/btngoldreviveenough/revivenum"), "300");
        EXPECT_EQ(TextOf("UIRevive", "revive/goldrevive/btngoldrevivenoenough/revivenum"), c.shortText);
        EXPECT_EQ(TextOf("UIRevive", "poweruptext/powerup"), "20%");
        EXPECT_EQ(TextOf("UIRevive", "score"), "1.5K");
        EXPECT_EQ(TextOf("UIRevive", "levelschedule/thislevelnum"), "1");
        EXPECT_FALSE(ActiveOf("UIRevive", "popaffirm"));
        SceneMain::ReloadLevel();
    }
}

// The revives offered take the rows from the top: no gap where the video revive is missing.
TEST_F(ReviveTest, TheOfferedRevivesCloseUp) {
    auto rowY = [](const char* path) { return Child("UIRevive", path)->GetTransform().GetLocalPosition().y; };
    PlayerInfo::gold = 300;
    StartAndHold();
    Die();
    ASSERT_FALSE(ActiveOf("UIRevive", "revive/btnfreerevive"));  // no video has loaded
    EXPECT_EQ(rowY("revive/goldrevive"), 80.0f);                 // the top row
    EXPECT_EQ(rowY("btnrestart"), -150.0f + 80.0f - 180.0f);     // right below it
    SceneMain::ReloadLevel();
    PlayerInfo::curGoldRev = AppSetting::maxGoldRevCount;  // no gold revives left either
    StartAndHold();
    Die();
    EXPECT_FALSE(ActiveOf("UIRevive", kEnough));
    EXPECT_FALSE(ActiveOf("UIRevive", kShort));
    EXPECT_EQ(rowY("btnrestart"), -150.0f + 80.0f);  // no revive offered: restart takes the top row
}

// Only what applies is shown: with no revive offered the bonus goes, one line says why,
// and the panel ends below the restart.
TEST_F(ReviveTest, WithoutARevivePanelSaysWhyAndClosesUp) {
    auto panelBottom = [] {
        Engine::GameObject* panel = Child("UIRevive", "panel");
        return panel->GetTransform().GetLocalPosition().y - panel->GetComponent<Engine::Image>()->size.y / 2;
    };
    auto restartBottom = [] { return Child("UIRevive", "btnrestart")->GetTransform().GetLocalPosition().y - 45; };
    PlayerInfo::gold = 5000;
    StartAndHold();
    Die();
    EXPECT_TRUE(ActiveOf("UIRevive", "poweruptext"));
    EXPECT_FALSE(ActiveOf("UIRevive", "noreviveReason"));  // the gold revive is there: nothing to explain
    float withRevive = panelBottom();
    EXPECT_LT(withRevive, restartBottom());
    EXPECT_GT(withRevive, restartBottom() - 80);

    SceneMain::ReloadLevel();
    PlayerInfo::curGoldRev = AppSetting::maxGoldRevCount;  // used this run, however rich
    StartAndHold();
    Die();
    EXPECT_FALSE(ActiveOf("UIRevive", "poweruptext"));
    ASSERT_TRUE(ActiveOf("UIRevive", "noreviveReason"));
    EXPECT_EQ(TextOf("UIRevive", "noreviveReason"), "GOLD REVIVE USED THIS RUN  -  NO VIDEO READY");
    EXPECT_GT(panelBottom(), withRevive);  // closed up
    EXPECT_GT(panelBottom(), restartBottom() - 80);

    SceneMain::ReloadLevel();
    PlayerInfo::curGoldRev = AppSetting::maxGoldRevCount;
    PlayerInfo::curFreeRev = AppSetting::maxVideoRevCount;
    StartAndHold();
    Die();
    EXPECT_EQ(TextOf("UIRevive", "noreviveReason"), "GOLD REVIVE USED THIS RUN  -  VIDEO REVIVE USED");
}

TEST_F(ReviveTest, GoldReviveChargesOnceAndOnlyOncePerRun) {
    PlayerInfo::gold = 300;
    StartAndHold();
    Die();
    Click("UIRevive", kEnough);
    EXPECT_EQ(PlayerInfo::gold, 0);
    EXPECT_EQ(PlayerInfo::curGoldRev, 1);
    EXPECT_FLOAT_EQ(PlayerInfo::curReLifeAttackPart, 0.2f);
    // The screen is still up until the next logic update: a second press charges nothing.
    PlayerInfo::gold = 5000;
    Click("UIRevive", kEnough);
    EXPECT_EQ(PlayerInfo::gold, 5000);
    EXPECT_EQ(PlayerInfo::curGoldRev, 1);
    PlayerInfo::gold = 0;
    EXPECT_EQ(Saved().gold, 0);  // the charge was saved
    PlayerInfo::curGoldRev = 1;
    PlayerInfo::curReLifeAttackPart = 0.2f;
    Revive();
    EXPECT_EQ(SceneMain::Main()->counters.revives, 1);
    EXPECT_FLOAT_EQ(PlayerInfo::curStackAttackPart, 0.2f);

    // The run's gold revive is used: no gold button at the next death, however rich.
    PlayerInfo::gold = 5000;
    Die();
    EXPECT_FALSE(ActiveOf("UIRevive", kEnough));
    EXPECT_FALSE(ActiveOf("UIRevive", kShort));
}

TEST_F(ReviveTest, GoldRevivePressedWhileAVideoReviveIsPendingChargesNothing) {
    PlayerInfo::gold = 300;
    StartAndHold();
    Die();
    ASSERT_TRUE(SceneMain::ReLife(RevType::free));  // the video's reward arrived
    Click("UIRevive", kEnough);
    EXPECT_EQ(PlayerInfo::gold, 300);
    EXPECT_EQ(PlayerInfo::curGoldRev, 0);
    EXPECT_EQ(PlayerInfo::curFreeRev, 1);
}

TEST_F(ReviveTest, AVideoRevivePressedAfterAGoldReviveKeepsTheGoldRevivesBonus) {
    PlayerInfo::gold = 300;
    StartAndHold();
    Die();
    Click("UIRevive", kEnough);
    ASSERT_EQ(PlayerInfo::curGoldRev, 1);
    // The free revive button, pressed before the next logic update applies the revive.
    auto* screen = Shown<UIRevive>("UIRevive");
    ASSERT_NE(screen, nullptr);
    screen->BtnCall("BtnFreeRevive");
    EXPECT_FLOAT_EQ(PlayerInfo::curReLifeAttackPart, 0.2f);
    Revive();
    EXPECT_FLOAT_EQ(PlayerInfo::curStackAttackPart, 0.2f);
}

TEST_F(ReviveTest, BonusShrinksWithEachReviveAndRestartAsksOnceRevived) {
    StartAndHold();
    Die();
    // With restart2Btn 1 in the template, the first restart before any revive is at once.
    Click("UIRevive", "btnrestart");
    EXPECT_EQ(SceneMain::Main()->counters.restarts, 1);
    EXPECT_TRUE(UIManager::IsShow("UIMain"));

    PlayerInfo::gold = 300;
    StartAndHold();
    Die();
    ASSERT_TRUE(SceneMain::ReLife(RevType::free));
    PlayerInfo::curReLifeAttackPart = 0.2f;
    Revive();
    Die();
    Click("UIRevive", kEnough);
    Revive();
    Die();
    EXPECT_EQ(TextOf("UIRevive", "poweruptext/powerup"), "5%");
    Click("UIRevive", "btnrestart");
    EXPECT_EQ(SceneMain::Main()->counters.restarts, 1);
    EXPECT_TRUE(ActiveOf("UIRevive", "popaffirm"));
    EXPECT_EQ(TextOf("UIRevive", "popaffirm/powerupnow/powerupnownum"), "30%");
    Click("UIRevive", "popaffirm/btnpopcancel");
    EXPECT_FALSE(ActiveOf("UIRevive", "popaffirm"));
    Click("UIRevive", "btnrestart");
    Click("UIRevive", "popaffirm/btnpoprestart");
    EXPECT_EQ(SceneMain::Main()->counters.restarts, 2);
    EXPECT_TRUE(UIManager::IsShow("UIMain"));
    EXPECT_EQ(PlayerInfo::curFreeRev + PlayerInfo::curGoldRev, 0);
}

TEST_F(ScreensFixture, LevelEndResultClaimRewardAndContinue) {
    StartAndHold();
    PlayerInfo::curSor = 4200;
    const int goldBefore = PlayerInfo::gold;
    SceneMain::LevelEnd();  // one level completed: mission 1 (1 level, 10 gold items) is claimable
    ASSERT_TRUE(UIManager::IsShow("UIContinue"));
    EXPECT_TRUE(UIManager::IsShow("UIInfo"));
    EXPECT_EQ(TextOf("UIContinue", "score"), "4.2K");
    EXPECT_EQ(TextOf("UIContinue", "levlenum/levelnum"), "1");
    EXPECT_FLOAT_EQ(FillOf("UIContinue", "levelschedule/levelschedule"), 1.0f);
    EXPECT_EQ(TextOf("UIContinue", "mission/partnum"), "1/1");
    EXPECT_EQ(TextOf("UIContinue", "mission/desc"), "Complete 1 level");
    EXPECT_EQ(TextOf("UIContinue", "mission/reward"), "REWARD +100 Gold");
    ASSERT_TRUE(ActiveOf("UIContinue", "btnmissonbox"));

    Click("UIContinue", "btnmissonbox");
    ASSERT_TRUE(ActiveOf("UIContinue", "popopenbox"));
    Click("UIContinue", "popopenbox/box/btnopen");
    EXPECT_FALSE(ActiveOf("UIContinue", "popopenbox"));
    EXPECT_EQ(PlayerInfo::nowAchievement, 2);
    EXPECT_EQ(PlayerInfo::gold, goldBefore + 100);
    ASSERT_TRUE(UIManager::IsShow("UIGotInfo"));
    auto* got = Shown<UIGotInfo>("UIGotInfo");
    ASSERT_NE(got->prizeicon->GetSprite(), nullptr);
    EXPECT_EQ(got->prizeicon->GetSprite()->Name(), "gold");
    EXPECT_EQ(TextOf("UIGotInfo", "prizeamount"), "+100");  // the amount the gold grew by
    EXPECT_EQ(TextOf("UIGotInfo", "prizename"), "Gold");
    // Mission 2 needs two levels: shown in red, no box.
    EXPECT_EQ(TextOf("UIContinue", "mission/partnum"), "<color=#ff9b6bff>1</color>/2");
    EXPECT_FALSE(ActiveOf("UIContinue", "btnmissonbox"));
    Refresh();
    EXPECT_EQ(TextOf("UIInfo", "gold/goldnum"), std::to_string(PlayerInfo::gold));

    Click("UIGotInfo", "btnconfirm");
    EXPECT_FALSE(UIManager::IsShow("UIGotInfo"));
    // The result screen has preloaded the next level's bundle (with the prefabs it needs)
    // and shows the end of that on the continue button.
    Step(6);
    EXPECT_EQ(TextOf("UIContinue", "btncontinue/label"), "CONTINUE");
    auto next = Corvantis::LoaderManager::Instance().Find("level/level2");
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->Loaded());
    EXPECT_EQ(next->PCount(), 1);
    Click("UIContinue", "btncontinue");
    EXPECT_TRUE(UIManager::IsShow("UIIngame"));
    EXPECT_EQ(PlayerInfo::curLevel, 2);
    // The level holds its bundle now; the preload's reference went back with the screen.
    EXPECT_EQ(Corvantis::LoaderManager::Instance().Find("level/level2")->PCount(), 1);
    EXPECT_EQ(TextOf("UIIngame", "levelschedule/thislevelnum"), "2");
}

TEST_F(ScreensFixture, RewardPopUpLogsAnUnknownItemAndKeepsItsIcon) {
    UIManager::Show("UIGotInfo", true);
    auto* got = Shown<UIGotInfo>("UIGotInfo");
    ASSERT_NE(got, nullptr);
    got->AddItem(11);
    ASSERT_NE(got->prizeicon->GetSprite(), nullptr);
    EXPECT_EQ(got->prizeicon->GetSprite()->Name(), "plane_11");
    log.Clear();
    got->AddItem(999);
    EXPECT_EQ(got->prizeicon->GetSprite()->Name(), "plane_11");
    auto texts = log.Texts();
    EXPECT_NE(
        std::find_if(texts.begin(), texts.end(),
                     [](const std::string& t) { return t.find("item cant found. id = 999") != std::string::npos; }),
        texts.end());
}

}  // namespace

// The home screen, the in-game display and the top bar with its settings, driven through
// their buttons on the real game.

#include <algorithm>
#include <cmath>

#include <corvantis/assets/PlayAudioManager.h>
#include <engine/particles.h>
#include <engine/render.h>

#include "game/flow/GamePause.h"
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
    // The profile is changed first and the screen shown again, so that it picks up the new values.
    // Progress is capped for both the text and the bar: 7 of 5 reads 5/5 and fills 1.0, while 3 of
    // 5 is coloured and fills 0.6.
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
    EXPECT_EQ(SceneMain::Main()->counters.levelsStarted, 1);
    EXPECT_FALSE(UIManager::IsShow("UIMain"));
    EXPECT_FALSE(UIManager::IsShow("UIInfo"));
    EXPECT_TRUE(UIManager::IsShow("UIIngame"));
    // Half a second at 60 frames a second, after which the plane must be in its normal state.
    Step(30);
    EXPECT_EQ(SceneMain::player()->playerctl->State, NodeState::normal);
}

TEST_F(ScreensFixture, InGameDisplayRefreshesScoreGoldAndLevelProgress) {
    PlayerInfo::gold = 1200;
    ShowAgain("UIInfo");
    Refresh();
    // The same amount reads the same on the home screen's bar and in the level.
    EXPECT_EQ(TextOf("UIInfo", "gold/goldnum"), "1.2K");
    StartAndHold();
    EXPECT_EQ(TextOf("UIIngame", "levelschedule/thislevelnum"), "1");
    EXPECT_EQ(TextOf("UIIngame", "levelschedule/nextlevelnum"), "2");
    EXPECT_EQ(TextOf("UIIngame", "score"), "0");
    EXPECT_EQ(TextOf("UIIngame", "gold/goldnum"), "1.2K");
    Refresh();
    EXPECT_EQ(TextOf("UIIngame", "gold/goldnum"), "1.2K");
    auto* screen = Shown<UIIngame>("UIIngame");
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->gold->IsPlaying());

    PlayerInfo::curSor = 2500;
    PlayerInfo::gold = 1300;
    Refresh();
    EXPECT_EQ(TextOf("UIIngame", "score"), "2.5K");
    EXPECT_EQ(TextOf("UIIngame", "gold/goldnum"), "1.3K");
    EXPECT_TRUE(screen->scoreAni->IsPlaying());
    EXPECT_TRUE(screen->gold->IsPlaying());
    EXPECT_FLOAT_EQ(FillOf("UIIngame", "levelschedule/levelschedule"),
                    SceneMain::curLevel()->lifeLevel->levelProgress());
}

// Steered hard against either edge, the whole plane stays on screen, and so does the whole
// text of a bonus shown above it.
TEST_F(ScreensFixture, ThePlaneAndItsBonusTextsStayOnScreenAtTheEdges) {
    StartAndHold();
    auto* screen = Shown<UIIngame>("UIIngame");
    ASSERT_NE(screen, nullptr);
    PlayerControl& plane = *SceneMain::player()->playerctl;
    const Engine::Rect& rect = SceneMain::ScreenRect();
    const float halfPlane = 55;  // the sprite is 110 across
    for (float towards : {-5000.0f, 5000.0f}) {
        plane.State = NodeState::normal;
        plane.MovePlayer({towards, 0, 0});
        float x = plane.MeshTransform().GetPosition().x;
        EXPECT_GE(x - halfPlane, rect.XMin() - 0.01f) << towards;
        EXPECT_LE(x + halfPlane, rect.XMax() + 0.01f) << towards;
        SceneMain::Main()->onShowPowerAdd(12);
        const auto& tip = screen->powerTips->tips[static_cast<std::size_t>(1 - screen->powerTips->index)];
        float half = tip.poweruptip->PreferredSize().x / 2;
        float at = tip.obj->GetTransform().GetPosition().x;
        EXPECT_GE(at - half, 0.0f) << towards;
        EXPECT_LE(at + half, 720.0f) << towards;
    }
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
    // AddAttackPower raises the power without showing a tip. The test calls the callback itself,
    // so it first makes sure that one is set.
    ASSERT_TRUE(SceneMain::Main()->onShowPowerAdd);
    SceneMain::Main()->onShowPowerAdd(4);
    // Taken before a frame has passed, so this is the spot where the tip begins its rise.
    Engine::Vec3 start = tips[0].obj->GetTransform().GetPosition();
    Step(6);  // 0.1 s: faded in, rising
    EXPECT_NEAR(tips[0].poweruptip->GetColor().a, 1.0f, 0.01f);
    EXPECT_GT(tips[0].obj->GetTransform().GetPosition().y, start.y + 10);
    EXPECT_EQ(TextOf("UIIngame", "ability/power/powernum"), std::to_string(SceneMain::player()->FinalPower()));
    EXPECT_TRUE(screen->ability->IsPlaying());

    SceneMain::Main()->onShowSpeedAdd(2);
    // The third tip with two slots takes the first slot again in the middle of its rise. It must
    // drop back to the start and show the new text, while the speed tip keeps the second slot.
    // index is then 1, the slot whose turn comes next.
    SceneMain::Main()->onShowPowerAdd(9);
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
    EXPECT_FALSE(Saved().audioOn);
    EXPECT_FALSE(Saved().vibrateOn);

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

namespace {

// Children of the game root by name (the effects live there until they expire).
std::vector<Engine::GameObject*> Effects(const char* name) {
    // Plain pointers to direct children of the root, good only until an effect expires and is
    // destroyed. The tests fetch the list anew after stepping.
    std::vector<Engine::GameObject*> found;
    if (Engine::GameObject* root = SceneMain::GameRoot()) {
        Engine::Transform& t = root->GetTransform();
        for (int i = 0; i < t.ChildCount(); ++i) {
            Engine::GameObject& child = t.GetChild(i)->GetGameObject();
            if (child.GetName() == name) {
                found.push_back(&child);
            }
        }
    }
    return found;
}

TEST_F(ScreensFixture, KillsShatterAndShowTheirScoreAndCoinsFlyToTheGoldCount) {
    PressDown("UIMain", "btnstart");
    // Keeps the plane alive so that kills and coins can come; a collision could otherwise open the
    // revive screen and end the flight.
    SceneMain::player()->playerctl->PlayerInvincible(1000);
    bool shattered = false, scored = false, flew = false;
    // When each effect appears depends on the flight, so frames are run until all three were seen,
    // with 1200 passes as the limit.
    for (int frame = 0; frame < 1200 && !(shattered && scored && flew); ++frame) {
        // Kills and score are noted before the frame, so the differences afterwards are this
        // frame's own.
        const int killsBefore = SceneMain::Main()->counters.kills;
        const int scoreBefore = static_cast<int>(PlayerInfo::curSor);
        Step();
        for (Engine::GameObject* piece : Effects("Shatter")) {
            auto* particles = piece->GetComponent<Engine::ParticleSystem>();
            ASSERT_NE(particles, nullptr);
            shattered = shattered || particles->ParticleCount() > 0;
            EXPECT_FALSE(particles->additive);  // pieces in the block's colour, not light
        }
        for (Engine::GameObject* number : Effects("FloatScore")) {
            const std::string text = number->GetComponent<Engine::Text>()->GetText();
            // The sign is checked first because the number is parsed from the second character on:
            // "+25" gives 25.
            ASSERT_EQ(text.front(), '+') << text;
            // A number can stay up for several frames, so it is compared only in a frame that
            // brought a kill.
            if (SceneMain::Main()->counters.kills > killsBefore && !scored) {
                // The newest number is what this frame's kills paid, or a part of it.
                int shown = std::stoi(text.substr(1));
                EXPECT_GT(shown, 0);
                EXPECT_LE(shown, static_cast<int>(PlayerInfo::curSor) - scoreBefore);
                scored = true;
            }
        }
        // Only the first coin is followed. The Step calls in here run extra frames that the loop
        // does not count.
        if (Engine::Transform* coin = Screen("UIIngame")->GetGameObject().GetTransform().Find("flycoin");
            coin && !flew) {
            flew = true;
            // The reference turns false once the coin is destroyed, while the plain pointer would
            // dangle. That is why coin is used again only after the check that it is still flying.
            Engine::Ref<Engine::GameObject> flying(&coin->GetGameObject());
            const float startDistance =
                (coin->GetPosition() - Child("UIIngame", "gold/icon")->GetTransform().GetPosition()).Length();
            Step(10);
            ASSERT_TRUE(flying);
            EXPECT_LT((coin->GetPosition() - Child("UIIngame", "gold/icon")->GetTransform().GetPosition()).Length(),
                      startDistance);  // on its way to the gold count
            Step(30);
            EXPECT_FALSE(flying);  // landed, and gone
        }
    }
    EXPECT_TRUE(shattered);
    EXPECT_TRUE(scored);
    EXPECT_TRUE(flew);
    // The effects expire.
    SceneMain::PauseUpdate(true);
    Step(90);
    EXPECT_TRUE(Effects("Shatter").empty());
    EXPECT_TRUE(Effects("FloatScore").empty());
}

// A death has a beat: the plane's explosion and the camera's shake with the level still in
// sight, then the revive screen; the camera settles where it was.
TEST_F(ScreensFixture, ADeathExplodesAndShakesForABeatBeforeTheReviveScreen) {
    PressDown("UIMain", "btnstart");
    Step(5);
    Engine::Camera* camera = SceneMain::MainCamera();
    ASSERT_NE(camera, nullptr);
    const Engine::Vec3 rest = camera->GetTransform().GetPosition();
    SceneMain::PlayerDead();
    EXPECT_FALSE(UIManager::IsShow("UIRevive"));
    EXPECT_TRUE(UIManager::IsShow("UIIngame"));
    EXPECT_FALSE(Effects("Shatter").empty());
    float furthest = 0;
    for (int frame = 0; frame < 30; ++frame) {  // half a second
        Step();
        Engine::Vec3 p = camera->GetTransform().GetPosition();
        furthest = std::max(furthest, std::abs(p.x - rest.x) + std::abs(p.y - rest.y));
    }
    EXPECT_GT(furthest, 10.0f);  // design points: plainly seen
    EXPECT_FALSE(UIManager::IsShow("UIRevive"));
    Step(15);
    ASSERT_TRUE(UIManager::IsShow("UIRevive"));
    EXPECT_FALSE(UIManager::IsShow("UIIngame"));
    SceneMain::PlayerDead();  // a second contact changes nothing
    EXPECT_TRUE(UIManager::IsShow("UIRevive"));
    Step(30);
    EXPECT_EQ(camera->GetTransform().GetPosition(), rest);  // and it settles
}

// A new player's first run teaches: "DRAG TO FLY" until the plane is first steered, and a
// legend line the first time each kind of power-up is taken; a player who has cleared a
// level sees no hint.
TEST_F(ScreensFixture, AFirstRunShowsTheDragHintUntilTheFirstSteerAndEachLegendOnce) {
    PressDown("UIMain", "btnstart");
    Step(2);
    EXPECT_TRUE(ActiveOf("UIIngame", "draghint"));
    Step(30);
    EXPECT_TRUE(ActiveOf("UIIngame", "draghint"));  // it waits for the player
    Engine::Input::PressFinger(0, {300, 200});
    Step(2);
    Engine::Input::ReleaseFinger(0);
    Step(2);
    EXPECT_FALSE(ActiveOf("UIIngame", "draghint"));

    EXPECT_FALSE(ActiveOf("UIIngame", "legend"));
    SceneMain::Main()->onPowerUpTaken(1);
    ASSERT_TRUE(ActiveOf("UIIngame", "legend"));
    EXPECT_EQ(TextOf("UIIngame", "legend"), "RED ARROW: more POWER for this run");
    Step(60 * 3 + 5);
    EXPECT_FALSE(ActiveOf("UIIngame", "legend"));  // gone after a few seconds
    SceneMain::Main()->onPowerUpTaken(1);          // the same kind again: no second legend
    EXPECT_FALSE(ActiveOf("UIIngame", "legend"));
    SceneMain::Main()->onPowerUpTaken(5);
    EXPECT_EQ(TextOf("UIIngame", "legend"), "SHIELD: blocks cannot hurt you for a while");

    SceneMain::ReloadLevel();
    PlayerInfo::winCount = 1;
    PressDown("UIMain", "btnstart");
    auto* screen = Shown<UIIngame>("UIIngame");
    ASSERT_NE(screen, nullptr);
    screen->steered = false;
    Step(2);
    EXPECT_FALSE(ActiveOf("UIIngame", "draghint"));
}

// Music: a loop under the home screen, another in a level, back to the first at home; the
// sound switch silences the music voice with the rest; the flow's cues and the buttons'
// click go through the audio manager.
TEST_F(ScreensFixture, MusicLoopsForHomeAndLevelsAndTheSoundSwitchCoversIt) {
    auto& audio = Corvantis::PlayAudioManager::Instance();
    auto musicName = [&audio] {
        Engine::AudioSource* music = audio.BackMusic();
        return music && music->GetClip() ? music->GetClip()->Name() : std::string("<none>");
    };
    std::vector<std::string> sounds;
    main->onSoundPlayed = [&sounds](const std::string& clip) { sounds.push_back(clip); };
    ASSERT_NE(audio.BackMusic(), nullptr);
    EXPECT_EQ(musicName(), "music_home");
    EXPECT_TRUE(audio.BackMusic()->GetLoop());
    PressDown("UIMain", "btnstart");
    EXPECT_EQ(musicName(), "music_level");
    SceneMain::LevelEnd();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "Sounds/fanfare"), sounds.end());
    SceneMain::ReloadLevel();
    EXPECT_EQ(musicName(), "music_home");

    Click("UIInfo", "btnset");
    Click("UIInfo", "setgroup/btnsound");  // off
    EXPECT_FLOAT_EQ(Corvantis::PlayAudioManager::MusicRealVolume(), 0.0f);
    EXPECT_FLOAT_EQ(audio.BackMusic()->GetVolume(), 0.0f);
    Click("UIInfo", "setgroup/btnsound");  // on again
    EXPECT_GT(audio.BackMusic()->GetVolume(), 0.0f);

    PressDown("UIMain", "btnstart");
    SceneMain::PlayerDead();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "Sounds/sting"), sounds.end());
    main->onSoundPlayed = nullptr;
}

}  // namespace

namespace {

// HOME and RESTART on the pause panel drop the run, so they ask first: no leaves the panel
// as it was, yes does what was asked. Pop-ups open with their main button focused.
TEST_F(ScreensFixture, PauseHomeAndRestartAskFirst) {
    auto focused = [] {
        Engine::GameObject* f = Engine::UIFocus::Focused();
        return f ? f->GetName() : std::string("<none>");
    };
    struct Case {
        const char* button;
        const char* title;
        const char* shownAfterYes;
    } cases[] = {{"panel/btnhome", "GO HOME?", "UIMain"}, {"panel/btnrestart", "RESTART?", "UIIngame"}};
    for (const Case& c : cases) {
        PressDown("UIMain", "btnstart");
        PlayerInfo::curSor = 700;
        ASSERT_TRUE(GamePause::OpenPanel());
        EXPECT_EQ(focused(), "btnresume");
        Click("UIPause", c.button);
        ASSERT_TRUE(ActiveOf("UIPause", "popaffirm")) << c.button;
        EXPECT_EQ(TextOf("UIPause", "popaffirm/title"), c.title);
        EXPECT_EQ(focused(), "btnpopyes");
        Click("UIPause", "popaffirm/btnpopno");
        EXPECT_FALSE(ActiveOf("UIPause", "popaffirm"));
        EXPECT_TRUE(UIManager::IsShow("UIPause"));
        EXPECT_TRUE(GamePause::IsPaused());
        EXPECT_EQ(PlayerInfo::curSor, 700);  // the run is still there
        Click("UIPause", c.button);
        Click("UIPause", "popaffirm/btnpopyes");
        EXPECT_FALSE(UIManager::IsShow("UIPause")) << c.button;
        EXPECT_FALSE(GamePause::IsPaused());
        EXPECT_TRUE(UIManager::IsShow(c.shownAfterYes)) << c.button;
        EXPECT_EQ(PlayerInfo::curSor, 0);
        SceneMain::ReloadLevel();
    }
}

}  // namespace

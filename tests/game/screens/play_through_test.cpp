// One run through the screens with real flight: kills refresh the in-game display, a
// block that reaches the plane opens the revive screen, a gold revive brings the display
// back with its power tip.

#include <vector>

#include "game/actors/Enemy.h"
#include "game/level/Helper.h"
#include "game/screens/UIIngame.h"

#include "screens_fixture.h"

namespace {

TEST_F(ScreensFixture, FlyKillDieReviveWithGoldAndFlyOn) {
    PressDown("UIMain", "btnstart");
    SceneMain::player()->playerctl->PlayerInvincible(1000);
    const float columns[] = {72, 216, 360, 504, 648};
    for (int frame = 0; frame < 600 && PlayerInfo::curSor == 0; ++frame) {
        Engine::Input::PressFinger(0, {columns[(frame / 45) % 5], 200});
        Step();
    }
    Engine::Input::ReleaseFinger(0);
    ASSERT_GT(PlayerInfo::curSor, 0);
    Refresh();
    EXPECT_EQ(TextOf("UIIngame", "score"), Helper::GetNumberKM(static_cast<float>(PlayerInfo::curSor), "f1"));

    // A live block onto the plane, which is no longer invincible.
    SceneMain::player()->playerctl->RestInvincible();
    std::vector<EnemyObject*> enemies;
    SceneMain::curLevel()->GetGameObject().GetComponentsInChildren<EnemyObject>(enemies, true);
    EnemyObject* block = nullptr;
    for (EnemyObject* e : enemies) {
        if (!e->IsDead() && e->enemyType == EnemyObject::EnemyType::normal) {
            block = e;
            break;
        }
    }
    ASSERT_NE(block, nullptr);
    block->GetGameObject().SetActive(true);
    PlayerInfo::gold = 300;
    for (int frame = 0; frame < 10 && !SceneMain::Main()->isDead; ++frame) {
        block->GetTransform().SetPosition(SceneMain::player()->playerctl->MeshTransform().GetPosition());
        Step();
    }
    Step(45);  // the explosion's beat
    ASSERT_TRUE(UIManager::IsShow("UIRevive"));
    EXPECT_FALSE(UIManager::IsShow("UIIngame"));
    const int held = PlayerInfo::gold;  // 300 and what the last kills paid
    EXPECT_EQ(TextOf("UIRevive", "revive/goldrevive/btngoldreviveenough/revivenum"), "300");
    Click("UIRevive", "revive/goldrevive/btngoldreviveenough");
    EXPECT_EQ(PlayerInfo::gold, held - 300);
    Step();  // the revive clears the screen, and those kills pay again
    ASSERT_TRUE(UIManager::IsShow("UIIngame"));
    EXPECT_EQ(SceneMain::Main()->counters.revives, 1);
    auto* screen = Shown<UIIngame>("UIIngame");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->powerTips->tips[0].poweruptip->GetText().rfind("Power +", 0), 0u);
    EXPECT_EQ(TextOf("UIIngame", "ability/power/powernum"), std::to_string(SceneMain::player()->FinalPower()));
    EXPECT_FALSE(main->IsPause);
}

}  // namespace

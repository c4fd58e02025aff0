/*
 * Shows the best score and the current mission on the main screen and turns its button keys into
 * screen changes. The widgets are looked up once at creation, and each activation then refills
 * them from PlayerInfo and the config tables, so a changed score or mission appears the next time
 * the screen opens. The button handlers open the skin screen or start the level, and hide this
 * screen by its own key.
 */
#include "game/screens/UIMain.h"

#include "game/data/ConfigManager.h"
#include "game/data/Configs.h"
#include "game/data/PlayerInfo.h"
#include "game/flow/SceneMain.h"
#include "game/ui/UIManager.h"

#include "ScreenFind.h"

using namespace ScreenFind;

void UIMain::OnCreated() {
    Engine::GameObject& root = GetGameObject();
    best = Get<Engine::Text>(root, "bestscore/score");
    mission = FindObject(root, "mission");
    mission_partnum = Get<Engine::Text>(root, "mission/partnum");
    mission_desc = Get<Engine::Text>(root, "mission/desc");
    mission_reward = Get<Engine::Text>(root, "mission/reward");
    missionjindu = Get<Engine::Image>(root, "mission/missionjindu");
}

void UIMain::OnActivated() {
    UIBase::OnActivated();
    UIManager::Show("UIInfo", true);
    SetText(best, KM(static_cast<float>(PlayerInfo::maxSor), "f1"));
    const auto* missions = ConfigManager::Get<ScriptProject::Config::AchievementConfig>();
    // Either lookup can give null: no achievement table, or no entry for nowAchievement. The
    // mission block is then hidden below instead of keeping the last mission's text.
    const auto* current = missions ? missions->Item(PlayerInfo::nowAchievement) : nullptr;
    if (current) {
        Activate(mission, true);
        int progress = PlayerInfo::GetAchIevValueByData(*current);
        SetFill(missionjindu, Ratio(progress, current->value));
        SetText(mission_partnum, Progress(progress, current->value));
        SetMissionTexts(*current, mission_desc, mission_reward);
    } else if (IsShown(mission)) {
        Activate(mission, false);
    }
}

void UIMain::BtnCall(const std::string& key) {
    if (key == "btnskin") {
        UIManager::Show("UISkin", true);
        UIManager::Hide(Key());
    }
}

void UIMain::BtnPressDown(const std::string& key) {
    if (key == "BtnStart") {
        SceneMain::StartLevel();
        UIManager::Hide(Key());
        UIManager::Show("UIIngame", true);
    }
}

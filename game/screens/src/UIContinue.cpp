/*
 * Runs the screen between two levels: it shows the score, level numbers and gold, offers the
 * current mission's reward, and loads the next level's assets while the player waits. Activation
 * fills the elements through RefData, which ends in RefMission, and then starts the preload;
 * deactivation gives the preload up. Button presses arrive as keys in BtnCall.
 * PlayerInfo::nowAchievement ties display and claim together: both look the mission up by it, and
 * a claim moves it on before the panel is drawn again.
 */
#include "game/screens/UIContinue.h"

#include "game/boot/AppSetting.h"
#include "game/data/ConfigManager.h"
#include "game/data/Configs.h"
#include "game/data/PlayerInfo.h"
#include "game/flow/SceneMain.h"
#include "game/level/LevelRoot.h"
#include "game/screens/UIGotInfo.h"
#include "game/ui/UIManager.h"

#include "ScreenFind.h"

using namespace ScreenFind;

namespace {
// Null when the mission table is missing or has no entry under the current number; callers take
// that as no mission left to show.
const ScriptProject::Config::AchievementConfigData* CurrentMission() {
    const auto* missions = ConfigManager::Get<ScriptProject::Config::AchievementConfig>();
    return missions ? missions->Item(PlayerInfo::nowAchievement) : nullptr;
}
}  // namespace

void UIContinue::OnCreated() {
    Engine::GameObject& root = GetGameObject();
    score = Get<Engine::Text>(root, "score");
    levelnum = Get<Engine::Text>(root, "levlenum/levelnum");
    nowLevel = Get<Engine::Text>(root, "levelschedule/thislevelnum");
    nextLevel = Get<Engine::Text>(root, "levelschedule/nextlevelnum");
    nextLevelSilder = Get<Engine::Image>(root, "levelschedule/levelschedule");
    mission = FindObject(root, "mission");
    mission_partnum = Get<Engine::Text>(root, "mission/partnum");
    mission_desc = Get<Engine::Text>(root, "mission/desc");
    mission_reward = Get<Engine::Text>(root, "mission/reward");
    missionschedule = Get<Engine::Image>(root, "mission/missionschedule");
    btnmissonbox = FindObject(root, "btnmissonbox");
    popopenbox = FindObject(root, "popopenbox");
    continueLabel = Get<Engine::Text>(root, "btncontinue/label");
    levelgold = Get<Engine::Text>(root, "levelgold");
    popaffirm = FindObject(root, "popaffirm");
}

void UIContinue::OnActivated() {
    UIBase::OnActivated();
    UIManager::Show("UIInfo", true);
    RefData();
    PreloadNextLevel();
}

void UIContinue::OnDeactivated() {
    UIBase::OnDeactivated();
    // The move empties the member before RemoveAssets runs, while the local pointer keeps the
    // batch alive until the call returns.
    if (mPreload) {
        std::shared_ptr<Corvantis::Loader::LoaderCreat> preload = std::move(mPreload);
        preload->RemoveAssets();
    }
}

// Loads the bundles of the group that comes next and shows the progress on the continue button.
// The label is reset first because an earlier batch may have left a percentage in it, and a batch
// still held is released before a new one replaces it.
void UIContinue::PreloadNextLevel() {
    SetText(continueLabel, "CONTINUE");
    if (mPreload) {
        mPreload->RemoveAssets();
        mPreload = nullptr;
    }
    const auto* groups = ConfigManager::Get<ScriptProject::Config::LevelGroupConfig>();
    const auto* levels = ConfigManager::Get<ScriptProject::Config::LevelConfig>();
    if (!groups || !levels || groups->Count() == 0) {
        return;
    }
    // The group the continue button moves to, as the controller picks it.
    int next = PlayerInfo::curLevelGroupId + 1;
    // Past the last group play goes back to NewPlayerLevel, or to the middle group if that index
    // is out of range too. With 9 groups and the current one at 8, next becomes 9 and falls back
    // to NewPlayerLevel, or to 9 / 2 = 4.
    if (next >= groups->Count()) {
        next = AppSetting::NewPlayerLevel < groups->Count() ? AppSetting::NewPlayerLevel : groups->Count() / 2;
    }
    auto records = groups->Values();
    if (next < 0 || next >= static_cast<int>(records.size())) {
        return;
    }
    // The callbacks capture this reference and not the screen, and SetText does nothing once it
    // resolves to null.
    Engine::Ref<Engine::Text> label = continueLabel;
    auto batch = std::make_shared<Corvantis::Loader::LoaderCreat>(
        "NextLevel", [label](const std::string&) { SetText(label, "CONTINUE"); },
        [label](const std::string&, float progress) {
            // The cast cuts the fraction off, so a progress of 0.456 reads "CONTINUE 45%".
            SetText(label, "CONTINUE " + std::to_string(static_cast<int>(progress * 100.0f)) + "%");
        });
    for (std::int32_t id : records[static_cast<std::size_t>(next)]->levels) {
        const auto* level = levels->Item(id);
        // An unknown level id, or one without a bundle name, is left out of the batch.
        std::string bundle = level ? LevelRoot::LevelBundleName(level->resname) : "";
        if (!bundle.empty()) {
            batch->Add(bundle, bundle, level->resname, nullptr);
        }
    }
    if (batch->ListCount() == 0) {
        return;
    }
    // Stored before the load starts, so OnDeactivated can release the batch however early the
    // screen closes.
    mPreload = batch;
    batch->StartLoad();
}

void UIContinue::RefData() {
    SetText(score, KM(static_cast<float>(PlayerInfo::curSor), "f1"));
    SetText(levelnum, std::to_string(PlayerInfo::curLevel));
    SetText(nowLevel, std::to_string(PlayerInfo::curLevel));
    SetText(nextLevel, std::to_string(PlayerInfo::curLevel + 1));
    SetFill(nextLevelSilder, 1);
    // Earnings of 950 with a bonus of 50 read "GOLD +950  (+50 COIN VALUE)"; without a bonus the
    // bracket is left out, and without a SceneMain the line is cleared.
    std::string goldLine;
    if (SceneMain* main = SceneMain::Main()) {
        goldLine = "GOLD +" + GoldText(main->levelGoldEarned);
        if (main->levelGoldBonus > 0) {
            goldLine += "  (+" + GoldText(main->levelGoldBonus) + " COIN VALUE)";
        }
    }
    SetText(levelgold, goldLine);
    Activate(popaffirm, false);
    RefMission();
}

// Redraws the mission panel, on activation and again after a claim. The opened box is closed
// first, so it never stays up over a mission it does not belong to.
void UIContinue::RefMission() {
    if (IsShown(popopenbox)) {
        Activate(popopenbox, false);
    }
    const auto* current = CurrentMission();
    if (current) {
        Activate(mission, true);
        int progress = PlayerInfo::GetAchIevValueByData(*current);
        SetFill(missionschedule, Ratio(progress, current->value));
        Activate(btnmissonbox, PlayerInfo::IsCanGetAchItem());
        SetText(mission_partnum, Progress(progress, current->value));
        SetMissionTexts(*current, mission_desc, mission_reward);
    } else {
        Activate(btnmissonbox, false);
        Activate(mission, false);
    }
}

// Pays out the finished mission. The claim is checked again here, so a second press after the
// payout finds the next mission and gives nothing unless that one is done as well.
void UIContinue::BtnGotOpen() {
    Activate(popopenbox, false);
    if (!PlayerInfo::IsCanGetAchItem()) {
        return;
    }
    const auto* current = CurrentMission();
    if (!current) {
        return;
    }
    // The item, the claimed mark and the step to the next mission are all made before Save, so the
    // profile is written with the three together. `current` still points to the claimed mission
    // after nowAchievement moves on, which is why the pop-up can take its reward from it.
    PlayerInfo::AddItem(current->itemid, current->itemcount);
    PlayerInfo::SetGotAch(current->id);
    PlayerInfo::nowAchievement += 1;
    PlayerInfo::Save();
    PlayerInfo::ChoseAchievement();
    std::int32_t reward = current->itemid;
    std::int32_t count = current->itemcount;
    UIManager::Show("UIGotInfo", true);
    if (UIGotInfo* got = UIManager::Get<UIGotInfo>("UIGotInfo")) {
        got->AddItem(reward, count);
    }
    RefMission();
}

void UIContinue::BtnCall(const std::string& key) {
    if (key == "BtnContinue") {
        SceneMain::GoToNextLevel(false);
    } else if (key == "BtnHome") {
        // Going home only opens the question here; the level is reloaded on "PopBtnHome".
        OpenPopUp(popaffirm, "btnpopyes");
    } else if (key == "PopBtnHome") {
        Activate(popaffirm, false);
        SceneMain::ReloadLevel();
    } else if (key == "PopBtnStay") {
        Activate(popaffirm, false);
        // OpenPopUp moved the focus to a button of the question, which is now hidden, so the focus
        // is handed to the continue button.
        if (Engine::Transform* go = GetTransform().Find("btncontinue")) {
            Engine::UIFocus::SetFocus(&go->GetGameObject());
        }
    } else if (key == "BtnMissonBox") {
        OpenPopUp(popopenbox, "btnopen");
    } else if (key == "BtnGotOpen") {
        BtnGotOpen();
    }
}

/*
 * Keeps the gold count and the two switches in step with PlayerInfo. Activation copies the profile
 * into the elements, a press on a switch copies its state back and saves, and UpdateUIDate follows
 * changes of the gold.
 */
#include "game/screens/UIInfo.h"

#include <corvantis/assets/PlayAudioManager.h>

#include "game/data/PlayerInfo.h"

#include "ScreenFind.h"

using namespace ScreenFind;

void UIInfo::OnCreated() {
    Engine::GameObject& root = GetGameObject();
    gold = Get<Engine::Text>(root, "gold/goldnum");
    setgroup = FindObject(root, "setgroup");
    // Without the group both switches stay empty, and the later null checks skip them.
    if (Engine::GameObject* group = setgroup.Get()) {
        audioTg = Get<Engine::Toggle>(*group, "btnsound");
        vibrateTg = Get<Engine::Toggle>(*group, "btnshake");
    }
}

void UIInfo::OnActivated() {
    UIBase::OnActivated();
    // Set quietly: the switches show the profile, they do not write it back.
    if (Engine::Toggle* t = audioTg.Get()) {
        t->SetIsOn(PlayerInfo::audioOn, false);
    }
    if (Engine::Toggle* t = vibrateTg.Get()) {
        t->SetIsOn(PlayerInfo::vibrateOn, false);
    }
    // Setting the switch quietly does not change the volume, so it is applied separately.
    Corvantis::PlayAudioManager::SetVolume(PlayerInfo::audioOn ? 1.0f : 0.0f);
    nowGold = PlayerInfo::gold;
    SetText(gold, GoldText(nowGold));
}

void UIInfo::BtnCall(const std::string& key) {
    if (key == "Btnset") {
        Activate(setgroup, !IsShown(setgroup));
    } else if (key == "BtnShake") {
        if (Engine::Toggle* t = vibrateTg.Get()) {
            PlayerInfo::vibrateOn = t->IsOn();
        }
        PlayerInfo::Save();
    } else if (key == "BtnSound") {
        // The switch's own state is taken over, so it must have flipped before this key arrives.
        if (Engine::Toggle* t = audioTg.Get()) {
            PlayerInfo::audioOn = t->IsOn();
        }
        PlayerInfo::Save();
        Corvantis::PlayAudioManager::SetVolume(PlayerInfo::audioOn ? 1.0f : 0.0f);
    }
}

// nowGold holds the amount last written, so the text is rebuilt only when the gold differs.
void UIInfo::UpdateUIDate() {
    if (PlayerInfo::gold != nowGold) {
        nowGold = PlayerInfo::gold;
        SetText(gold, GoldText(nowGold));
    }
}

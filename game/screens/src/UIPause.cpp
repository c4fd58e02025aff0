/*
 * Drives the pause panel, whose buttons resume, restart or go home and whose two toggles edit the
 * sound and vibration settings. The settings live in PlayerInfo: OnActivated copies them into the
 * toggles, and BtnCall copies them back and saves. Closing the panel is left to GamePause.
 */
#include "game/screens/UIPause.h"

#include <corvantis/assets/PlayAudioManager.h>
#include <engine/input.h>
#include <engine/time.h>

#include "ScreenFind.h"
#include "game/data/PlayerInfo.h"
#include "game/flow/GamePause.h"
#include "game/flow/SceneMain.h"
#include "game/ui/UIManager.h"

using namespace ScreenFind;

void UIPause::OnCreated() {
    Engine::GameObject& root = GetGameObject();
    audioTg = Get<Engine::Toggle>(root, "panel/btnsound");
    vibrateTg = Get<Engine::Toggle>(root, "panel/btnshake");
}

void UIPause::OnActivated() {
    UIBase::OnActivated();
    if (Engine::Toggle* t = audioTg.Get()) {
        t->SetIsOn(PlayerInfo::audioOn, false);
    }
    if (Engine::Toggle* t = vibrateTg.Get()) {
        t->SetIsOn(PlayerInfo::vibrateOn, false);
    }
}

void UIPause::BtnCall(const std::string& key) {
    if (key == "BtnResume") {
        GamePause::ClosePanel();
    } else if (key == "BtnRestart") {
        // A fresh run of the level, started at once.
        GamePause::ClosePanel();
        SceneMain::ReloadLevel();
        // HideAll runs before Show so that it cannot close the in-game screen just opened.
        UIManager::HideAll("");
        UIManager::Show("UIIngame", true);
        SceneMain::StartLevel();
    } else if (key == "BtnHome") {
        GamePause::ClosePanel();
        // Unlike the restart, this does not call StartLevel, so the reloaded level is left
        // waiting.
        SceneMain::ReloadLevel();
    } else if (key == "BtnSound") {
        if (Engine::Toggle* t = audioTg.Get()) {
            // Copied from the toggle rather than inverted, so the setting cannot drift from what
            // the panel shows.
            PlayerInfo::audioOn = t->IsOn();
        }
        PlayerInfo::Save();
        Corvantis::PlayAudioManager::SetVolume(PlayerInfo::audioOn ? 1.0f : 0.0f);
    } else if (key == "BtnShake") {
        if (Engine::Toggle* t = vibrateTg.Get()) {
            PlayerInfo::vibrateOn = t->IsOn();
        }
        PlayerInfo::Save();
    }
}

void UIPause::UpdateUI(float /*dt*/) {
    using Engine::Action;
    if (Engine::Input::GetActionDown(Action::Pause) || Engine::Input::GetActionDown(Action::Back)) {
        GamePause::OnPauseKey();
    }
}

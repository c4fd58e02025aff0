/*
 * Runs the pause panel: resume, restart, home, and the sound and vibration switches. Restart and
 * home first pass through a shared yes/no pop-up, and the asked field remembers which of them it
 * stands for until the answer comes. Leaving the panel goes through GamePause, which is closed
 * before the level is reloaded. The per-frame update handles the Pause and Back keys while no
 * question is up.
 */
#include "game/screens/UIPause.h"

#include <corvantis/assets/PlayAudioManager.h>
#include <engine/input.h>
#include <engine/time.h>

#include "game/data/PlayerInfo.h"
#include "game/flow/GamePause.h"
#include "game/flow/SceneMain.h"
#include "game/ui/UIManager.h"

#include "ScreenFind.h"

using namespace ScreenFind;

void UIPause::OnCreated() {
    Engine::GameObject& root = GetGameObject();
    audioTg = Get<Engine::Toggle>(root, "panel/btnsound");
    vibrateTg = Get<Engine::Toggle>(root, "panel/btnshake");
    popaffirm = FindObject(root, "popaffirm");
    popTitle = Get<Engine::Text>(root, "popaffirm/title");
    popYes = Get<Engine::Text>(root, "popaffirm/btnpopyes/label");
}

Engine::GameObject* UIPause::DefaultButton() {
    Engine::Transform* resume = GetTransform().Find("panel/btnresume");
    return resume ? &resume->GetGameObject() : nullptr;
}

// One pop-up serves both questions, so its texts are rewritten for each use. The choice is stored
// for PopBtnYes to read later.
void UIPause::Ask(Asked what) {
    asked = what;
    SetText(popTitle, what == Asked::home ? "GO HOME?" : "RESTART?");
    SetText(popYes, what == Asked::home ? "HOME" : "RESTART");
    OpenPopUp(popaffirm, "btnpopyes");
}

void UIPause::CloseAsk() {
    asked = Asked::none;
    Activate(popaffirm, false);
    // UpdateUI skips its key check in this same frame. Otherwise the Back press that closed the
    // question could also reach OnPauseKey and act on the panel beneath.
    mAskClosedFrame = Engine::Time::FrameCount(GetGameObject().GetWorld());
    // Back on the panel, the keys' focus goes back to its main button.
    Engine::UIFocus::SetFocus(DefaultButton());
}

void UIPause::Restart() {
    // A fresh run of the level, started at once.
    GamePause::ClosePanel();
    SceneMain::ReloadLevel();
    UIManager::HideAll("");
    UIManager::Show("UIIngame", true);
    SceneMain::StartLevel();
}

void UIPause::Home() {
    GamePause::ClosePanel();
    SceneMain::ReloadLevel();
}

void UIPause::OnActivated() {
    UIBase::OnActivated();
    if (Engine::Toggle* t = audioTg.Get()) {
        // The saved settings are copied into the switches on each activation, so the switches
        // can't show an older state.
        t->SetIsOn(PlayerInfo::audioOn, false);
    }
    if (Engine::Toggle* t = vibrateTg.Get()) {
        t->SetIsOn(PlayerInfo::vibrateOn, false);
    }
    asked = Asked::none;
    Activate(popaffirm, false);
}

void UIPause::BtnCall(const std::string& key) {
    if (key == "BtnResume") {
        GamePause::ClosePanel();
    } else if (key == "BtnRestart") {
        Ask(Asked::restart);
    } else if (key == "BtnHome") {
        Ask(Asked::home);
    } else if (key == "PopBtnYes") {
        // The answer is copied first because CloseAsk resets asked to none; read afterwards, it
        // would match neither branch and nothing would happen.
        Asked what = asked;
        CloseAsk();
        if (what == Asked::restart) {
            Restart();
        } else if (what == Asked::home) {
            Home();
        }
    } else if (key == "PopBtnNo") {
        CloseAsk();
    } else if (key == "BtnSound") {
        // If the toggle is missing, the stored setting stays as it was and is still saved and
        // applied to the volume.
        if (Engine::Toggle* t = audioTg.Get()) {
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
    // While the question is up, Back answers it (its cancel button) and the panel stays.
    Engine::World& world = GetGameObject().GetWorld();
    if (IsShown(popaffirm) || mAskClosedFrame == Engine::Time::FrameCount(world)) {
        return;
    }
    if (Engine::Input::GetActionDown(world, Action::Pause) || Engine::Input::GetActionDown(world, Action::Back)) {
        GamePause::OnPauseKey();
    }
}

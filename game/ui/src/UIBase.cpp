/*
 * Carries out the showing, hiding and disposal of a screen, and routes its button events.
 * SetActive and Dispose report to UIManager under the screen's key, so Init must have set that key
 * first. Activating the object runs Rest and then permits per-frame updates; deactivating it
 * withdraws the permission.
 */
#include "game/ui/UIBase.h"

#include <corvantis/assets/PlayAudioManager.h>
#include <engine/game_object.h>
#include <engine/scene.h>

#include "game/ui/UIManager.h"

void UIBase::OnActivated() {
    Rest();
    SetIsCanUpdate(true);
}

void UIBase::OnDeactivated() { SetIsCanUpdate(false); }

void UIBase::Init(const std::string& newKey) { SetKey(newKey); }

void UIBase::SetData(std::any newData) { mData = std::move(newData); }

void UIBase::SetActive(bool active, bool /*autorelease*/) {
    // The flag and the manager's lists change before the object does, so activation hooks already
    // find the screen listed as shown.
    SetActived(active);
    if (active) {
        UIManager::AddShowCache(Key());
    } else {
        UIManager::AddHideCache(Key());
    }
    GetGameObject().SetActive(active);
}

void UIBase::Dispose() {
    if (isDisposed) {
        return;
    }
    // Set before the calls below, so a repeated Dispose returns early.
    isDisposed = true;
    UIManager::RemoveFromAllCache(Key());
    GetGameObject().GetScene().Destroy(&GetGameObject());
}

void UIBase::PlayAudio(const Engine::AudioClipRef& clip) { Corvantis::PlayAudioManager::PlaySound(clip); }

void UIBase::PlayClick() {
    if (Engine::AudioClipRef click = Engine::AudioClip::Load(kClickSound)) {
        Corvantis::PlayAudioManager::PlaySound(click);
    }
}

bool UIBase::OnUIEvent(const std::string& method, const std::string& arg, Engine::GameObject& sender) {
    // Every button sounds when it acts (a click or, for a press-down button, its press).
    if (method == "BtnCall" || method == "BtnPressDown") {
        PlayClick();
    }
    if (method == "BtnCall") {
        BtnCall(arg);
    } else if (method == "BtnPressDown") {
        BtnPressDown(arg);
    } else if (method == "BtnPressUP") {
        BtnPressUP(arg);
    } else {
        return OnObjectCall(method, sender);
    }
    return true;
}

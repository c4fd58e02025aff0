/*
 * Drives the demo screen from three sides: button keys change the click count, sound or
 * visibility, the per-frame call moves the bar, and the slower refresh counts itself. OnCreated
 * looks up the widgets once, and a missing one is skipped where it is used.
 */
#include "game/ui/UIDemo.h"

#include <cmath>
#include <string>

#include <corvantis/assets/PlayAudioManager.h>
#include <engine/game_object.h>
#include <engine/transform.h>

#include "game/ui/SpriteArray.h"
#include "game/ui/UIManager.h"

namespace {
template <class T>
Engine::Ref<T> Find(Engine::GameObject& root, const char* path) {
    // A wrong path gives an empty reference, so a changed layout loses that widget's effect
    // without stopping the screen.
    Engine::Transform* t = root.GetTransform().Find(path);
    return t ? Engine::Ref<T>(t->GetGameObject().GetComponent<T>()) : Engine::Ref<T>();
}
}  // namespace

void UIDemo::OnCreated() {
    Engine::GameObject& root = GetGameObject();
    mClicksText = Find<Engine::Text>(root, "panel/clicks");
    mRefreshText = Find<Engine::Text>(root, "panel/refresh");
    mBar = Find<Engine::Image>(root, "panel/bar/fill");
    mBarText = Find<Engine::Text>(root, "panel/bar/label");
    mTitleAni = Find<Engine::AnimationPlayer>(root, "title");
    mSparks = Find<Engine::ParticleSystem>(root, "sparks");
    mSound = Find<Engine::Toggle>(root, "panel/sound");
    ShowClicks();
}

void UIDemo::ShowClicks() {
    if (Engine::Text* text = mClicksText.Get()) {
        // Coloured up to 4 clicks and plain from 5 on; the count has no cap, so a sixth click
        // shows 6/5.
        text->SetText(mClicks < 5 ? "Clicks: <color=#ff5a5aff>" + std::to_string(mClicks) + "</color>/5"
                                  : "Clicks: " + std::to_string(mClicks) + "/5");
    }
}

void UIDemo::BtnCall(const std::string& key) {
    if (key == "BtnPlus") {
        ++mClicks;
        ShowClicks();
        if (Engine::AnimationPlayer* ani = mTitleAni.Get()) {
            ani->Rebind();
            ani->Play("show");
        }
        if (Engine::ParticleSystem* sparks = mSparks.Get()) {
            sparks->Play();
        }
        PlayAudio(Engine::AudioClip::Load("Sounds/coin"));
    } else if (key == "BtnSound") {
        // Without a toggle in the layout the sound counts as on.
        bool on = !mSound || mSound->IsOn();
        Corvantis::PlayAudioManager::SetVolume(on ? 1.0f : 0.0f);
    } else if (key == "BtnClose") {
        UIManager::Hide(Key());
    }
}

void UIDemo::UpdateUI(float dt) {
    mTime += dt;
    // A sawtooth of four seconds: at 5 s the remainder is 1, the fill 0.25 and the label 25%. The
    // fill stays below 1, so the label ends at 99% before it restarts.
    float fill = std::fmod(mTime, 4.0f) / 4.0f;
    if (Engine::Image* bar = mBar.Get()) {
        bar->SetFillAmount(fill);
    }
    if (Engine::Text* label = mBarText.Get()) {
        label->SetText(std::to_string(static_cast<int>(fill * 100)) + "%");
    }
}

void UIDemo::UpdateUIDate() {
    ++mRefreshes;
    if (Engine::Text* text = mRefreshText.Get()) {
        text->SetText("Data refreshes: " + std::to_string(mRefreshes));
    }
}

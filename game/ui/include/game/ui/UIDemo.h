#pragma once
// A demonstration screen ("UI/UIDemo") that exercises the toolkit: texts with colour tags,
// a filled progress bar, buttons, a toggle, a horizontal list of item icons, an animation
// player and a particle effect. It counts its data refreshes on screen.

#include <engine/animation.h>
#include <engine/particles.h>
#include <engine/ui.h>

#include "game/ui/UIBase.h"

class UIDemo : public UIBase {
public:
    void OnCreated() override;
    void BtnCall(const std::string& key) override;
    void UpdateUI(float dt) override;
    void UpdateUIDate() override;

    int Clicks() const { return mClicks; }
    int Refreshes() const { return mRefreshes; }

private:
    void ShowClicks();

    Engine::Ref<Engine::Text> mClicksText;
    Engine::Ref<Engine::Text> mRefreshText;
    Engine::Ref<Engine::Image> mBar;
    Engine::Ref<Engine::Text> mBarText;
    Engine::Ref<Engine::AnimationPlayer> mTitleAni;
    Engine::Ref<Engine::ParticleSystem> mSparks;
    Engine::Ref<Engine::Toggle> mSound;
    int mClicks = 0;
    int mRefreshes = 0;
    float mTime = 0;
};

#pragma once
// "UIPause", the pause panel over a level: resume, restart the level, go home, and the
// sound and vibration switches. While it is up the game is paused (see GamePause);
// Escape, P, or a controller's start or back button resume as the resume button does.
// RESTART and HOME drop the run, so they ask first, as the shot-down screen's restart does.

#include <cstdint>
#include <string>

#include <engine/ui.h>

#include "game/ui/UIBase.h"

class UIPause : public UIBase {
public:
    Engine::Ref<Engine::Toggle> audioTg;
    Engine::Ref<Engine::Toggle> vibrateTg;
    // The question before a restart or going home, and what a yes does.
    Engine::Ref<Engine::GameObject> popaffirm;
    Engine::Ref<Engine::Text> popTitle;
    Engine::Ref<Engine::Text> popYes;
    enum class Asked { none, restart, home } asked = Asked::none;

    void OnCreated() override;
    void OnActivated() override;
    void BtnCall(const std::string& key) override;
    void UpdateUI(float dt) override;
    Engine::GameObject* DefaultButton() override;

private:
    void Ask(Asked what);
    void CloseAsk();
    void Restart();
    void Home();
    std::uint64_t mAskClosedFrame = ~std::uint64_t{0};
};

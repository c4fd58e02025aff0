#pragma once
// "UIPause", the pause panel over a level: resume, restart the level, go home, and the
// sound and vibration switches. While it is up the game is paused (see GamePause);
// Escape, P, or a controller's start or back button resume as the resume button does.

#include <cstdint>
#include <string>

#include <engine/ui.h>

#include "game/ui/UIBase.h"

class UIPause : public UIBase {
public:
    Engine::Ref<Engine::Toggle> audioTg;
    Engine::Ref<Engine::Toggle> vibrateTg;

    void OnCreated() override;
    void OnActivated() override;
    void BtnCall(const std::string& key) override;
    void UpdateUI(float dt) override;
};

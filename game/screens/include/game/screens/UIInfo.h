#pragma once
// "UIInfo", the top bar over the home, result and revive screens: the gold count and a
// fold-out group with the sound and vibration switches.

#include <cstdint>

#include <engine/ui.h>

#include "game/ui/UIBase.h"

class UIInfo : public UIBase {
public:
    Engine::Ref<Engine::Text> gold;
    Engine::Ref<Engine::GameObject> setgroup;
    Engine::Ref<Engine::Toggle> audioTg;
    Engine::Ref<Engine::Toggle> vibrateTg;
    std::int32_t nowGold = -1;

    void OnCreated() override;
    void OnActivated() override;
    void BtnCall(const std::string& key) override;
    void UpdateUIDate() override;
};

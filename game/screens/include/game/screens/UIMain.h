#pragma once
// "UIMain", the home screen: best score, the current mission and its progress, the way to
// the skin screen, and the start control, which starts a level on touch-down.

#include <engine/ui.h>

#include "game/ui/UIBase.h"

class UIMain : public UIBase {
public:
    Engine::Ref<Engine::Text> best;
    Engine::Ref<Engine::GameObject> mission;
    Engine::Ref<Engine::Text> mission_partnum;
    Engine::Ref<Engine::Text> mission_desc;
    Engine::Ref<Engine::Text> mission_reward;
    Engine::Ref<Engine::Image> missionjindu;

    void OnCreated() override;
    void OnActivated() override;
    void BtnCall(const std::string& key) override;
    void BtnPressDown(const std::string& key) override;
};

#pragma once
// "UIContinue", the result screen at the end of a level: score, level progress, the
// current mission and, when its reward can be claimed, the mission box.

#include <engine/ui.h>

#include "game/ui/UIBase.h"

class UIContinue : public UIBase {
public:
    Engine::Ref<Engine::Text> score;
    Engine::Ref<Engine::Text> levelnum;
    Engine::Ref<Engine::Text> nowLevel;
    Engine::Ref<Engine::Text> nextLevel;
    Engine::Ref<Engine::Image> nextLevelSilder;
    Engine::Ref<Engine::GameObject> mission;
    Engine::Ref<Engine::Text> mission_partnum;
    Engine::Ref<Engine::Text> mission_desc;
    Engine::Ref<Engine::Text> mission_reward;
    Engine::Ref<Engine::Image> missionschedule;
    Engine::Ref<Engine::GameObject> btnmissonbox;
    Engine::Ref<Engine::GameObject> popopenbox;

    void OnCreated() override;
    void OnActivated() override;
    void BtnCall(const std::string& key) override;

    void RefData();
    void RefMission();
    void BtnGotOpen();
};

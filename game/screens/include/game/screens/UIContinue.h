#pragma once

#include <memory>

#include <corvantis/assets/LoaderCreat.h>
// "UIContinue", the result screen at the end of a level: score, the gold the level brought
// (with the coin value upgrade's share), level progress, the current mission and, when its
// reward can be claimed, the mission box; CONTINUE flies on, HOME ends the run (it asks
// first).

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

    Engine::Ref<Engine::Text> continueLabel;
    Engine::Ref<Engine::Text> levelgold;
    Engine::Ref<Engine::GameObject> popaffirm;

    void OnCreated() override;
    void OnActivated() override;
    void OnDeactivated() override;
    void BtnCall(const std::string& key) override;
    // Starts loading the bundles of the levels the continue button leads to, showing the
    // progress on the button; the references go back when the screen hides (by then the
    // next level holds its own).
    void PreloadNextLevel();

    void RefData();
    void RefMission();
    void BtnGotOpen();

private:
    std::shared_ptr<Corvantis::Loader::LoaderCreat> mPreload;
};

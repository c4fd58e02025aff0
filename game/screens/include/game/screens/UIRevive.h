#pragma once
// "UIRevive", shown when the plane is destroyed: a free revive for a rewarded video, a
// revive paid with gold whose price rises with each gold revive of the run, and a restart
// (with a confirmation once the run has used enough revives).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <engine/ui.h>

#include "game/ui/UIBase.h"

class UIRevive : public UIBase {
public:
    // The attack bonus fraction of the 1st, 2nd, 3rd and later revives of a run.
    std::vector<float> relifeAttack{0.2f, 0.1f, 0.05f};
    // Revives in this run from which a restart asks for confirmation.
    std::int32_t restart2Btn = 0;

    Engine::Ref<Engine::GameObject> popaffirm;
    Engine::Ref<Engine::Text> powerupnownum;
    Engine::Ref<Engine::Text> powerup;
    Engine::Ref<Engine::Text> nowLevel;
    Engine::Ref<Engine::Text> nextLevel;
    Engine::Ref<Engine::Image> nextLevelSilder;
    Engine::Ref<Engine::Text> score;
    Engine::Ref<Engine::Text> bestscore;
    Engine::Ref<Engine::GameObject> btnfreerevive;
    Engine::Ref<Engine::GameObject> btngoldreviveenough;
    Engine::Ref<Engine::Text> enoughRevivenum;
    Engine::Ref<Engine::GameObject> btngoldrevivenoenough;
    Engine::Ref<Engine::Text> noenoughRevivenum;
    // The gold held against the price, on the short button's light chip: the held amount
    // in the warning colour, the price in the text's own.
    std::string revivenumFormat = "<color=#c2410cff>{0}</color>/{1}";
    Engine::Ref<Engine::GameObject> goldrevive;
    // The heights of the two revive rows; the rows shown take them from the top, so no
    // gap is left where a revive is not offered.
    float reviveRowY[2] = {80, -70};
    Engine::Ref<Engine::GameObject> btnrestart;
    std::optional<float> restartRestY;  // the restart's height in the rows' frame
    float restartGroupY = 0;
    // The bonus a revive gives, shown only while a revive is offered.
    Engine::Ref<Engine::GameObject> poweruptext;
    // One line saying why a revive is not offered (used this run, no video ready).
    Engine::Ref<Engine::Text> noReviveReason;
    // The panel behind it all, closed up to end below the restart.
    Engine::Ref<Engine::Image> panel;
    float panelTop = 490;

    // Why the revives not on the panel are missing, or "" when both are offered.
    static std::string NoReviveReason(bool videoShown, bool goldShown);

    void OnCreated() override;
    void OnActivated() override;
    void BtnCall(const std::string& key) override;

    std::int32_t GetReviveGold() const;
    float GetReviveAttackPowerPart() const;
    void GoToRestart();
    void RefData();

private:
    void GoldRevive();
};

#pragma once
// Power-up carriers, and the level's event points that wake or remove actor groups when
// the plane touches them.

#include <string>

#include <engine/fwd.h>

#include "game/actors/NpcBase.h"
#include "game/level/LevelRoot.h"

namespace Engine {
class TriggerArea;
}

class FriendlyNpcObject : public NpcBase {
public:
    enum class FriendType : int { attackPower = 1, attackSpeed = 2, attackLine = 3, levelSpeed = 4, invincible = 5 };

    FriendType friendType = FriendType::attackPower;
    float data = 0;
    float time = 0;
    std::string hitSound;

    void InitSelf() override;
    void OnInScreen() override;
    void OnOverScreen() override;
    void OnTriggerEntered(Engine::TriggerArea& other) override;
    virtual void PlayerTrigger();
    void Kill() override;
};

// A trigger point of the level: the plane's touch runs or kills its group, once.
class NpcActionEvent : public Node {
public:
    NpcEvent npcevent = NpcEvent::run;
    Engine::Ref<NpcGroup> group;

    void OnTriggerEntered(Engine::TriggerArea& other) override;
};

void RegisterFriendlyComponents(Engine::ComponentRegistry& registry);
// Every component type of the level and its actors, in dependency order.
void RegisterGameComponents(Engine::ComponentRegistry& registry);

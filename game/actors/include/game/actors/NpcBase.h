#pragma once
// The base of everything that moves and collides in a level: its kind, and the screen
// zone it is in, re-evaluated on every update with a hook on each change.

#include <engine/fwd.h>
#include <engine/game_object.h>
#include <engine/math.h>
#include <engine/object.h>

#include "game/level/Node.h"

enum class NpcType : int { player = 1, friend_ = 2, enemy = 3, bullet = 4 };
enum class NpcPostionState : int { none = 0, upScreen = 1, inScreen = 2, overScreen = 3 };

class NpcBase : public Node {
public:
    Engine::Ref<Engine::GameObject> renderObjectTrans;  // defaults to the actor's own object
    Engine::Vec2 offSize;
    NpcType npctype = NpcType::enemy;
    NpcPostionState PosState = NpcPostionState::none;

    NpcType Type() const { return npctype; }
    bool IsInScreen() const { return PosState == NpcPostionState::inScreen; }
    Engine::Transform& RenderTransform() const {
        Engine::GameObject* render = renderObjectTrans.Get();
        return render ? render->GetTransform() : GetTransform();
    }

    void OnCreated() override;
    bool Init() override;
    void InitSelf() override;
    virtual void AddToSceneList();
    virtual void RemoveFromSceneList();
    virtual void RunAction() {}
    void UpdateNode(float dt) override;
    virtual void UpdateIsInScreen();
    virtual void OnInScreen() { PosState = NpcPostionState::inScreen; }
    virtual void OnOverScreen() { PosState = NpcPostionState::overScreen; }
    virtual void OnUpScreen() { PosState = NpcPostionState::upScreen; }
};

// The actor carried by an object, found on the object itself.
inline NpcBase* NpcOf(Engine::GameObject& object) { return object.GetComponent<NpcBase>(); }

// Registers "NpcBase" (fields of every actor) with the template registry.
void RegisterNpcBase(Engine::ComponentRegistry& registry);

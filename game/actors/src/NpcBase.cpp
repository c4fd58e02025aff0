/*
 * Keeps an actor's position state in step with the visible screen. Each update of a living actor
 * runs the Node update first, then compares its height with the screen rectangle widened by
 * offSize.y and calls a crossing handler only when the state differs. Joining and leaving the
 * scene list go through the game host and do nothing without one.
 */
#include "game/actors/NpcBase.h"

#include <engine/template_binder.h>
#include <engine/templates.h>

#include "game/level/GameContext.h"

void NpcBase::OnCreated() {
    Node::OnCreated();
    if (!renderObjectTrans) {
        renderObjectTrans = Engine::Ref<Engine::GameObject>(&GetGameObject());
    }
}

bool NpcBase::Init() {
    if (Node::Init()) {
        return true;
    }
    if (!renderObjectTrans) {
        renderObjectTrans = Engine::Ref<Engine::GameObject>(&GetGameObject());
    }
    return false;
}

void NpcBase::InitSelf() { PosState = NpcPostionState::upScreen; }

void NpcBase::AddToSceneList() {
    if (GameHost* host = GameContext::Host()) {
        host->AddToInSceneList(this);
    }
}

// Acts only while PosState is still inScreen, so a caller must remove the actor before changing
// that state.
void NpcBase::RemoveFromSceneList() {
    if (GameHost* host = GameContext::Host(); PosState == NpcPostionState::inScreen && host) {
        host->RemoveFromSceneList(this);
    }
}

void NpcBase::UpdateNode(float dt) {
    if (IsDead()) {
        return;
    }
    Node::UpdateNode(dt);
    UpdateIsInScreen();
}

// With YMax 10 and offSize.y 1, a height of 11 still counts as in screen and 11.5 as up. A handler
// that left PosState unchanged would be called again on the next update.
void NpcBase::UpdateIsInScreen() {
    const float y = RenderTransform().GetPosition().y;
    const float m = offSize.y;
    const Engine::Rect& screen = GameContext::Session().ScreenRect;
    if (y > screen.YMax() + m) {
        if (PosState != NpcPostionState::upScreen) {
            OnUpScreen();
        }
    } else if (y < screen.YMin() - m) {
        if (PosState != NpcPostionState::overScreen) {
            OnOverScreen();
        }
    } else if (PosState != NpcPostionState::inScreen) {
        OnInScreen();
    }
}

void RegisterNpcBase(Engine::ComponentRegistry& registry) {
    registry.Register<NpcBase>("NpcBase")
        .Inherit<Node>("Node")
        .Field("renderObjectTrans", &NpcBase::renderObjectTrans)
        .Field("offSize", &NpcBase::offSize)
        .Field("npctype", &NpcBase::npctype);
}

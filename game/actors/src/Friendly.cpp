/*
 * Handles pick-ups that strengthen the player or change the level's speed, and one-shot triggers
 * that act on a group of actors. Both react only when the player touches them. A pick-up applies
 * its bonus through the current session, reports it to the host, flashes and queues itself for
 * killing, while a group trigger kills itself at once. The last function registers the game's
 * component types, with shared bases ahead of the types that inherit from them.
 */
#include "game/actors/Friendly.h"

#include <cmath>
#include <limits>

#include <engine/physics.h>
#include <engine/template_binder.h>
#include <engine/templates.h>

#include "game/actors/Bullet.h"
#include "game/actors/Enemy.h"
#include "game/actors/HitEffects.h"
#include "game/actors/Player.h"
#include "game/level/GameContext.h"

namespace {

bool IsPlayer(Engine::TriggerArea& other) {
    NpcBase* npc = other.FindInParent<NpcBase>();
    return npc && npc->Type() == NpcType::player;
}

// Drops the fraction, so 2.9 gives 2 and -2.9 gives -2. NaN gives 0, and larger values are held
// within a range the cast can represent.
int TruncToInt(float v) {
    if (!(v == v)) {
        return 0;
    }
    // The int maximum itself would round up to 2^31 as a float, and casting that is undefined.
    constexpr float kMax = 2147483520.0f;  // the largest float below 2^31
    return static_cast<int>(std::fmax(-kMax, std::fmin(v, kMax)));
}

// The light of a pick-up, in the colour of what it gives (as the display names it).
Engine::Color FlashColor(FriendlyNpcObject::FriendType type) {
    using T = FriendlyNpcObject::FriendType;
    switch (type) {
        case T::attackPower: return {1.0f, 0.61f, 0.42f, 1};
        case T::attackSpeed: return {0.49f, 0.84f, 1.0f, 1};
        case T::invincible: return {1.0f, 0.84f, 0.29f, 1};
        // Covers the attackLine and levelSpeed pick-ups.
        default: return {0.25f, 0.86f, 0.54f, 1};
    }
}

}  // namespace

void FriendlyNpcObject::InitSelf() {
    NpcBase::InitSelf();
    npctype = NpcType::friend_;
    // Stays off until OnInScreen turns it on.
    GetGameObject().SetActive(false);
}

void FriendlyNpcObject::OnInScreen() {
    NpcBase::OnInScreen();
    if (!GetGameObject().ActiveSelf()) {
        GetGameObject().SetActive(true);
    }
}

void FriendlyNpcObject::OnOverScreen() {
    NpcBase::OnOverScreen();
    RemoveFormParent(true);
}

void FriendlyNpcObject::OnTriggerEntered(Engine::TriggerArea& other) {
    // A pick-up that is already dead must not give its bonus a second time.
    if (IsDead()) {
        return;
    }
    if (IsPlayer(other)) {
        PlayerTrigger();
    }
}

void FriendlyNpcObject::PlayerTrigger() {
    LevelRoot* level = GameContext::Session().curLevel.Get();
    PlayerObject* player = GameContext::Session().player;
    // With no current level nothing happens at all: the pick-up is neither used up nor shown as
    // taken.
    if (!level) {
        return;
    }
    // The player's bonuses use this whole number, while levelSpeed passes data on with its
    // fraction. Only levelSpeed and invincible make use of time.
    const int n = TruncToInt(data);
    switch (friendType) {
        case FriendType::attackPower:
            // A missing player only skips the bonus; the host is still told and the pick-up is
            // still used up.
            if (player) {
                player->AddAttackPower(n);
            }
            if (GameHost* host = GameContext::Host()) {
                host->ShowPowerAdd(n);
            }
            break;
        case FriendType::attackSpeed:
            if (player) {
                player->AddAttackSpeed(n);
            }
            if (GameHost* host = GameContext::Host()) {
                host->ShowSpeedAdd(n);
            }
            break;
        case FriendType::attackLine:
            if (player) {
                player->AddAttackLine(n);
            }
            break;
        case FriendType::levelSpeed: level->AddLevelMoveSpeed(data, time); break;
        case FriendType::invincible:
            if (player) {
                player->AddInvincible(n, time);
            }
            break;
    }
    if (GameHost* host = GameContext::Host(); !hitSound.empty() && host) {
        host->PlaySound(hitSound, "playerHit");
    }
    if (GameHost* host = GameContext::Host()) {
        host->PowerUpTaken(static_cast<int>(friendType));
    }
    HitEffects::Flash(GetTransform().GetPosition(), FlashColor(friendType));
    AddToKillQueue();
}

void FriendlyNpcObject::Kill() {
    // Lets the removal below happen once, even if Kill is called again.
    if (State == NodeState::killed) {
        return;
    }
    RemoveFormParent(true);
    NpcBase::Kill();
}

// Works once: after the first touch by the player it kills and removes itself, even when no group
// is set. The life event leaves the group alone but still spends the trigger.
void NpcActionEvent::OnTriggerEntered(Engine::TriggerArea& other) {
    if (State == NodeState::killed || !IsPlayer(other)) {
        return;
    }
    if (NpcGroup* target = group.Get()) {
        switch (npcevent) {
            case NpcEvent::kill: target->Kill(); break;
            // Only sets the flag; the group itself does the moving.
            case NpcEvent::run: target->isStartMove = true; break;
            case NpcEvent::life: break;
        }
    }
    Kill();
    RemoveFormParent(false);
}

void RegisterFriendlyComponents(Engine::ComponentRegistry& registry) {
    registry.Register<FriendlyNpcObject>("FriendlyNpcObject")
        .Inherit<NpcBase>("NpcBase")
        .Field("friendType", &FriendlyNpcObject::friendType)
        .Field("data", &FriendlyNpcObject::data)
        .Field("time", &FriendlyNpcObject::time)
        .Field("hitSound", &FriendlyNpcObject::hitSound);
    registry.Register<NpcActionEvent>("NpcActionEvent")
        .Inherit<Node>("Node")
        .Field("npcevent", &NpcActionEvent::npcevent)
        .Field("group", &NpcActionEvent::group);
}

// RegisterNpcBase comes before the enemy and friendly types, which name NpcBase as their parent;
// keep that order when adding more.
void RegisterGameComponents(Engine::ComponentRegistry& registry) {
    Engine::Physics2D::RegisterComponentTypes(registry);
    RegisterLevelComponents(registry);
    RegisterNpcBase(registry);
    RegisterBulletComponents(registry);
    RegisterEnemyComponents(registry);
    RegisterPlayerComponents(registry);
    RegisterFriendlyComponents(registry);
}

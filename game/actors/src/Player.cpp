/*
 * Flies the player's plane and carries the player's upgrades from one plane to the next.
 * PlayerObject holds the bonus totals and the current plane, and forwards updates, runs and resets
 * to its PlayerControl. PlayerControl turns touch or steering into a clamped, collision-tested
 * move, counts down invincibility and pauses its muzzle whenever it is not flying. When the plane
 * is swapped, the new one takes over the old one's position and state, and the totals are then
 * pushed into its muzzle.
 */
#include "game/actors/Player.h"

#include <algorithm>
#include <cmath>

#include <corvantis/assets/PlayAudioManager.h>
#include <corvantis/core/DLog.h>
#include <engine/input.h>
#include <engine/resources.h>
#include <engine/scene.h>
#include <engine/template_binder.h>
#include <engine/templates.h>
#include <engine/world.h>

#include "game/actors/Bullet.h"
#include "game/data/ConfigManager.h"
#include "game/data/Configs.h"
#include "game/data/PlayerInfo.h"
#include "game/level/GameContext.h"

using Engine::Vec2;
using Engine::Vec3;
using ScriptProject::Config::ItemConfig;
using ScriptProject::Config::ItemDefine;

namespace {

// A missing item table or record gives false just like a wrong kind, so the Checked functions fall
// back to their default in all three cases.
bool IsItemOfKind(int id, ItemDefine kind) {
    const ItemConfig* items = ConfigManager::Get<ItemConfig>();
    const auto* record = items ? items->Item(id) : nullptr;
    return record && record->type == static_cast<int>(kind);
}

// The world point under a design-screen point, through the game camera.
Vec3 ScreenToWorld(Vec2 screen) {
    if (GameHost* host = GameContext::Host()) {
        return host->ScreenToWorld(screen);
    }
    const Engine::Rect& r = GameContext::Session().ScreenRect;
    // Without a host the 720 by 1280 design screen is stretched linearly over ScreenRect: x 360
    // lands on the horizontal middle and y 0 on the lower edge.
    return {r.XMin() + screen.x / 720.0f * r.width, r.YMin() + screen.y / 1280.0f * r.height, 0};
}

}  // namespace

// ---- PlayerControl

int PlayerControl::AttackPower() const { return muzzle() ? muzzle()->data().attackPower : 0; }
int PlayerControl::BulletAttackPower() const { return muzzle() ? muzzle()->BulletAttackPower : 0; }
int PlayerControl::AttackSpeed() const { return muzzle() ? muzzle()->data().attackSpeed : 0; }

void PlayerControl::InitSelf() {
    npctype = NpcType::player;
    PosState = NpcPostionState::upScreen;
    State = NodeState::wait;
    playerState = PlayerState::normal;
    curHeight = startHeight;
    mesh = Engine::Ref<Engine::GameObject>(&GetGameObject());
    if (Engine::Transform* shield = GetTransform().Find("invincible")) {
        invincibleObject = Engine::Ref<Engine::GameObject>(&shield->GetGameObject());
        shield->GetGameObject().SetActive(false);
    }
    MeshTransform().SetPosition({0, GameContext::Session().ScreenRect.YMin() + startHeight, 0});
    // A repeated InitSelf keeps the existing voice; without this test each run would add and
    // register another one.
    if (!fireSource) {
        auto& voice = GetGameObject().AddComponent<Engine::AudioSource>();
        voice.SetLoop(false);
        voice.SetClip(fireSound.empty() ? nullptr : Engine::AudioClip::Load(fireSound));
        // As an outside voice the sound switch and the volumes reach it.
        Corvantis::PlayAudioManager::AddOutSideAudioSource(&voice);
        fireSource = Engine::Ref<Engine::AudioSource>(&voice);
    }
    if (MuzzleBase* m = muzzle()) {
        m->InitData(&MeshTransform().GetGameObject(), PlayerObject::CheckedBulletId(PlayerInfo::nowBullet));
        m->fireSource = fireSource;
        // Matches the wait state set above; Run releases the muzzle together with the movement.
        m->Pause = true;
    }
}

void PlayerControl::UpdateNode(float dt) {
    // Runs in every state, so the screen position is also tracked while the plane waits; input and
    // the invincibility countdown need the normal state.
    NpcBase::UpdateNode(dt);
    if (State != NodeState::normal) {
        return;
    }
    UpdateInv(dt);
    // Starting from the present position means that a frame without input still goes through
    // MovePlayer, which fits the plane to the current screen again.
    Vec3 target = MeshTransform().GetPosition();
    Engine::World& ours = GetGameObject().GetWorld();
    if (Engine::Input::TouchCount(ours) > 0) {
        Vec2 p = Engine::Input::GetTouch(ours, 0).position;
        Vec3 world = ScreenToWorld(p);
        target = {world.x, world.y, target.z};
    } else if (float steer = Engine::Input::MoveDirection(ours).x; steer != 0) {
        // Keys, d-pad and stick steer at a set speed; a touch takes over at once.
        target.x += steer * kSteerSpeed * dt;
    }
    MovePlayer(target);
}

void PlayerControl::UpdateInv(float dt) {
    if (playerState == PlayerState::invincible) {
        // With 1 second left and steps of 0.4 the timer goes 0.6, 0.2, -0.2, so the shield drops
        // on the third update.
        invincibleTimer -= dt;
        if (invincibleTimer <= 0) {
            RestInvincible();
        }
    }
}

// Only the x of scenePos counts; the height always comes from curHeight above the lower screen
// edge. With a screen from -5 to 5 and offSize.x 1, a target of 7 is clamped to 4.
void PlayerControl::MovePlayer(Vec3 scenePos) {
    const Engine::Rect& screen = GameContext::Session().ScreenRect;
    Vec3 current = MeshTransform().GetPosition();
    curPos = {scenePos.x, screen.YMin() + curHeight, current.z};
    float lo = screen.XMin() + offSize.x;
    float hi = screen.XMax() - offSize.x;
    // std::clamp is undefined when its lower bound exceeds the upper one, so the bounds must be
    // brought together first.
    if (lo > hi) {
        lo = hi = screen.Center().x;  // wider than the screen: keep it centred
    }
    curPos.x = std::clamp(curPos.x, lo, hi);
    // GetCanMove tests curPos, which therefore has to be set by now. A refused move leaves the
    // plane where it is, while an invincible plane skips the test and passes through blockers.
    if (playerState == PlayerState::normal && !GetCanMove()) {
        return;
    }
    MeshTransform().SetPosition(curPos);
}

// Tests the destination first, with a box of the plane's full size, then the way there with three
// rays. The box alone would miss a blocker thinner than the step that lies between the two
// positions.
bool PlayerControl::GetCanMove() {
    namespace P = Engine::Physics2D;
    if (P::OverlapBox({curPos.x, curPos.y}, {2 * offSize.x, 2 * offSize.y}, 0, moveTestCol, kBlockMask) > 0) {
        return false;
    }
    Vec3 current = MeshTransform().GetPosition();
    Vec3 delta = curPos - current;
    float length = Vec2{delta.x, delta.y}.Length();
    if (!(length > 0)) {
        return true;  // no move: nothing to cross
    }
    moveTestOffY = {0, offSize.y, 0};
    // The rays start at the lower edge, centre and upper edge of the plane: for a height of 2 and
    // offSize.y 0.5 that is 1.5, 2 and 2.5.
    Vec3 base = current - moveTestOffY;
    for (int i = 0; i < 3; ++i) {
        Vec3 from = base + moveTestOffY * static_cast<float>(i);
        if (P::Raycast({from.x, from.y}, {delta.x, delta.y}, length, moveTestRayHit, kBlockMask) > 0) {
            return false;
        }
    }
    return true;
}

void PlayerControl::PlayerInvincible(float time) {
    playerState = PlayerState::invincible;
    // Replaces the remaining time instead of adding to it: a grant of 2 seconds with 3 left
    // shortens the protection to 2.
    invincibleTimer = time;
    if (Engine::GameObject* shield = invincibleObject.Get()) {
        shield->SetActive(true);
    }
}

void PlayerControl::RestInvincible() {
    playerState = PlayerState::normal;
    if (Engine::GameObject* shield = invincibleObject.Get()) {
        shield->SetActive(false);
    }
}

void PlayerControl::Run() {
    State = NodeState::normal;
    if (MuzzleBase* m = muzzle()) {
        m->Pause = false;
    }
}

void PlayerControl::Wait() {
    State = NodeState::wait;
    if (MuzzleBase* m = muzzle()) {
        m->Pause = true;
    }
}

// Derives the pause from State again, for when State was assigned directly and not through Run or
// Wait.
void PlayerControl::ChoseMuzzlePause() {
    if (MuzzleBase* m = muzzle()) {
        m->Pause = State != NodeState::normal;
    }
}

// Leaves playerState and its timer alone; a running invincibility stands still while the plane
// waits and continues after Run.
void PlayerControl::Rest() {
    MeshTransform().SetPosition({0, GameContext::Session().ScreenRect.YMin() + startHeight, 0});
    Wait();
    if (MuzzleBase* m = muzzle()) {
        m->RestAllBullet();
    }
}

void PlayerControl::ReLife() {
    // Protection comes before Run, so Kill already refuses contacts when the plane is flying
    // again.
    PlayerInvincible(PlayerObject::relifeInvincibleTime);
    Run();
}

void PlayerControl::Kill() {
    // Only a flying plane can die: not while waiting over the result screen, and only
    // once for several contacts in one step (the controller pauses on the first).
    if (State != NodeState::normal || playerState != PlayerState::normal) {
        return;
    }
    if (GameHost* host = GameContext::Host()) {
        host->PlayerDead();
    }
}

// Takes the voice that InitSelf registered off the audio manager's outside list.
void PlayerControl::OnDestroyed() {
    NpcBase::OnDestroyed();
    // A manager already gone at shutdown is not made again for this.
    if (Corvantis::PlayAudioManager::Existing()) {
        Corvantis::PlayAudioManager::RemoveOutSideAudioSource(fireSource.Get());
    }
}

void PlayerControl::CopyState(PlayerControl* other) {
    if (!other) {
        return;
    }
    MeshTransform().SetPosition(other->MeshTransform().GetPosition());
    State = other->State;
    playerState = other->playerState;
    invincibleTimer = other->invincibleTimer;
    // Copying playerState does not show this plane's own shield object, so the effect is started
    // again with the time that was left.
    if (playerState == PlayerState::invincible) {
        PlayerInvincible(invincibleTimer);
    }
    ChoseMuzzlePause();
}

// ---- PlayerObject

int PlayerObject::FinalPower() const {
    PlayerControl* ctl = playerctl.Get();
    // Bonus, muzzle power and bullet power add up: 5, 10 and 3 give 18. Without a plane only the
    // bonus remains.
    return AttackPower + (ctl ? ctl->AttackPower() + ctl->BulletAttackPower() : 0);
}

int PlayerObject::FinalSpeed() const {
    PlayerControl* ctl = playerctl.Get();
    return AttackSpeed + (ctl ? ctl->AttackSpeed() : 0);
}

// The default is returned without being looked up itself, which is why LoadPlane still checks that
// a record exists.
int PlayerObject::CheckedPlaneId(int id) {
    if (IsItemOfKind(id, ItemDefine::plane)) {
        return id;
    }
    DLog::LogError("PlayerObject: plane " + std::to_string(id) + " is not a plane item; using plane " +
                   std::to_string(kDefaultPlane));
    return kDefaultPlane;
}

int PlayerObject::CheckedBulletId(int id) {
    if (IsItemOfKind(id, ItemDefine::bullet)) {
        return id;
    }
    DLog::LogError("PlayerObject: bullet " + std::to_string(id) + " is not a bullet item; using bullet " +
                   std::to_string(kDefaultBullet));
    return kDefaultBullet;
}

// Builds the new plane completely before letting go of the old one. Each early return leaves
// planeObject and playerctl as they were, so a failed load keeps the current plane in play.
void PlayerObject::LoadPlane() {
    const ItemConfig* items = ConfigManager::Get<ItemConfig>();
    int id = CheckedPlaneId(PlayerInfo::nowPlane);
    const auto* record = items ? items->Item(id) : nullptr;
    if (!record) {
        DLog::LogError("PlayerObject: no plane record " + std::to_string(id));
        return;
    }
    // Both must be read before the references below are pointed at the new plane, or the old one
    // could be neither copied from nor destroyed.
    PlayerControl* old = playerctl.Get();
    Engine::GameObject* oldObject = planeObject.Get();
    Engine::Transform* root =
        GameContext::Session().gameRoot ? &GameContext::Session().gameRoot->GetTransform() : nullptr;
    // In the game root's world (the current one before a root exists).
    Engine::World& world = root ? root->GetGameObject().GetWorld() : Engine::World::Current();
    Engine::GameObject* plane = Engine::Resources::Instantiate(world, record->resname, root);
    if (!plane) {
        DLog::LogError("PlayerObject: no plane template at " + record->resname);
        return;
    }
    plane->SetName(record->name);
    plane->GetTransform().SetPosition(GameContext::Session().PlayerStartPostion);
    PlayerControl* ctl = plane->GetComponentInChildren<PlayerControl>(true);
    if (!ctl) {
        DLog::LogError("PlayerObject: the plane template " + record->resname + " has no PlayerControl");
        plane->GetScene().Destroy(plane);
        return;
    }
    planeObject = Engine::Ref<Engine::GameObject>(plane);
    playerctl = Engine::Ref<PlayerControl>(ctl);
    ctl->playerobj = this;
    ctl->Init();
    // Follows Init so that the old plane's position, state and shield win over the starting
    // values; on the first load old is null and those values stay.
    ctl->CopyState(old);
    if (oldObject) {
        // Waiting for the frame's end keeps the old plane valid for code still running on it
        // during the swap.
        oldObject->GetScene().DestroyAtFrameEnd(oldObject);
    }
    SetMuzzleData();
}

void PlayerObject::SetMuzzleData() {
    PlayerControl* ctl = playerctl.Get();
    MuzzleBase* m = ctl ? ctl->muzzle() : nullptr;
    if (!m) {
        return;
    }
    m->SetAttackPower(AttackPower);
    m->SetAttackSpeed(AttackSpeed);
    int lines = std::max(AttackLine, ctl->attackLine);
    // AddAttackLine adds to the total, so it has to start from 0. With 2 lines held, a plane
    // minimum of 3 and a maximum of 4, the result is 3; without the reset it would be 5, cut to 4.
    AttackLine = 0;
    AddAttackLine(lines);
}

void PlayerObject::AddAttackPower(int data) {
    AttackPower += data;
    if (PlayerControl* ctl = playerctl.Get(); ctl && ctl->muzzle()) {
        // The muzzle receives the new total, not the increment. With no muzzle the total is still
        // kept, and SetMuzzleData hands it over after the next load.
        ctl->muzzle()->SetAttackPower(AttackPower);
    }
}

void PlayerObject::AddAttackSpeed(int data) {
    AttackSpeed += data;
    if (PlayerControl* ctl = playerctl.Get(); ctl && ctl->muzzle()) {
        ctl->muzzle()->SetAttackSpeed(AttackSpeed);
    }
}

void PlayerObject::AddAttackLine(int line) {
    PlayerControl* ctl = playerctl.Get();
    MuzzleBase* m = ctl ? ctl->muzzle() : nullptr;
    AttackLine += line;
    if (m) {
        // The stored total is cut as well, so lines beyond this muzzle's maximum are lost and do
        // not return with a later plane. Without a muzzle the total is not capped until
        // SetMuzzleData runs.
        AttackLine = std::min(AttackLine, m->MaxLine());
        m->SetAttackLine(AttackLine);
    }
}

void PlayerObject::AddInvincible(int /*data*/, float time) {
    if (PlayerControl* ctl = playerctl.Get()) {
        ctl->PlayerInvincible(time);
    }
}

// The totals are cleared first so that SetMuzzleData pushes zero bonuses into the muzzle; the line
// count falls back to the plane's own attackLine, within the muzzle's maximum.
void PlayerObject::RestPlayer() {
    RestData();
    if (PlayerControl* ctl = playerctl.Get()) {
        ctl->Rest();
    }
    SetMuzzleData();
}

void PlayerObject::RestData() { AttackSpeed = AttackPower = AttackLine = 0; }

void PlayerObject::ReLife() {
    if (PlayerControl* ctl = playerctl.Get()) {
        ctl->ReLife();
    }
}

void PlayerObject::Run() {
    if (PlayerControl* ctl = playerctl.Get()) {
        ctl->Run();
    }
}

void PlayerObject::Update(float dt) {
    if (PlayerControl* ctl = playerctl.Get()) {
        ctl->UpdateNode(dt);
    }
}

void RegisterPlayerComponents(Engine::ComponentRegistry& registry) {
    // Through NpcBase a plane template can also set offSize, which decides both the side margins
    // and the size of the collision box.
    registry.Register<PlayerControl>("PlayerControl")
        .Inherit<NpcBase>("NpcBase")
        .Field("fireSound", &PlayerControl::fireSound)
        .Field("startHeight", &PlayerControl::startHeight)
        .Field("attackLine", &PlayerControl::attackLine)
        .Field("_muzzle", &PlayerControl::_muzzle);
}

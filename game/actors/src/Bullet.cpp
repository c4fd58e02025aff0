/*
 * Bullets circulate between two lists of their muzzle: bulletCache holds spent ones, bulletLife
 * those in flight. InitData loads the bullet template and fills the cache; each UpdateNode then
 * moves the live bullets, collects the spent ones and fires the next volley, in that order. A
 * bullet flies either in a slot of its pool or, when JoinPool refuses it, by its own transform,
 * and Fire, Kill and Advance branch on this. Both paths share State: a bullet marked killed is put
 * back in the cache by the next UpdateBullet walk.
 */
#include "game/actors/Bullet.h"

#include <algorithm>
#include <cmath>

#include <corvantis/core/DLog.h>
#include <engine/resources.h>
#include <engine/scene.h>
#include <engine/template_binder.h>

#include "game/data/ConfigManager.h"
#include "game/data/Configs.h"
#include "game/level/GameContext.h"

using Engine::Vec3;
using ScriptProject::Config::ItemConfig;
using ScriptProject::Config::ItemDefine;

// ---- BulletBase

void BulletBase::InitSelf() {
    NpcBase::InitSelf();
    npctype = NpcType::bullet;
    FinalAttack = attack;
    Engine::RigidBody2D* body = GetGameObject().GetComponent<Engine::RigidBody2D>();
    if (!body) {
        body = &GetGameObject().AddComponent<Engine::RigidBody2D>();
    }
    // Kinematic, because the pool or the transform places the bullet; forces must not move it.
    body->bodyType = Engine::BodyType::Kinematic;
    rig = Engine::Ref<Engine::RigidBody2D>(body);
    Engine::GameObject* render = renderObjectTrans.Get();
    // Kept as a flag so that JoinPool and Advance need not look the render object up again. It is
    // not refreshed if renderObjectTrans changes later.
    rendersSelf = !render || render == &GetGameObject();
}

// Replaces the earlier bonus instead of adding to it, so a reused bullet does not gather power
// from volley to volley.
void BulletBase::SetAttack(int a) { FinalAttack = a + attack; }

// Gives the bullet a slot in `into`. On refusal pool and poolSlot keep their old values, so the
// caller can still fall back to the transform.
bool BulletBase::JoinPool(const std::shared_ptr<Engine::BulletPool>& into) {
    if (!into || !rendersSelf || !ChildList.empty() || GetTransform().ChildCount() != 0) {
        return false;
    }
    auto* area = GetGameObject().GetComponent<Engine::TriggerArea>();
    if (!area) {
        return false;
    }
    // The old slot number means something only in the pool that gave it, so any other pool gets
    // -1.
    const std::int32_t slot = into->Adopt(*area, *this, into == pool ? poolSlot : -1);
    if (slot < 0) {
        return false;
    }
    pool = into;
    poolSlot = slot;
    return true;
}

Vec3 BulletBase::Position() const { return Pooled() ? pool->Position(poolSlot) : GetTransform().GetPosition(); }

void BulletBase::Fire(Vec3 dir, Vec3 pos, float /*offx*/) {
    speedDir = dir;
    // Activation comes before the pool test below, since a bullet that was switched off may have
    // lost its slot.
    if (!GetGameObject().ActiveSelf()) {
        GetGameObject().SetActive(true);
    }
    if (pool && !pool->Holds(poolSlot)) {
        // Its area left the world (switched off) and is back: into its pool again.
        JoinPool(pool);
    }
    if (Pooled()) {
        pool->Fire(poolSlot, pos, dir, static_cast<float>(moveSpeed), offSize.y);
        // Set here because the pool's common loop reports only the bullets that leave; one in
        // flight gets no zone test of its own.
        PosState = NpcPostionState::inScreen;
    } else {
        GetTransform().SetPosition(pos);
        if (Engine::RigidBody2D* body = rig.Get()) {
            body->velocity = {};
            body->angularVelocity = 0;
        }
    }
    State = NodeState::normal;
    v0 = va = 0;
    vatimer = vt;  // no glide unless a subclass starts one
}

void BulletBase::Kill() {
    State = NodeState::killed;
    if (Pooled()) {
        pool->Spend(poolSlot);  // out of play where it is
    } else {
        // A bullet without a slot has no flag to take it out of play, so it is moved far off the
        // screen instead.
        GetTransform().SetPosition(kParked);
    }
}

// Moves an unpooled bullet along its glide. x is worked out from the start point and the total
// time, not added up per frame, so the path does not depend on the frame rate.
void BulletBase::CXPostion(float dt) {
    if (vatimer >= vt) {
        return;
    }
    // A long frame is cut at vt, so the bullet ends exactly on its line and the test above stops
    // later calls.
    float t = std::clamp(vatimer + dt, 0.0f, vt);
    vatimer = t;
    Engine::Transform& tr = GetTransform();
    Vec3 p = tr.GetPosition();
    xspeed = {xstartpos.x + v0 * t + 0.5f * va * t * t, p.y, p.z};
    tr.SetPosition(xspeed);
}

void BulletBase::Advance(float dt) {
    if (IsDead()) {
        return;
    }
    // Serves a pooled bullet that is updated singly, such as one whose pool is no longer its
    // muzzle's own; the muzzle moves the rest in one loop.
    if (Pooled()) {
        const Engine::Rect& screen = GameContext::Session().ScreenRect;
        Engine::BulletPool::Exit exit{};
        if (!pool->AdvanceOne(poolSlot, dt, screen.YMin(), screen.YMax(), exit)) {
            PosState =
                exit == Engine::BulletPool::Exit::Above ? NpcPostionState::upScreen : NpcPostionState::overScreen;
            Kill();
        }
        return;
    }
    Engine::Transform& tr = GetTransform();
    Vec3 p = tr.GetPosition();
    if (vatimer < vt) {
        float t = std::clamp(vatimer + dt, 0.0f, vt);
        vatimer = t;
        p.x = xstartpos.x + v0 * t + 0.5f * va * t * t;
        xspeed = p;
    }
    const float step = static_cast<float>(moveSpeed) * dt;
    p = p + speedDir * step;
    tr.SetPosition(p);
    // NpcBase's own update is skipped on purpose: its screen test follows here, on the
    // placement just written when the bullet draws itself (no look-up of its render object).
    Node::UpdateNode(dt);  // NOLINT(bugprone-parent-virtual-call)
    const float y = (rendersSelf ? tr : RenderTransform()).GetPosition().y;
    // The margin lets a bullet go fully out of sight before it is culled: with offSize.y at 20 it
    // dies more than 20 above the top edge or below the bottom one.
    const float m = offSize.y;
    const Engine::Rect& screen = GameContext::Session().ScreenRect;
    if (y > screen.YMax() + m) {
        PosState = NpcPostionState::upScreen;
    } else if (y < screen.YMin() - m) {
        PosState = NpcPostionState::overScreen;
    } else {
        PosState = NpcPostionState::inScreen;
        return;
    }
    // Reached only from the two off-screen cases. PosState is set first and Kill leaves it alone,
    // so it still tells which edge was crossed.
    Kill();
}

void BulletObject::Fire(Vec3 dir, Vec3 pos, float offx) {
    if (!IsDead()) {
        return;
    }
    BulletBase::Fire(dir, pos, 0);
    // Restarts the glide that BulletBase::Fire has just switched off, so it must follow that call.
    vatimer = 0;
    xstartpos = pos;
    // Start speed and even braking that bring the sideways speed to 0 exactly at offx after vt
    // seconds. For offx 30 and vt 0.1, v0 is 600 and va is -6000, so at 0.1 s the shift is 60 - 30
    // = 30. With vt at 0 both stay 0 and nothing is divided.
    v0 = vt > 0 ? 2 * offx / vt : 0;
    va = vt > 0 ? -v0 / vt : 0;
    if (Pooled()) {
        pool->Glide(poolSlot, xstartpos.x, v0, va, vt, vt / 3);
        vatimer = vt;  // the pool glides it from here
        return;
    }
    // The first third of the glide is taken at once, so side bullets start apart: for offx 30 and
    // vt 0.1 the shift is already 20 - 3.33 = 16.67.
    CXPostion(vt / 3);
}

// ---- MuzzleBase

float MuzzleBase::FireInterval(int attackSpeed) {
    if (attackSpeed == 0) {
        return 1.0f;
    }
    // Speed 6 gives about 0.167 s. The lower bound is reached at 40, so higher speeds fire no
    // faster.
    return std::clamp(1.0f / static_cast<float>(attackSpeed), 0.025f, 1.0f);
}

void MuzzleBase::InitData(Engine::GameObject* follow, int bulletid) {
    followTrans = Engine::Ref<Engine::GameObject>(follow);
    // -1 keeps the bullet id that the template or an earlier call set.
    if (bulletid == -1) {
        bulletid = muzzleData.bulletid;
    }
    muzzleData.bulletid = bulletid;
    if (!bulletCacheNode) {
        bulletCacheNode =
            Engine::Ref<Engine::GameObject>(&GetGameObject().GetScene().CreateGameObject("cache", &GetTransform()));
    }
    // Muted until a bullet has really been made, so each early return below leaves a muzzle that
    // fires nothing.
    silent = true;
    curBulletPfb.reset();
    BulletAttackPower = 0;
    const ItemConfig* items = ConfigManager::Get<ItemConfig>();
    const auto* record = items ? items->Item(bulletid) : nullptr;
    if (!record || record->type != static_cast<int>(ItemDefine::bullet)) {
        DLog::LogError("cant fount bulletPrefab. id = " + std::to_string(bulletid));
        return;
    }
    curBulletPfb = Engine::Resources::LoadTemplate(GetGameObject().GetWorld(), record->resname);
    if (!curBulletPfb) {
        DLog::LogError("cant fount bulletPrefab. id = " + record->resname);
        return;
    }
    // The first bullet also tests the template: one without a BulletBase gives null, and the
    // template is dropped so that GetBullet does not try it again.
    BulletBase* first = CreatBullet();
    if (!first) {
        DLog::LogError("cant fount bulletPrefab. id = " + record->resname);
        curBulletPfb.reset();
        return;
    }
    silent = false;
    BulletAttackPower = first->attack;
    bulletCache.emplace_back(first);
    // Starts at 1 because the first bullet is already cached; a cacheCount of 10 makes 10 in all.
    for (int i = 1; i < cacheCount; ++i) {
        if (BulletBase* bullet = CreatBullet()) {
            bulletCache.emplace_back(bullet);
        }
    }
}

// Takes the bullet that has rested longest and skips entries whose object is gone. An empty cache
// makes a new bullet, so the stock grows with demand; null means there is no usable template.
BulletBase* MuzzleBase::GetBullet() {
    while (!bulletCache.empty()) {
        Engine::Ref<BulletBase> next = bulletCache.front();
        bulletCache.pop_front();
        if (BulletBase* bullet = next.Get()) {
            return bullet;
        }
    }
    return CreatBullet();
}

BulletBase* MuzzleBase::CreatBullet() {
    if (!curBulletPfb) {
        return nullptr;
    }
    Engine::Transform* parent = bulletCacheNode ? &bulletCacheNode->GetTransform() : &GetTransform();
    Engine::GameObject& object = curBulletPfb->Instantiate(parent);
    BulletBase* bullet = object.GetComponent<BulletBase>();
    if (!bullet) {
        object.GetScene().Destroy(&object);
        return nullptr;
    }
    // Init goes before JoinPool, which reads the rendersSelf flag that InitSelf sets.
    bullet->Init();
    if (const auto& into = PoolFor(parent->GetGameObject()); !bullet->JoinPool(into)) {
        bullet->pool = into;  // taken in when first fired, if it can be then
    }
    // A new bullet must start dead, since BulletObject::Fire ignores a live one.
    bullet->Kill();
    return bullet;
}

const std::shared_ptr<Engine::BulletPool>& MuzzleBase::PoolFor(Engine::GameObject& parent) {
    if (!pool || pool->Space() != &parent) {
        // Bullets made earlier share ownership of the old pool, so it lives on while they hold it.
        pool = std::make_shared<Engine::BulletPool>(parent);
    }
    return pool;
}

void MuzzleBase::SetActive(bool active) {
    if (GetGameObject().ActiveSelf() != active) {
        GetGameObject().SetActive(active);
    }
}

void MuzzleBase::RestAllBullet() {
    for (std::size_t i = bulletLife.size(); i-- > 0;) {
        // Copied before the erase, which destroys the list entry. Going from the end keeps the
        // remaining indices valid.
        Engine::Ref<BulletBase> ref = bulletLife[i].bullet;
        bulletLife.erase(bulletLife.begin() + static_cast<std::ptrdiff_t>(i));
        if (BulletBase* bullet = ref.Get()) {
            bullet->Kill();
            bulletCache.push_back(ref);
        }
    }
}

void MuzzleBase::UpdateBullet(float dt) {
    // A walk from the end that keeps the live bullets in order: each kept entry moves
    // once to its place from the back, and the spent ones leave in one erase at the end.
    // A bullet in the muzzle's pool is told live or spent by its pool's flag, without
    // reading the bullet, and is moved afterwards with all the others in one loop over
    // the pool; one that moves by its transform is moved here.
    Engine::BulletPool* const own = pool.get();
    if (own) {
        own->Prune();
    }
    std::size_t kept = bulletLife.size();
    for (std::size_t i = bulletLife.size(); i-- > 0;) {
        const LiveBullet& entry = bulletLife[i];
        bool live;
        // The slot counts only in the pool it was listed with, so an entry from another pool takes
        // the slower path below.
        if (own && entry.pool == own && own->Flying(entry.slot)) {
            live = true;  // moved below with the pool
        } else {
            BulletBase* bullet = entry.Get();
            live = bullet && !bullet->IsDead();
            if (live) {
                bullet->Advance(dt);
            }
        }
        if (live) {
            // With A and C live and B spent, C stays at 2, B goes to the cache, A moves from 0 to
            // 1, and erasing the first entry leaves A, C.
            if (--kept != i) {
                bulletLife[kept] = bulletLife[i];
            }
            continue;
        }
        // An entry whose bullet was destroyed is dropped without reaching the cache.
        if (entry.Get()) {
            bulletCache.push_back(entry.bullet);
        }
    }
    bulletLife.erase(bulletLife.begin(), bulletLife.begin() + static_cast<std::ptrdiff_t>(kept));
    if (!own) {
        return;
    }
    // The pool's bullets in play fly, and those that left the screen are culled.
    const Engine::Rect& screen = GameContext::Session().ScreenRect;
    mLeft.clear();
    own->Advance(dt, screen.YMin(), screen.YMax(), mLeft);
    for (const Engine::BulletPool::Left& left : mLeft) {
        // The cast holds because JoinPool enters each bullet as the owner of its slot.
        if (auto* bullet = static_cast<BulletBase*>(own->OwnerOf(left.slot))) {
            bullet->PosState =
                left.exit == Engine::BulletPool::Exit::Above ? NpcPostionState::upScreen : NpcPostionState::overScreen;
            // The entry stays in bulletLife for now; the next walk finds the bullet dead and
            // caches it.
            bullet->State = NodeState::killed;
        }
    }
}

void MuzzleBase::UpdateNode(float dt) {
    if (!GetGameObject().ActiveInHierarchy()) {
        return;
    }
    Node::UpdateNode(dt);
    // Before Fire, so that bullets just spent can be used again in this volley and new ones make
    // their first move on the next update.
    UpdateBullet(dt);
    Fire(dt);
}

void MuzzleBase::FireVolley(float dt, const float* offsets, std::size_t count) {
    // Pausing stops the timer too, so no waiting time builds up for the moment it ends.
    if (Pause) {
        return;
    }
    fireStepTimer += dt;
    if (fireStepTimer < FireInterval(AttackSpeed)) {
        return;
    }
    // Time beyond the interval is dropped, so one call fires at most one volley. At speed 6 with
    // steps of 0.1 s, a volley leaves every 0.2 s.
    fireStepTimer = 0;
    if (silent) {
        return;
    }
    Engine::GameObject* follow = followTrans.Get();
    Vec3 origin = (follow ? follow->GetTransform().GetPosition() : GetTransform().GetPosition()) + muzzleData.firePoint;
    float angle = GetTransform().GetRotation() * Engine::kDegToRad;
    // The muzzle's own up direction: (0, 1) at 0 degrees, (-1, 0) at 90. The fire point above is
    // added unrotated.
    Vec3 up{-std::sin(angle), std::cos(angle), 0};
    for (std::size_t i = 0; i < count; ++i) {
        BulletBase* bullet = GetBullet();
        if (!bullet) {
            break;
        }
        // AttackPower already includes the muzzle's share: a bonus of 4 with the default 6 makes
        // 10, and a bullet with attack 10 then carries 20.
        bullet->SetAttack(AttackPower);
        bullet->Fire(up, origin, offsets[i]);
        // Listed after Fire, which may give the bullet a new slot; LiveBullet copies pool and slot
        // as they are at this moment.
        bulletLife.emplace_back(bullet);
    }
    ++volleys;
    if (Engine::AudioSource* voice = fireSource.Get()) {
        voice->Play();  // from the start: volleys restart the one voice, never pile up
    }
}

// ---- variants

void MuzzleNormal::SetAttackLine(int l) {
    MuzzleBase::SetAttackLine(l);
    // The base call has capped the lines at maxLine; a negative number counts as none.
    const int n = std::max(AttackLine, 0);
    if (static_cast<int>(AttackPointsX.size()) == n) {
        return;
    }
    AttackPointsX.assign(static_cast<std::size_t>(n), 0.0f);
    const float d = muzzleData.fireLineDis;
    for (int i = 0; i < n; ++i) {
        // Spreads the lines evenly around 0: at a distance of 30, three lines give -30, 0, 30 and
        // two give -15, 15.
        AttackPointsX[static_cast<std::size_t>(i)] =
            d * 0.5f - d * static_cast<float>(n) * 0.5f + d * static_cast<float>(i);
    }
}

void MuzzleNormal::Fire(float dt) {
    // AttackLine is a public field and may differ from the number of offsets, so the smaller one
    // keeps the read inside the array.
    const std::size_t lines = std::min(AttackPointsX.size(), static_cast<std::size_t>(std::max(AttackLine, 0)));
    FireVolley(dt, AttackPointsX.data(), lines);
}

void MuzzleOneLine::Fire(float dt) {
    // A zero offset gives a zero glide, so the bullet flies straight whatever AttackLine says.
    const float zero = 0;
    FireVolley(dt, &zero, 1);
}

// ---- registry

void RegisterBulletComponents(Engine::ComponentRegistry& registry) {
    // Each type here is registered before those that inherit from it.
    registry.Register<BulletBase>("BulletBase")
        .Inherit<NpcBase>("NpcBase")
        .Field("attack", &BulletBase::attack)
        .Field("moveSpeed", &BulletBase::moveSpeed)
        .Field("vt", &BulletBase::vt);
    registry.Register<BulletObject>("BulletObject").Inherit<BulletBase>("BulletBase");
    auto muzzleData = [](MuzzleBase& muzzle, const Engine::Json& j, Engine::BuildContext& ctx) {
        if (!j.is_object()) {
            ctx.Fail("expected an object of muzzle data");
        }
        MuzzleData& d = muzzle.muzzleData;
        // Keys left out keep the values MuzzleData starts with, while an unknown key is reported,
        // so a misspelt name does not pass unnoticed.
        for (const auto& [key, value] : j.items()) {
            // Puts the key into the context while its value is read, so a failure can be traced to
            // that field.
            Engine::BuildContext::Scope scope(ctx, key);
            if (key == "firePoint") {
                Engine::FieldCodec<Vec3>::Read(value, d.firePoint, ctx);
            } else if (key == "bulletid") {
                Engine::FieldCodec<int>::Read(value, d.bulletid, ctx);
            } else if (key == "fireLineDis") {
                Engine::FieldCodec<float>::Read(value, d.fireLineDis, ctx);
            } else if (key == "maxLine") {
                Engine::FieldCodec<int>::Read(value, d.maxLine, ctx);
            } else if (key == "attackPower") {
                Engine::FieldCodec<int>::Read(value, d.attackPower, ctx);
            } else if (key == "attackSpeed") {
                Engine::FieldCodec<int>::Read(value, d.attackSpeed, ctx);
            } else {
                ctx.Fail("unknown muzzle data field '" + key + "'");
            }
        }
    };
    registry.Register<MuzzleBase>("MuzzleBase")
        .Inherit<Node>("Node")
        .Custom("muzzleData", muzzleData)
        .Field("cacheCount", &MuzzleBase::cacheCount);
    registry.Register<MuzzleNormal>("MuzzleNormal").Inherit<MuzzleBase>("MuzzleBase");
    registry.Register<MuzzleOneLine>("MuzzleOneLine").Inherit<MuzzleBase>("MuzzleBase");
}

#pragma once
// Muzzles and their pooled bullets. A bullet's motion is data (direction, speed and the
// sideways glide to its line) kept in the muzzle's Engine::BulletPool, which moves every
// bullet in play in one loop over its arrays, tests it against the screen and places its
// trigger area; a bullet that leaves the screen or is spent on a hit goes out of play (a
// flag), and the muzzle takes it back into its cache. Bullet objects are never destroyed
// while their muzzle lives. A bullet the pool cannot hold (one with children, drawn by
// another object, or not a direct child of the muzzle's cache) moves by its transform.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <engine/audio.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/physics.h>
#include <engine/templates.h>

#include "game/actors/NpcBase.h"

class BulletBase : public NpcBase {
public:
    int attack = 10;
    int moveSpeed = 1700;
    Engine::Ref<Engine::RigidBody2D> rig;
    Engine::Vec3 speedDir{0, 1, 0};
    int FinalAttack = 10;

    // The sideways glide of a side line (zero for the middle line).
    float v0 = 0;
    float vt = 0.1f;
    float va = 0;
    float vatimer = 0;
    Engine::Vec3 xspeed;
    Engine::Vec3 xstartpos;
    // Whether the bullet draws itself (its render object is its own), as of InitSelf.
    bool rendersSelf = true;
    // The pool it flies in and its slot there (none: it moves by its transform).
    std::shared_ptr<Engine::BulletPool> pool;
    std::int32_t poolSlot = -1;

    int AttackPower() const { return attack; }
    void InitSelf() override;
    virtual void SetAttack(int a);
    virtual void Fire(Engine::Vec3 dir, Engine::Vec3 pos, float offx);
    void Kill() override;
    void UpdateNode(float dt) override { Advance(dt); }
    // The hot update: glide, fly, then the screen test that culls it.
    void Advance(float dt);
    void CXPostion(float dt);
    // Whether it flies in its pool now.
    bool Pooled() const { return pool && pool->Holds(poolSlot); }
    // Its world position now (a pooled bullet's transform is written only before drawing).
    Engine::Vec3 Position() const;
    // Takes it into the pool when it can fly there; true when it does.
    bool JoinPool(const std::shared_ptr<Engine::BulletPool>& into);

    static constexpr Engine::Vec3 kParked{9999, 9999, 9999};
};

// The bullet the game fires: a live bullet ignores a second Fire, and a side-line
// bullet glides to its line within vt seconds.
class BulletObject : public BulletBase {
public:
    void Fire(Engine::Vec3 dir, Engine::Vec3 pos, float offx) override;
};

struct MuzzleData {
    Engine::Vec3 firePoint{0, 50, 0};
    int bulletid = 0;
    float fireLineDis = 30;
    int maxLine = 3;
    int attackPower = 6;
    int attackSpeed = 6;
};

// A bullet in flight as its muzzle lists it: the pool and slot it flew in when listed,
// so the muzzle's walk tells a pooled bullet's state without reading the bullet.
struct LiveBullet {
    LiveBullet(BulletBase* b)  // NOLINT(google-explicit-constructor): listed as the bullet itself
        : bullet(b), pool(b ? b->pool.get() : nullptr), slot(b ? b->poolSlot : -1) {}
    Engine::Ref<BulletBase> bullet;
    const Engine::BulletPool* pool = nullptr;
    std::int32_t slot = -1;
    BulletBase* Get() const { return bullet.Get(); }
    BulletBase* operator->() const { return bullet.Get(); }
};

class MuzzleBase : public Node {
public:
    MuzzleData muzzleData;
    Engine::Ref<Engine::GameObject> followTrans;
    Engine::Ref<Engine::GameObject> bulletCacheNode;
    std::shared_ptr<const Engine::Template> curBulletPfb;
    int cacheCount = 10;
    std::deque<Engine::Ref<BulletBase>> bulletCache;
    std::vector<LiveBullet> bulletLife;
    // Where its bullets fly (made for the cache object with the first bullet).
    std::shared_ptr<Engine::BulletPool> pool;
    // The gun's voice, restarted by every volley; may be absent.
    Engine::Ref<Engine::AudioSource> fireSource;
    std::uint64_t volleys = 0;  // volleys fired since the muzzle was made
    int AttackLine = 0;
    int AttackPower = 0;
    int AttackSpeed = 0;
    int BulletAttackPower = 0;
    float fireStepTimer = 0;
    bool Pause = false;
    // No usable bullet: the muzzle fires nothing.
    bool silent = false;

    const MuzzleData& data() const { return muzzleData; }
    int MaxLine() const { return muzzleData.maxLine; }

    virtual void InitData(Engine::GameObject* follow, int bulletid);
    virtual BulletBase* GetBullet();
    virtual BulletBase* CreatBullet();
    virtual void SetActive(bool active);
    virtual void RestAllBullet();
    virtual void SetAttackPower(int p) { AttackPower = p + muzzleData.attackPower; }
    virtual void SetAttackLine(int l) { AttackLine = std::min(l, muzzleData.maxLine); }
    virtual void SetAttackSpeed(int s) { AttackSpeed = s + muzzleData.attackSpeed; }
    virtual void UpdateBullet(float dt);
    virtual void Fire(float /*dt*/) {}
    void UpdateNode(float dt) override;

    // Seconds between volleys for an attack speed: 1 s for 0, else 1/s within [0.025, 1].
    static float FireInterval(int attackSpeed);

protected:
    // The muzzle's pool for bullets made under `parent` (a new pool when the parent changed).
    const std::shared_ptr<Engine::BulletPool>& PoolFor(Engine::GameObject& parent);
    // Fires one volley at the given line offsets if the interval has passed.
    void FireVolley(float dt, const float* offsets, std::size_t count);

private:
    std::vector<Engine::BulletPool::Left> mLeft;  // scratch of UpdateBullet
};

class MuzzleNormal : public MuzzleBase {
public:
    std::vector<float> AttackPointsX;
    void SetAttackLine(int l) override;
    void Fire(float dt) override;
};

class MuzzleOneLine : public MuzzleBase {
public:
    void Fire(float dt) override;
};

void RegisterBulletComponents(Engine::ComponentRegistry& registry);

#pragma once
// Muzzles and their pooled bullets. A bullet's motion is data (direction, speed and the
// sideways glide to its line), advanced by one small update that the muzzle runs over
// its live bullets; a bullet that leaves the screen is culled and parked, and the muzzle
// takes it back into its pool. Bullet objects are never destroyed while their muzzle
// lives.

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

    int AttackPower() const { return attack; }
    void InitSelf() override;
    virtual void SetAttack(int a);
    virtual void Fire(Engine::Vec3 dir, Engine::Vec3 pos, float offx);
    void Kill() override;
    void UpdateNode(float dt) override { Advance(dt); }
    // The hot update: glide, fly, then the screen test that culls it.
    void Advance(float dt);
    void CXPostion(float dt);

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

class MuzzleBase : public Node {
public:
    MuzzleData muzzleData;
    Engine::Ref<Engine::GameObject> followTrans;
    Engine::Ref<Engine::GameObject> bulletCacheNode;
    std::shared_ptr<const Engine::Template> curBulletPfb;
    int cacheCount = 10;
    std::deque<Engine::Ref<BulletBase>> bulletCache;
    std::vector<Engine::Ref<BulletBase>> bulletLife;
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
    // Fires one volley at the given line offsets if the interval has passed.
    void FireVolley(float dt, const float* offsets, std::size_t count);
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

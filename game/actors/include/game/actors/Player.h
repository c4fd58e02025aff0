#pragma once
// The player's plane: PlayerObject holds the run's bonuses and loads the chosen plane;
// PlayerControl is the actor on the plane template (movement, protection, waiting).

#include <string>

#include <engine/audio.h>
#include <engine/fwd.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/physics.h>
#include <engine/statics.h>

#include "game/actors/Bullet.h"
#include "game/actors/CollisionLayers.h"
#include "game/actors/NpcBase.h"

class PlayerObject;

enum class PlayerState : int { normal = 1, invincible = 2 };

// Collision layer of the blocks the plane stops at, and its mask.
constexpr int kBlockLayer = LayerIndex(CollisionLayer::block);
constexpr std::uint32_t kBlockMask = LayerMask(CollisionLayer::block);

class PlayerControl : public NpcBase {
public:
    // Design points per second the plane crosses when steered by keys or a controller:
    // the screen's width in about 0.8 s.
    static constexpr float kSteerSpeed = 900.0f;
    std::string fireSound;
    float startHeight = 200;
    int attackLine = 1;
    Engine::Ref<MuzzleBase> _muzzle;
    PlayerState playerState = PlayerState::normal;
    PlayerObject* playerobj = nullptr;
    Engine::Ref<Engine::GameObject> mesh;
    Engine::Ref<Engine::GameObject> invincibleObject;
    Engine::Vec3 curPos;
    float curHeight = 200;
    float invincibleTimer = 0;
    // The gun's own voice on the plane (clip fireSound), made in InitSelf and registered
    // with the audio manager as an outside voice until the plane goes.
    Engine::Ref<Engine::AudioSource> fireSource;
    Engine::TriggerArea* moveTestCol[5] = {};
    Engine::Physics2D::RaycastHit moveTestRayHit[10];
    Engine::Vec3 moveTestOffY;

    MuzzleBase* muzzle() const { return _muzzle.Get(); }
    int AttackPower() const;
    int BulletAttackPower() const;
    int AttackSpeed() const;
    int AttackLine() const { return attackLine; }

    void InitSelf() override;
    void UpdateNode(float dt) override;
    void MovePlayer(Engine::Vec3 scenePos);
    bool GetCanMove();
    void PlayerInvincible(float time);
    void RestInvincible();
    void UpdateInv(float dt);
    void Run();
    void NormalState() { Run(); }
    void Wait();
    void ChoseMuzzlePause();
    void Rest();
    void ReLife();
    void Kill() override;
    void OnDestroyed() override;
    void CopyState(PlayerControl* other);

    Engine::Transform& MeshTransform() const {
        Engine::GameObject* m = mesh.Get();
        return m ? m->GetTransform() : GetTransform();
    }
};

class PlayerObject {
public:
    Engine::Ref<PlayerControl> playerctl;
    int AttackSpeed = 0;
    int AttackPower = 0;
    int AttackLine = 0;
    Engine::Ref<Engine::GameObject> planeObject;

    int FinalPower() const;
    int FinalSpeed() const;

    // Loads the plane chosen in the profile; an unknown id, or one that is not a plane,
    // falls back to plane 1 with an error logged.
    void LoadPlane();
    void SetMuzzleData();
    void AddAttackPower(int data);
    void AddAttackSpeed(int data);
    void AddAttackLine(int line);
    void AddInvincible(int data, float time);
    void RestPlayer();
    void RestData();
    void ReLife();
    void Run();
    void Update(float dt);

    // Seconds of invincibility after a revive.
    static inline float relifeInvincibleTime = 1.0f;
    // Back to 1 s with the other process-wide settings, wherever it is used.
    static inline const Engine::Statics::ResetHook sResetHook{"PlayerObject", Engine::Statics::ResetRank::Settings,
                                                              [] { relifeInvincibleTime = 1.0f; }};
    static constexpr int kDefaultPlane = 1;
    static constexpr int kDefaultBullet = 2;
    // The plane and bullet ids to use for the profile's choice (fallbacks applied).
    static int CheckedPlaneId(int id);
    static int CheckedBulletId(int id);
};

void RegisterPlayerComponents(Engine::ComponentRegistry& registry);

#pragma once
// Enemies: blocks with hit points that follow the level, shown as a short number and a
// tint; spent bullets subtract their damage, and a dead enemy scores, pays its gold,
// explodes and leaves. Touching a normal plane starts the death flow; an invincible
// plane destroys the enemy instead.

#include <cstdint>
#include <string>

#include <engine/fwd.h>
#include <engine/math.h>
#include <engine/object.h>

#include "game/actors/NpcBase.h"

namespace Engine {
class AnimationPlayer;
class Graphic;
class Text;
class TriggerArea;
}  // namespace Engine

class EffectObject;
class BulletBase;
class PlayerControl;

class EnemyBase;

// Put on the object of an enemy's visible part; reports touches to its enemy.
class EnemyTrigger : public Engine::Component {
public:
    Engine::Ref<EnemyBase> npc;
    void OnTriggerEntered(Engine::TriggerArea& other) override;
};

class EnemyBase : public NpcBase {
public:
    Engine::Ref<EnemyTrigger> trigger;

    void InitSelf() override;
    void OnInScreen() override;
    void OnOverScreen() override;
    virtual void OnHit(NpcBase* /*npc*/) {}

    // A short white flash on the struck block.
    static constexpr float kFlashTime = 0.06f;

protected:
    // What both enemy families do alike, over the fields each keeps.
    // The explosion prepared at set-up (parked until the death); empty without one.
    static Engine::Ref<EffectObject> PrepareBoom(const Engine::TemplateRef& pfb);
    // The image of the visible part (with its colour as the start colour) and the text of
    // its child "hp", where they exist.
    void FindVisuals(Engine::Ref<Engine::Graphic>& image, Engine::Ref<Engine::Text>& hpText, Engine::Color& startColor);
    // A bullet is spent on this enemy: it dies, the hit sound plays, the flash starts and
    // the damage comes off `curHP` (not below 0). True when hit points are left at 0.
    bool SpendBullet(BulletBase& bullet, const std::string& hitSound, float& flashTimer, std::int32_t& curHP);
    // Score (maxHP), gold, vibration, the death sound when set, and the explosion.
    void DieEffects(std::int32_t maxHP, int gold, const std::string& deadSound, Engine::Ref<EffectObject>& boom);
};

// The tint of an enemy's image: white while a hit flashes, else from the low-hit-point
// colour to the start colour by the hit points left.
// The colour of a block for the frames of its hit flash.
inline constexpr Engine::Color kHitFlashColor{1.0f, 0.36f, 0.32f, 1.0f};
Engine::Color HpColor(float flashTimer, Engine::Color lowHpColor, Engine::Color startColor, int curHP, int maxHP);

// Colours in template bytes (0..255) become engine colours.
constexpr Engine::Color ColorBytes(int r, int g, int b, int a) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            static_cast<float>(a) / 255.0f};
}

// Hit points from the level: (10 x curLevel - 4) x hpStand x coefficient x curLine, by a
// roll of 10..17 (capped at 15) tenths. Returns the roll (10 when not level-scaled).
struct HpRoll {
    std::int32_t maxHP = 0;
    int roll = 10;
};
HpRoll CalculationNormalHp(bool hpFollowLevel, int hpStand, float coefficient);

// curHP / maxHP in 0..1; 1 (full) when maxHP is 0 or less.
float HpFraction(int curHP, int maxHP);
// Adds with saturation at the 32-bit limits.
std::int32_t SaturatingAdd(std::int32_t a, std::int64_t b);

class EnemyObject : public EnemyBase {
public:
    enum class EnemyType : int { normal = 1, stars = 2, downbox = 3, goldcoin = 4 };

    EnemyType enemyType = EnemyType::normal;
    Engine::Color lowHpColor = ColorBytes(255, 176, 34, 255);
    Engine::Color minHpColor = ColorBytes(107, 210, 19, 255);
    bool usMinHp = false;
    bool colorFollowHp = true;
    int goldStand = 0;
    bool hpFollowLevel = true;
    int hpStand = 10;
    float coefficient = 1;
    std::string hitSound;
    std::string deadSound;
    Engine::TemplateRef boomEffectPfb;
    Engine::Ref<EffectObject> boomEffect;
    std::int32_t maxHP = 0;
    std::int32_t curHP = 0;
    std::int32_t lastHP = 0;
    Engine::Color startColor = Engine::Color::White();
    Engine::Ref<Engine::Text> Hp;
    Engine::Ref<Engine::Graphic> spimage;
    float flashTimer = 0;  // the hit flash left

    void InitSelf() override;
    void OnHit(NpcBase* npc) override;
    virtual std::string GetHpText() const;
    virtual void CalculationHp();
    void UpdateNode(float dt) override;
    virtual void UpdateNodeNormal(float dt);
    void UpdateData(float dt) override;
    virtual void CalcuationColor();
    virtual void BulletHit(BulletBase* bullet);
    virtual void BulletHitNormal(BulletBase* bullet);
    virtual void BulletHitGold(BulletBase* bullet);
    virtual void BulletHitStars(BulletBase* bullet);
    virtual void BulletHitDownBox(BulletBase* bullet);
    virtual void PlayerHit(PlayerControl* player);
    void Kill() override;

protected:
    void ShowHp();
};

struct EnemyData {
    int goldStand = 0;
    int hpStand = 10;
    float coefficient = 1;
    int attackPower = 1;
    bool hpFollowLevel = true;
    bool colorFollowHp = true;
    Engine::Color lowHpColor = ColorBytes(255, 176, 34, 255);
    Engine::Color minHpColor = ColorBytes(107, 210, 19, 255);
    std::string startAniKey = "start";
};

// The leaner family: tuning in an EnemyData record, an animation when it comes on the
// screen, and no reaction to the plane.
class EnemyNormalObject : public EnemyBase {
public:
    std::string hitSound;
    std::string deadSound;
    Engine::TemplateRef boomEffectPfb;
    EnemyData data;
    Engine::Ref<EffectObject> boomEffect;
    Engine::Ref<Engine::AnimationPlayer> animator;
    std::int32_t maxHP = 0;
    std::int32_t curHP = 0;
    std::int32_t lastHP = 0;
    float flashTimer = 0;  // the hit flash left

    void InitSelf() override;
    void OnInScreen() override;
    void OnHit(NpcBase* npc) override;
    // The level formula with the values of `data`.
    virtual HpRoll CalculationNormalHp();
    virtual std::string GetHpText() const;
    virtual void UpdateHp(float dt);
    virtual void BulletHit(BulletBase* bullet);
    virtual void PlayerHit(PlayerControl* /*player*/) {}
    void UpdateData(float dt) override;
    void Kill() override;
};

class EnemyNormal2D : public EnemyNormalObject {
public:
    Engine::Color startColor = Engine::Color::White();
    Engine::Ref<Engine::Text> Hp;
    Engine::Ref<Engine::Graphic> spimage;

    void InitSelf() override;
    virtual void CalculationHp();
    void UpdateNode(float dt) override;
    virtual void UpdateNodeNormal(float dt);
    virtual void CalcuationColor();
    void UpdateHp(float dt) override;
};

// The hit points of an enemy of either family: left, and at the start (0 for others).
std::int32_t CurrentHp(const EnemyBase& enemy);
std::int32_t MaxHp(const EnemyBase& enemy);

void RegisterEnemyComponents(Engine::ComponentRegistry& registry);

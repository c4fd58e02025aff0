/*
 * Gives enemies their hit points, hit reactions, colours, text and death rewards. A trigger on the
 * enemy's visible part passes contacts to OnHit, which lowers curHP or queues the enemy for
 * killing, and Kill then pays score and gold into PlayerInfo. EnemyObject and EnemyNormalObject
 * hold their hit points in separate fields and share the EnemyBase helpers for effects and
 * visuals. Set-up must find the visuals before it works out hit points, because a weakest roll
 * replaces the start colour. Both kinds are inactive from InitSelf until OnInScreen.
 */
#include "game/actors/Enemy.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <corvantis/core/DLog.h>
#include <engine/animation.h>
#include <engine/graphic.h>
#include <engine/physics.h>
#include <engine/resources.h>
#include <engine/scene.h>
#include <engine/template_binder.h>
#include <engine/ui.h>
#include <engine/world.h>

#include "game/actors/Bullet.h"
#include "game/actors/HitEffects.h"
#include "game/actors/Player.h"
#include "game/boot/AppSetting.h"
#include "game/data/PlayerInfo.h"
#include "game/level/GameContext.h"
#include "game/level/Helper.h"
#include "game/level/LevelRoot.h"

namespace {

constexpr const char* kBulletHitGroup = "bulletHit";

// Clamps before casting because converting an out-of-range double to an integer is undefined
// behaviour. A double holds both int32 limits exactly, so the clamp itself loses nothing.
std::int32_t ClampToInt32(double v) {
    // NaN is the one value unequal to itself; std::clamp would let it through to the cast, so it
    // becomes 0 here.
    if (!(v == v)) {
        return 0;
    }
    v = std::clamp(v, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(v);  // towards zero
}

// The factor t is not clamped: 0 gives a and 1 gives b, and HpFraction keeps it in that range for
// HpColor.
Engine::Color Lerp(Engine::Color a, Engine::Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

void PlaySound(const std::string& clip, const std::string& group) {
    // An empty clip name means no sound, and without a host the call does nothing.
    if (GameHost* host = GameContext::Host(); !clip.empty() && host) {
        host->PlaySound(clip, group);
    }
}

}  // namespace

// Adds in 64 bits so that two large int32 values cannot wrap, then pins the result to the int32
// range. Damage comes in as a negative b: 5 plus -8 gives -3, which the callers raise to 0.
std::int32_t SaturatingAdd(std::int32_t a, std::int64_t b) {
    return ClampToInt32(static_cast<double>(static_cast<std::int64_t>(a) + b));
}

// Works out starting hit points and returns the roll with them, so that callers can tint the
// weakest enemies. With curLevel 2, hpStand 5, coefficient 1 and curLine 1 the base is (20 - 4) *
// 5 = 80; a roll of 12 then gives 80 * 12 / 10 = 96.
HpRoll CalculationNormalHp(bool hpFollowLevel, int hpStand, float coefficient) {
    if (!hpFollowLevel) {
        // The roll of 10 here is only a filler equal to the lowest real roll, so callers must
        // check hpFollowLevel before they read 10 as the weakest.
        return {hpStand, 10};
    }
    int r = GameContext::RandomRange(10, 17);
    // The 10ll makes the product 64-bit, so a high level times a large hpStand does not overflow
    // int.
    std::int64_t base = (10ll * PlayerInfo::curLevel - 4) * static_cast<std::int64_t>(hpStand);
    // The fraction is dropped here and again after the roll, so merging the two steps could change
    // results by a point.
    std::int32_t t = ClampToInt32(static_cast<double>(base) * static_cast<double>(coefficient) *
                                  static_cast<double>(PlayerInfo::curLine));
    // Rolls above 15 count as 15, which makes the top factor of 1.5 more likely than the ones
    // between; in the example above they all give 120.
    std::int32_t hp = ClampToInt32(static_cast<double>(std::min(r, 15)) * static_cast<double>(t) / 10.0);
    return {hp, r};
}

// The share of hit points left, from 0 to 1. A maximum of zero or less counts as full, which
// avoids a division by zero and keeps the start colour.
float HpFraction(int curHP, int maxHP) {
    if (maxHP <= 0) {
        return 1.0f;
    }
    return std::clamp(static_cast<float>(curHP) / static_cast<float>(maxHP), 0.0f, 1.0f);
}

// ---- EnemyTrigger, EnemyBase

void EnemyTrigger::OnTriggerEntered(Engine::TriggerArea& other) {
    // The reference may be empty, and a dead enemy must not react again, so both cases end here.
    EnemyBase* enemy = npc.Get();
    if (!enemy || enemy->IsDead()) {
        return;
    }
    // The touching area may sit on a child object, so the actor is looked for up its parents;
    // areas that belong to no actor are ignored.
    if (NpcBase* actor = other.FindInParent<NpcBase>()) {
        enemy->OnHit(actor);
    }
}

void EnemyBase::InitSelf() {
    NpcBase::InitSelf();
    npctype = NpcType::enemy;
    Engine::GameObject& visible = RenderTransform().GetGameObject();
    // A trigger already placed on the visible object is reused, so contacts are not reported by
    // two of them. Either way it must be pointed at this enemy, or its contacts are dropped.
    EnemyTrigger* t = visible.GetComponent<EnemyTrigger>();
    if (!t) {
        t = &visible.AddComponent<EnemyTrigger>();
    }
    t->npc = Engine::Ref<EnemyBase>(this);
    trigger = Engine::Ref<EnemyTrigger>(t);
}

void EnemyBase::OnInScreen() {
    NpcBase::OnInScreen();
    // InitSelf in the derived classes switches the object off; this is where it comes on again.
    if (!GetGameObject().ActiveSelf()) {
        GetGameObject().SetActive(true);
    }
    AddToSceneList();
}

void EnemyBase::OnOverScreen() {
    // Leave the on-screen list whatever the zone already says: the zone changes first,
    // and an enemy left in the list would be touched again after it is destroyed.
    NpcBase::OnOverScreen();
    if (GameHost* host = GameContext::Host()) {
        host->RemoveFromSceneList(this);
    }
    RemoveFormParent(true);
}

// ---- EnemyObject

Engine::Ref<EffectObject> EnemyBase::PrepareBoom(const Engine::TemplateRef& pfb) {
    // Builds the death effect during set-up and leaves it stopped, so that dying only has to play
    // it. The result is empty when no template is set, the instance cannot be made or it has no
    // EffectObject; DieEffects accepts an empty one.
    if (pfb.IsEmpty()) {
        return {};
    }
    Engine::GameObject* instance = Engine::Resources::Instantiate(Engine::World::Current(), pfb.path);
    if (!instance) {
        return {};
    }
    EffectObject* effect = instance->GetComponent<EffectObject>();
    if (!effect) {
        // Without an EffectObject nothing would hold on to this instance, so it is destroyed
        // rather than left in the scene.
        instance->GetScene().Destroy(instance);
        return {};
    }
    Engine::Ref<EffectObject> boom(effect);
    effect->Init();
    effect->AddToNode();
    effect->Stop();
    return boom;
}

// Fills in only what it finds and leaves the other arguments as they were. The colour read here is
// the full-health colour that HpColor later blends towards.
void EnemyBase::FindVisuals(Engine::Ref<Engine::Graphic>& image, Engine::Ref<Engine::Text>& hpText,
                            Engine::Color& startColor) {
    Engine::Transform& visible = RenderTransform();
    if (auto* graphic = visible.GetGameObject().GetComponent<Engine::Graphic>()) {
        image = Engine::Ref<Engine::Graphic>(graphic);
        startColor = graphic->GetColor();
    }
    if (Engine::Transform* hp = visible.Find("hp")) {
        if (auto* text = hp->GetGameObject().GetComponent<Engine::Text>()) {
            hpText = Engine::Ref<Engine::Text>(text);
        }
    }
}

// Takes the hit points by reference because they live in the derived classes, not in EnemyBase.
// Returns true when they reach 0, and the caller must then queue the kill. The caller also checks
// beforehand that the bullet is not already dead.
bool EnemyBase::SpendBullet(BulletBase& bullet, const std::string& hitSound, float& flashTimer, std::int32_t& curHP) {
    bullet.Kill();
    PlaySound(hitSound, kBulletHitGroup);
    flashTimer = kFlashTime;
    // The attack is widened before it is negated, since negating the lowest int would overflow. It
    // is read after bullet.Kill(), so Kill must leave the bullet object in place.
    curHP = SaturatingAdd(curHP, -static_cast<std::int64_t>(bullet.FinalAttack));
    if (curHP <= 0) {
        curHP = 0;
        return true;
    }
    return false;
}

// Pays the rewards, so it must run once per death; the guards on State in the Kill methods see to
// that. The score paid is the full maxHP, however the enemy died.
void EnemyBase::DieEffects(std::int32_t maxHP, int gold, const std::string& deadSound,
                           Engine::Ref<EffectObject>& boom) {
    PlaySound(deadSound, "");
    PlayerTool::Vibrate(AppSetting::HitVibrateTime, 255);
    PlayerInfo::curSor = SaturatingAdd(PlayerInfo::curSor, maxHP);
    PlayerInfo::gold = SaturatingAdd(PlayerInfo::gold, gold);
    if (EffectObject* effect = boom.Get()) {
        if (IsInScreen()) {
            effect->Play(RenderTransform().GetPosition());
        } else {
            Engine::GameObject& object = effect->GetGameObject();
            // Off screen the prepared effect will not be played, so it is destroyed here instead
            // of staying behind unused.
            object.GetScene().Destroy(&object);
        }
    }
    boom.Reset();
}

// A running flash hides the health colour. Otherwise the colour slides from startColor to
// lowHpColor as health drops: at 25 of 100 it is a quarter of the way from the low colour to the
// start colour.
Engine::Color HpColor(float flashTimer, Engine::Color lowHpColor, Engine::Color startColor, int curHP, int maxHP) {
    // The flash is a hot red, not white: the blocks are white while their hit points last.
    return flashTimer > 0 ? kHitFlashColor : Lerp(lowHpColor, startColor, HpFraction(curHP, maxHP));
}

// ---- EnemyObject

void EnemyObject::ShowHp() {
    if (Engine::Text* text = Hp.Get()) {
        text->SetText(GetHpText());
    }
}

void EnemyObject::InitSelf() {
    // FindVisuals has to come before CalculationHp, which may overwrite startColor and tint the
    // image. ShowHp is called by hand because lastHP already equals curHP, so UpdateData would see
    // no change and leave the text alone.
    EnemyBase::InitSelf();
    boomEffect = PrepareBoom(boomEffectPfb);
    FindVisuals(spimage, Hp, startColor);
    CalculationHp();
    ShowHp();
    GetGameObject().SetActive(false);
}

std::string EnemyObject::GetHpText() const { return Helper::GetNumberKM(static_cast<float>(curHP), "f1"); }

void EnemyObject::CalculationHp() {
    bool weakest = false;
    if (enemyType == EnemyType::goldcoin) {
        // Coins scale with the level alone, with no roll: hpStand 5 at level 3 gives 15. This is
        // also their score, since a single bullet breaks them.
        maxHP = ClampToInt32(static_cast<double>(hpStand) * PlayerInfo::curLevel);
    } else {
        HpRoll roll = CalculationNormalHp(hpFollowLevel, hpStand, coefficient);
        maxHP = roll.maxHP;
        // A fixed hit-point value rolls nothing: only a rolled minimum is the weakest.
        weakest = hpFollowLevel && roll.roll == 10;
    }
    curHP = lastHP = maxHP;
    if (weakest && usMinHp) {
        // The start colour changes too, not just the image; otherwise the next CalcuationColor
        // would paint the old colour back.
        startColor = minHpColor;
        if (Engine::Graphic* image = spimage.Get()) {
            image->SetColor(minHpColor);
        }
    }
}

// Actors that are neither bullets nor players are ignored. The static_cast relies on every actor
// typed as bullet being a BulletBase.
void EnemyObject::OnHit(NpcBase* npc) {
    if (!npc) {
        return;
    }
    if (npc->Type() == NpcType::bullet) {
        BulletHit(static_cast<BulletBase*>(npc));
    } else if (npc->Type() == NpcType::player) {
        if (auto* player = dynamic_cast<PlayerControl*>(npc)) {
            PlayerHit(player);
        }
    }
}

void EnemyObject::BulletHit(BulletBase* bullet) {
    // A bullet spent on another enemy earlier in this step hits nothing more.
    if (!bullet || bullet->IsDead()) {
        return;
    }
    // The bullet is spent before the type is looked at, so it hits one enemy at most whatever the
    // handler does. The handlers still read FinalAttack from it afterwards.
    bullet->Kill();
    PlaySound(hitSound, kBulletHitGroup);
    flashTimer = kFlashTime;
    switch (enemyType) {
        case EnemyType::normal: BulletHitNormal(bullet); break;
        case EnemyType::stars: BulletHitStars(bullet); break;
        case EnemyType::downbox: BulletHitDownBox(bullet); break;
        case EnemyType::goldcoin: BulletHitGold(bullet); break;
    }
}

void EnemyObject::BulletHitNormal(BulletBase* bullet) {
    curHP = SaturatingAdd(curHP, -static_cast<std::int64_t>(bullet->FinalAttack));
    if (curHP <= 0) {
        curHP = 0;
        // The enemy is queued rather than killed on the spot, as this runs inside a trigger
        // callback.
        AddToKillQueue();
    }
}

void EnemyObject::BulletHitDownBox(BulletBase* bullet) { BulletHitNormal(bullet); }

// One bullet breaks a coin whatever its hit points, so curHP and its text stay as they are.
void EnemyObject::BulletHitGold(BulletBase* /*bullet*/) { AddToKillQueue(); }

void EnemyObject::BulletHitStars(BulletBase* bullet) {
    // A star already at 0 has queued its group, so further bullets are spent on it without queuing
    // again.
    if (curHP <= 0) {
        return;
    }
    curHP = SaturatingAdd(curHP, -static_cast<std::int64_t>(bullet->FinalAttack));
    if (curHP <= 0) {
        curHP = 0;
        // The first star to run out takes its whole group with it; a star with no parent dies
        // alone.
        if (Node* group = GetParent()) {
            group->AddToKillQueue();
        } else {
            AddToKillQueue();
        }
    }
}

void EnemyObject::PlayerHit(PlayerControl* player) {
    if (!player) {
        return;
    }
    // An invincible player breaks the enemy regardless of its hit points, and a star again takes
    // its group along. Any other player dies on contact.
    if (player->playerState == PlayerState::invincible) {
        Node* group = GetParent();
        if (enemyType == EnemyType::stars && group) {
            group->AddToKillQueue();
        } else {
            AddToKillQueue();
        }
    } else {
        player->Kill();
    }
}

void EnemyObject::UpdateNode(float dt) {
    NpcBase::UpdateNode(dt);
    if (!IsDead()) {
        UpdateNodeNormal(dt);
    }
}

void EnemyObject::UpdateNodeNormal(float dt) {
    // The timer runs down even when colorFollowHp is off, but then no colour is written, so the
    // flash is not seen and the image keeps its set-up colour.
    if (flashTimer > 0) {
        flashTimer -= dt;
    }
    if (colorFollowHp) {
        CalcuationColor();
    }
}

void EnemyObject::UpdateData(float /*dt*/) {
    // Comparing with lastHP means the text is rebuilt once after a change, even if several bullets
    // landed in between.
    if (curHP != lastHP) {
        ShowHp();
        lastHP = curHP;
    }
}

void EnemyObject::CalcuationColor() {
    Engine::Graphic* image = spimage.Get();
    if (!image || !colorFollowHp) {
        return;
    }
    image->SetColor(HpColor(flashTimer, lowHpColor, startColor, curHP, maxHP));
}

void EnemyObject::Kill() {
    // Makes a second call harmless: without it score, gold and effects would be paid twice.
    if (State == NodeState::killed) {
        return;
    }
    NpcBase::Kill();
    // Position, colour and size are read before RemoveFormParent at the end. Off screen there are
    // no pieces and no floating score, though DieEffects still pays.
    if (IsInScreen()) {
        // Seen breaking: pieces in the block's colour and the score it paid.
        Engine::Vec3 at = RenderTransform().GetPosition();
        // An enemy without a graphic breaks into white pieces as if it were 100 by 100.
        Engine::Graphic* art = spimage.Get();
        Engine::Vec2 size = art ? art->DrawSize() : Engine::Vec2{100, 100};
        HitEffects::Shatter(at, art ? art->GetColor() : Engine::Color::White(), size);
        HitEffects::FloatScore(at, maxHP);
    }
    DieEffects(maxHP, goldStand, deadSound, boomEffect);
    if (GameHost* host = GameContext::Host(); enemyType == EnemyType::stars && host) {
        host->ShakeScreen(0.5f);
    }
    RemoveFormParent(true);
}

// ---- EnemyNormalObject

void EnemyNormalObject::InitSelf() {
    EnemyBase::InitSelf();
    // Hidden until OnInScreen. Hit points are not set here; EnemyNormal2D does that after calling
    // this.
    GetGameObject().SetActive(false);
    boomEffect = PrepareBoom(boomEffectPfb);
    if (auto* player = GetGameObject().GetComponent<Engine::AnimationPlayer>()) {
        animator = Engine::Ref<Engine::AnimationPlayer>(player);
    }
}

void EnemyNormalObject::OnInScreen() {
    // The base call comes first because it activates the object before the animation is started on
    // it.
    EnemyBase::OnInScreen();
    if (!animator) {  // a player added after set-up
        if (auto* player = GetGameObject().GetComponent<Engine::AnimationPlayer>()) {
            animator = Engine::Ref<Engine::AnimationPlayer>(player);
        }
    }
    if (Engine::AnimationPlayer* player = animator.Get()) {
        player->Play(data.startAniKey);
    }
}

void EnemyNormalObject::OnHit(NpcBase* npc) {
    if (!npc) {
        return;
    }
    if (npc->Type() == NpcType::bullet) {
        BulletHit(static_cast<BulletBase*>(npc));
    } else if (npc->Type() == NpcType::player) {
        PlayerHit(dynamic_cast<PlayerControl*>(npc));
    }
}

HpRoll EnemyNormalObject::CalculationNormalHp() {
    // The leading :: picks the free function; without it the name would find this member, which
    // takes no arguments.
    return ::CalculationNormalHp(data.hpFollowLevel, data.hpStand, data.coefficient);
}

std::string EnemyNormalObject::GetHpText() const { return Helper::GetNumberKM(static_cast<float>(curHP), "f1"); }

void EnemyNormalObject::BulletHit(BulletBase* bullet) {
    if (!bullet || bullet->IsDead()) {
        return;
    }
    if (SpendBullet(*bullet, hitSound, flashTimer, curHP)) {
        AddToKillQueue();
    }
}

// Runs UpdateHp only after a change. Any UpdateHp must copy curHP into lastHP, or it would run on
// every update.
void EnemyNormalObject::UpdateData(float dt) {
    Node::UpdateData(dt);
    if (curHP != lastHP) {
        UpdateHp(dt);
    }
}

void EnemyNormalObject::UpdateHp(float /*dt*/) { lastHP = curHP; }

void EnemyNormalObject::Kill() {
    if (State == NodeState::killed) {
        return;
    }
    NpcBase::Kill();
    // A coin seen taken flies to the gold count.
    if (GameHost* host = GameContext::Host(); data.goldStand > 0 && IsInScreen() && host) {
        host->CoinCollected(RenderTransform().GetPosition());
    }
    DieEffects(maxHP, data.goldStand, deadSound, boomEffect);
    RemoveFormParent(true);
}

// ---- EnemyNormal2D

void EnemyNormal2D::InitSelf() {
    // The parent's set-up runs first, then visuals before hit points, as in EnemyObject. The text
    // is written by hand because CalculationHp leaves lastHP equal to curHP.
    EnemyNormalObject::InitSelf();
    FindVisuals(spimage, Hp, startColor);
    CalculationHp();
    if (Engine::Text* text = Hp.Get()) {
        text->SetText(GetHpText());
    }
}

void EnemyNormal2D::CalculationHp() {
    HpRoll roll = CalculationNormalHp();
    maxHP = roll.maxHP;
    curHP = lastHP = maxHP;
    // A fixed hit-point value (coins) keeps its own colour: only a rolled minimum tints.
    if (data.hpFollowLevel && roll.roll == 10) {
        // Kept as the start colour so that later health colours blend from the tint. Unlike
        // EnemyObject, there is no separate switch for this.
        startColor = data.minHpColor;
        if (Engine::Graphic* image = spimage.Get()) {
            image->SetColor(startColor);
        }
    }
}

void EnemyNormal2D::UpdateNode(float dt) {
    NpcBase::UpdateNode(dt);
    if (!IsDead()) {
        UpdateNodeNormal(dt);
    }
}

void EnemyNormal2D::UpdateNodeNormal(float dt) {
    if (flashTimer > 0) {
        flashTimer -= dt;
    }
    if (data.colorFollowHp) {
        CalcuationColor();
    }
}

void EnemyNormal2D::CalcuationColor() {
    if (Engine::Graphic* image = spimage.Get()) {
        image->SetColor(HpColor(flashTimer, data.lowHpColor, startColor, curHP, maxHP));
    }
}

void EnemyNormal2D::UpdateHp(float /*dt*/) {
    lastHP = curHP;
    if (Engine::Text* text = Hp.Get()) {
        text->SetText(GetHpText());
    }
}

// EnemyBase has no hit points of its own, so the two families are tried in turn; EnemyNormal2D is
// found through EnemyNormalObject. Any other enemy reports 0.
std::int32_t CurrentHp(const EnemyBase& enemy) {
    if (const auto* block = dynamic_cast<const EnemyObject*>(&enemy)) {
        return block->curHP;
    }
    if (const auto* lean = dynamic_cast<const EnemyNormalObject*>(&enemy)) {
        return lean->curHP;
    }
    return 0;
}

std::int32_t MaxHp(const EnemyBase& enemy) {
    if (const auto* block = dynamic_cast<const EnemyObject*>(&enemy)) {
        return block->maxHP;
    }
    if (const auto* lean = dynamic_cast<const EnemyNormalObject*>(&enemy)) {
        return lean->maxHP;
    }
    return 0;
}

// ---- registry

void RegisterEnemyComponents(Engine::ComponentRegistry& registry) {
    registry.Register<EnemyBase>("EnemyBase").Inherit<NpcBase>("NpcBase");
    registry.Register<EnemyObject>("EnemyObject")
        .Inherit<EnemyBase>("EnemyBase")
        .Field("enemyType", &EnemyObject::enemyType)
        .Field("lowHpColor", &EnemyObject::lowHpColor)
        .Field("minHpColor", &EnemyObject::minHpColor)
        .Field("usMinHp", &EnemyObject::usMinHp)
        .Field("colorFollowHp", &EnemyObject::colorFollowHp)
        .Field("goldStand", &EnemyObject::goldStand)
        .Field("hpFollowLevel", &EnemyObject::hpFollowLevel)
        .Field("hpStand", &EnemyObject::hpStand)
        .Field("coefficient", &EnemyObject::coefficient)
        .Field("hitSound", &EnemyObject::hitSound)
        .Field("deadSound", &EnemyObject::deadSound)
        .Field("boomEffectPfb", &EnemyObject::boomEffectPfb);
    // Reads the nested data object key by key into EnemyData. Keys that are left out keep the
    // value the struct already has, and an unknown key is reported as a failure, so a misspelt
    // name does not pass unnoticed. A new EnemyData field needs its own branch here.
    auto enemyData = [](EnemyNormalObject& enemy, const Engine::Json& j, Engine::BuildContext& ctx) {
        if (!j.is_object()) {
            ctx.Fail("expected an object of enemy data");
        }
        EnemyData& d = enemy.data;
        for (const auto& [key, value] : j.items()) {
            Engine::BuildContext::Scope scope(ctx, key);
            if (key == "goldStand") {
                Engine::FieldCodec<int>::Read(value, d.goldStand, ctx);
            } else if (key == "hpStand") {
                Engine::FieldCodec<int>::Read(value, d.hpStand, ctx);
            } else if (key == "coefficient") {
                Engine::FieldCodec<float>::Read(value, d.coefficient, ctx);
            } else if (key == "attackPower") {
                Engine::FieldCodec<int>::Read(value, d.attackPower, ctx);
            } else if (key == "hpFollowLevel") {
                Engine::FieldCodec<bool>::Read(value, d.hpFollowLevel, ctx);
            } else if (key == "colorFollowHp") {
                Engine::FieldCodec<bool>::Read(value, d.colorFollowHp, ctx);
            } else if (key == "lowHpColor") {
                Engine::FieldCodec<Engine::Color>::Read(value, d.lowHpColor, ctx);
            } else if (key == "minHpColor") {
                Engine::FieldCodec<Engine::Color>::Read(value, d.minHpColor, ctx);
            } else if (key == "startAniKey") {
                Engine::FieldCodec<std::string>::Read(value, d.startAniKey, ctx);
            } else {
                ctx.Fail("unknown enemy data field '" + key + "'");
            }
        }
    };
    registry.Register<EnemyNormalObject>("EnemyNormalObject")
        .Inherit<EnemyBase>("EnemyBase")
        .Field("hitSound", &EnemyNormalObject::hitSound)
        .Field("deadSound", &EnemyNormalObject::deadSound)
        .Field("boomEffectPfb", &EnemyNormalObject::boomEffectPfb)
        .Custom("data", enemyData);
    registry.Register<EnemyNormal2D>("EnemyNormal2D").Inherit<EnemyNormalObject>("EnemyNormalObject");
}

/*
 * Spawns short-lived visual effects: flying pieces, a rising score and a flash of light. Each
 * effect is an object made by Spawn, which places it under the game root when there is one and
 * attaches an Expire that destroys it when its time is up. Callers therefore keep no handle, but
 * an effect's life must be longer than its particles and tweens.
 */
#include "game/actors/HitEffects.h"

#include <string>

#include <engine/game_object.h>
#include <engine/particles.h>
#include <engine/scene.h>
#include <engine/sprite.h>
#include <engine/time.h>
#include <engine/tween.h>
#include <engine/ui.h>
#include <engine/world.h>

#include "game/level/GameContext.h"

namespace HitEffects {
namespace {

// A plain square: pieces of a block are square, not round. Made once in each world.
struct PieceSpriteSlot {
    Engine::SpriteRef sprite;
};

const Engine::SpriteRef& PieceSprite() {
    // The slot belongs to the current world, so a sprite is never shared between worlds; it is
    // filled on first use.
    PieceSpriteSlot& slot = Engine::World::Current().Own<PieceSpriteSlot>();
    if (!slot.sprite) {
        // Four bytes for each of 4 by 4 pixels; the array size must match the width and height
        // passed to FromPixels.
        const unsigned char white[4 * 4 * 4] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        slot.sprite = Engine::Sprite::FromPixels("BlockPiece", 4, 4, white);
    }
    return slot.sprite;
}

Engine::GameObject& Spawn(const char* name, Engine::Vec3 at, float life) {
    Engine::Transform* root =
        GameContext::Session().gameRoot ? &GameContext::Session().gameRoot->GetTransform() : nullptr;
    // In the game root's world (the current one before a root exists).
    Engine::Scene& scene = root ? root->GetGameObject().GetScene() : Engine::World::Current().GetScene();
    Engine::GameObject& object = scene.CreateGameObject(name, root);
    object.GetTransform().SetPosition(at);
    // Without this the object would stay in the scene, as no caller destroys it.
    object.AddComponent<Expire>().seconds = life;
    return object;
}

}  // namespace

void Shatter(Engine::Vec3 at, Engine::Color color, Engine::Vec2 size) {
    // The last piece can start at 0.05 s and live 0.8 s, so 0.9 s covers 0.85 s; raise this if
    // lifetime or duration grows.
    Engine::GameObject& object = Spawn("Shatter", at, 0.9f);
    auto& pieces = object.AddComponent<Engine::ParticleSystem>();
    pieces.Stop(true);  // made with the defaults: set up first, then burst
    pieces.burst = 18;
    pieces.duration = 0.05f;
    pieces.lifetime = {0.45f, 0.8f};
    pieces.speed = {220, 560};
    pieces.direction = 90;
    // A full circle, so pieces fly out on all sides and gravity then pulls them along.
    pieces.spread = 360;
    pieces.gravity = 1400;
    pieces.drag = 1.2f;
    // Uses the shorter side so that pieces start inside the block: 100 by 80 gives 0.3 * 80 = 24.
    pieces.emitRadius = 0.3f * (size.x < size.y ? size.x : size.y);
    // Scales with the width, taking 100 when the width is zero or less, so pieces always have a
    // size. A width of 100 gives pieces of 24 that shrink to 14.4.
    float piece = 0.24f * (size.x > 0 ? size.x : 100);
    pieces.startSize = piece;
    pieces.endSize = piece * 0.6f;
    pieces.sprite = PieceSprite();
    // The block's own alpha is ignored: pieces start solid and fade to the same colour at alpha 0.
    color.a = 1;
    pieces.startColor = color;
    Engine::Color faded = color;
    faded.a = 0;
    pieces.endColor = faded;
    pieces.additive = false;
    pieces.sortingOrder = kSortingOrder;
    pieces.Play();
}

void FloatScore(Engine::Vec3 at, std::int64_t score) {
    Engine::GameObject& object = Spawn("FloatScore", at, 0.8f);
    auto& text = object.AddComponent<Engine::Text>();
    text.text = "+" + std::to_string(score);
    text.font = "Fonts/display";
    text.fontSize = 56;
    text.color = Engine::Color{1.0f, 0.84f, 0.29f, 1};
    text.outlineColor = Engine::Color{0.07f, 0.09f, 0.2f, 1};
    text.outlineWidth = 3;
    // One step above the pieces, so the number is not hidden by a Shatter at the same spot.
    text.sortingOrder = kSortingOrder + 1;
    Engine::Tweens::Move(object.GetTransform(), at + Engine::Vec3{0, 130, 0}, 0.75f).SetEase(Engine::Ease::OutQuad);
    // The fade starts at 0.45 s and ends at 0.75 s, together with the rise and just before the
    // object expires at 0.8 s.
    Engine::Tweens::FadeTo(text, 0, 0.3f).SetDelay(0.45f);
}

void Flash(Engine::Vec3 at, Engine::Color color) {
    Engine::GameObject& object = Spawn("Flash", at, 0.6f);
    auto& light = object.AddComponent<Engine::ParticleSystem>();
    // Stopped while it is being set up, for the same reason as in Shatter.
    light.Stop(true);
    light.burst = 24;
    light.duration = 0.05f;
    light.lifetime = {0.2f, 0.4f};
    light.speed = {300, 700};
    light.startSize = 34;
    light.endSize = 6;
    color.a = 1;
    light.startColor = color;
    light.endColor = Engine::Color{1, 1, 1, 0};
    // Additive blending makes overlapping sparks brighter, unlike the pieces in Shatter, which
    // keep the block's colour.
    light.additive = true;
    light.sortingOrder = kSortingOrder;
    light.Play();
    // A bright disc that swells and fades.
    Engine::GameObject& disc = object.GetScene().CreateGameObject("disc", &object.GetTransform());
    auto& ring = disc.AddComponent<Engine::SpriteRenderer>();
    ring.shape = Engine::ShapeKind::Ellipse;
    ring.size = {120, 120};
    ring.color = Engine::Color{1, 1, 1, 0.85f};
    ring.sortingOrder = kSortingOrder;
    Engine::Tweens::ScaleTo(disc.GetTransform(), {2.4f, 2.4f, 1}, 0.3f).SetEase(Engine::Ease::OutQuad);
    Engine::Tweens::FadeTo(ring, 0, 0.3f);
}

}  // namespace HitEffects

// Counts down with the time of the object's own world, so the life follows that world's clock.
// Destroying the object is the last step, and nothing touches it afterwards.
void Expire::OnFrame() {
    seconds -= Engine::Time::DeltaTime(GetGameObject().GetWorld());
    if (seconds <= 0) {
        GetGameObject().GetScene().Destroy(&GetGameObject());
    }
}

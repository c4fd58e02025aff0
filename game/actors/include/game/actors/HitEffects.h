#pragma once
// What a hit looks like: a broken block's pieces flying apart in its colour, the score a
// kill paid rising from where it was, and the flash of a pick-up. Each effect is its own
// object that goes away by itself; all of them run on game time, so they stand still
// while the game is paused.

#include <cstdint>

#include <engine/component.h>
#include <engine/math.h>

namespace HitEffects {

// Draw order of the effects in the world: above blocks, coins and the plane.
inline constexpr int kSortingOrder = 20;

void Shatter(Engine::Vec3 at, Engine::Color color, Engine::Vec2 size);
void FloatScore(Engine::Vec3 at, std::int64_t score);
void Flash(Engine::Vec3 at, Engine::Color color);

}  // namespace HitEffects

// Destroys its object after a number of game seconds.
class Expire : public Engine::Component {
public:
    float seconds = 1;
    void OnCreated() override { SetFrameHooks(Engine::kFrameHook); }
    void OnFrame() override;
};

/*
 * Reads and advances the clock that each world keeps in its parts. The overloads without a world
 * work on the current one. AdvanceFrame takes in real seconds, and the scaled and unscaled figures
 * both follow from them.
 */
#include <engine/time.h>

#include "world_parts.h"

namespace Engine::Time {
namespace {

Clock& GetClock(World& world) { return world.GetParts().clock; }
Clock& GetClock() { return GetClock(CurrentWorld()); }

}  // namespace

// Inside a fixed step the step's length is scaled too: a fixedDelta of 0.02 at scale 0.5 gives
// 0.01.
float DeltaTime(World& world) {
    const Clock& c = GetClock(world);
    return c.inFixedStep ? c.fixedDelta * c.scale : c.delta;
}
float UnscaledDeltaTime(World& world) { return GetClock(world).unscaledDelta; }
double GameTime(World& world) { return GetClock(world).game; }
double RealTimeSinceStartup(World& world) { return GetClock(world).real; }
float TimeScale(World& world) { return GetClock(world).scale; }
void SetTimeScale(World& world, float scale) { GetClock(world).scale = scale < 0 ? 0 : scale; }
// Zero and negative lengths are ignored, so the previous length stays.
void SetFixedDeltaTime(World& world, float seconds) {
    if (seconds > 0) {
        GetClock(world).fixedDelta = seconds;
    }
}
std::uint64_t FrameCount(World& world) { return GetClock(world).frames; }

float DeltaTime() { return DeltaTime(CurrentWorld()); }
float UnscaledDeltaTime() { return UnscaledDeltaTime(CurrentWorld()); }
double GameTime() { return GameTime(CurrentWorld()); }
double RealTimeSinceStartup() { return RealTimeSinceStartup(CurrentWorld()); }
float TimeScale() { return TimeScale(CurrentWorld()); }
void SetTimeScale(float scale) { SetTimeScale(CurrentWorld(), scale); }
float FixedDeltaTime() { return GetClock().fixedDelta; }
void SetFixedDeltaTime(float seconds) { SetFixedDeltaTime(CurrentWorld(), seconds); }
std::uint64_t FrameCount() { return FrameCount(CurrentWorld()); }

void AdvanceFrame(float realSeconds) {
    Clock& c = GetClock();
    c.unscaledDelta = realSeconds;
    // The scale is applied here, so outside fixed steps a change made later in the frame shows in
    // delta only after the next call.
    c.delta = realSeconds * c.scale;
    c.real += realSeconds;
    c.game += c.delta;
    ++c.frames;
}

void ResetClock() { GetClock() = Clock{}; }

void SetInFixedStep(bool inFixedStep) { GetClock().inFixedStep = inFixedStep; }

}  // namespace Engine::Time

/*
 * Answers time queries from the clock held in the current world's parts, which AdvanceFrame moves
 * on by one real interval per call.
 */
#include <engine/time.h>

#include "world_parts.h"

namespace Engine::Time {
namespace {

Clock& GetClock() { return CurrentWorld().GetParts().clock; }

}  // namespace

float DeltaTime() {
    const Clock& c = GetClock();
    // In a fixed step the scale is applied on reading, so 0.02 s at scale 0.5 gives 0.01.
    return c.inFixedStep ? c.fixedDelta * c.scale : c.delta;
}
float UnscaledDeltaTime() { return GetClock().unscaledDelta; }
double GameTime() { return GetClock().game; }
double RealTimeSinceStartup() { return GetClock().real; }
float TimeScale() { return GetClock().scale; }
void SetTimeScale(float scale) { GetClock().scale = scale < 0 ? 0 : scale; }
float FixedDeltaTime() { return GetClock().fixedDelta; }
void SetFixedDeltaTime(float seconds) {
    if (seconds > 0) {
        GetClock().fixedDelta = seconds;
    }
}
std::uint64_t FrameCount() { return GetClock().frames; }

void AdvanceFrame(float realSeconds) {
    Clock& c = GetClock();
    c.unscaledDelta = realSeconds;
    c.delta = realSeconds * c.scale;
    c.real += realSeconds;
    // Adds the scaled delta, so game time stands still at scale 0 while real time runs on.
    c.game += c.delta;
    ++c.frames;
}

void ResetClock() { GetClock() = Clock{}; }

void SetInFixedStep(bool inFixedStep) { GetClock().inFixedStep = inFixedStep; }

}  // namespace Engine::Time

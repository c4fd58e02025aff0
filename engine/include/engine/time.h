#pragma once
// Game time (scaled by the time scale; stops at 0) and real time since start-up.
// The runtime advances both once per frame; a headless runtime advances real time by
// its fixed frame time too, so runs are exact and repeatable.

#include <cstdint>

namespace Engine::Time {

float DeltaTime();          // game seconds of the current frame (or fixed step, inside one)
float UnscaledDeltaTime();  // real seconds of the current frame
double GameTime();          // game seconds since start-up
double RealTimeSinceStartup();
float TimeScale();
void SetTimeScale(float scale);
float FixedDeltaTime();
void SetFixedDeltaTime(float seconds);
std::uint64_t FrameCount();

// For the runtime and for tests that drive time by hand.
void AdvanceFrame(float realSeconds);
void ResetClock();
void SetInFixedStep(bool inFixedStep);

}  // namespace Engine::Time

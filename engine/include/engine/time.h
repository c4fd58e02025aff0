#pragma once
// Game time (scaled by the time scale; stops at 0) and real time since start-up.
// The runtime advances both once per frame; a headless runtime advances real time by
// its fixed frame time too, so runs are exact and repeatable.

#include <cstdint>

namespace Engine {
class World;
}  // namespace Engine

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

// The same of a named world: code above the engine names the world it runs in (through
// its object's GetWorld(), or the runtime or world it was given); the calls above act on
// the current one.
float DeltaTime(World& world);
float UnscaledDeltaTime(World& world);
double GameTime(World& world);
double RealTimeSinceStartup(World& world);
float TimeScale(World& world);
void SetTimeScale(World& world, float scale);
void SetFixedDeltaTime(World& world, float seconds);
std::uint64_t FrameCount(World& world);

// For the runtime and for tests that drive time by hand.
void AdvanceFrame(float realSeconds);
void ResetClock();
void SetInFixedStep(bool inFixedStep);

}  // namespace Engine::Time

#include <engine/time.h>

namespace Engine::Time {
namespace {

struct Clock {
    float delta = 0;
    float unscaledDelta = 0;
    double game = 0;
    double real = 0;
    float scale = 1;
    float fixedDelta = 0.02f;
    std::uint64_t frames = 0;
    bool inFixedStep = false;
};

Clock& GetClock() {
    static Clock clock;
    return clock;
}

}  // namespace

float DeltaTime() {
    const Clock& c = GetClock();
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
    c.game += c.delta;
    ++c.frames;
}

void ResetClock() { GetClock() = Clock{}; }

void SetInFixedStep(bool inFixedStep) { GetClock().inFixedStep = inFixedStep; }

}  // namespace Engine::Time

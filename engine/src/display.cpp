/*
 * Keeps the process-wide display settings and passes them to a single listener after a resolution,
 * quality or frame rate call. Dpi and pixels per point are stored without telling it.
 */
#include <engine/display.h>
#include <engine/statics.h>

namespace Engine::Display {
namespace {

struct State {
    Settings settings;
    bool dpiReported = false;
    float pixelsPerPoint = 1;
    std::function<void(const Settings&)> listener;
};

State& GetState() {
    static State state;
    return state;
}

void Changed() {
    State& state = GetState();
    if (state.listener) {
        state.listener(state.settings);
    }
}

}  // namespace

const Settings& Current() { return GetState().settings; }

void SetResolution(int width, int height, bool fullScreen, int refreshRate) {
    Settings& s = GetState().settings;
    // Width and height count only as a pair: (1920, 0) keeps both old values, yet fullScreen is
    // still applied and the listener still called. A refresh rate of zero or less keeps the old
    // one.
    if (width > 0 && height > 0) {
        s.width = width;
        s.height = height;
    }
    s.fullScreen = fullScreen;
    if (refreshRate > 0) {
        s.refreshRate = refreshRate;
    }
    Changed();
}

void SetQualityLevel(int level) {
    GetState().settings.qualityLevel = level < 0 ? 0 : level;
    Changed();
}

void SetTargetFrameRate(int framesPerSecond) {
    GetState().settings.targetFrameRate = framesPerSecond;
    Changed();
}

// Values that are not positive, NaN included, are ignored and do not count as reported.
void SetDpi(float dpi) {
    if (dpi > 0) {
        GetState().settings.dpi = dpi;
        GetState().dpiReported = true;
    }
}

bool DpiReported() { return GetState().dpiReported; }

float PixelsPerPoint() { return GetState().pixelsPerPoint; }

void SetPixelsPerPoint(float pixelsPerPoint) {
    if (pixelsPerPoint > 0) {
        GetState().pixelsPerPoint = pixelsPerPoint;
    }
}

void SetChangeListener(std::function<void(const Settings&)> listener) { GetState().listener = std::move(listener); }

// The listener stays in place and is not called, so it sees the defaults only with the next
// change.
void ResetToDefaults() {
    State& state = GetState();
    state.settings = Settings{};
    state.dpiReported = false;
    state.pixelsPerPoint = 1;
}

}  // namespace Engine::Display

namespace {
// Back to the start-up state with every other process-wide holder (Engine::Statics).
const Engine::Statics::ResetHook kResetHook{"Engine::Display", Engine::Statics::ResetRank::Settings,
                                            &Engine::Display::ResetToDefaults};
}  // namespace

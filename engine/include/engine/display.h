#pragma once
// Screen and frame settings: what the game asks for (resolution, refresh rate, quality
// preset, target frame rate) is recorded here, and a window applies it.

#include <functional>

namespace Engine::Display {

struct Settings {
    int width = 720;  // the screen the game lays itself out for
    int height = 1280;
    bool fullScreen = false;
    int refreshRate = 60;
    int qualityLevel = 0;
    int targetFrameRate = -1;  // -1: the platform's default
    float dpi = 160;
};

const Settings& Current();
void SetResolution(int width, int height, bool fullScreen, int refreshRate = 0);
void SetQualityLevel(int level);
void SetTargetFrameRate(int framesPerSecond);
// Set by a device that reports its density; until then DpiReported() is false and `dpi`
// keeps its default.
void SetDpi(float dpi);
bool DpiReported();
// Output pixels per design point of the screen the game is shown on (1 headless); the
// window sets it as it is resized.
float PixelsPerPoint();
void SetPixelsPerPoint(float pixelsPerPoint);
// The front end (window or headless) learns of changes through this.
void SetChangeListener(std::function<void(const Settings&)> listener);
void ResetToDefaults();

}  // namespace Engine::Display

#pragma once
// The front ends that present frames: a window (SDL2) and an offscreen renderer, and the
// letterbox mapping between window points and design-screen points.

#include <memory>
#include <string>

#include <engine/math.h>
#include <engine/runtime.h>

namespace Engine {

// Where the design screen sits in a window. Window points are what mouse and touch
// events report; on high-density displays the drawable has more pixels than the window
// has points, so the two are kept apart.
struct Letterbox {
    float scale = 1;       // window points per design point
    Rect viewport;         // the design screen in window points, origin at the top left
    float pixelRatio = 1;  // drawable pixels per window point
};

// The largest centred box of the design screen's shape that fits the window.
Letterbox ComputeLetterbox(int windowWidth, int windowHeight, int designWidth, int designHeight, float pixelRatio = 1);
// A window point (origin at the top left, as events give it) to a design point (origin
// at the lower left). Points on the bars map outside [0, design size).
Vec2 WindowToDesign(const Letterbox& box, Vec2 windowPoint, int designHeight);
Vec2 DesignToWindow(const Letterbox& box, Vec2 designPoint, int designHeight);

// A window with the letterboxed design screen; mouse and touch feed Input's first touch.
// Throws InvalidOperationError when no window can be opened.
std::unique_ptr<FrontEnd> CreateWindowFrontEnd(const RuntimeOptions& options);

// Draws nothing while it runs; when `screenshotPath` is set it draws the frame numbered
// `captureFrame` (0-based; -1: none) into a 720 x 1280
// image and writes it as PNG.
std::unique_ptr<FrontEnd> CreateOffscreenFrontEnd(std::string screenshotPath, std::int64_t captureFrame);

}  // namespace Engine

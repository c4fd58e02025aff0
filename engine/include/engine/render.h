#pragma once
// The camera and the renderer's controls.
//
// World units are design pixels: a camera with orthographicSize 640 (the default) shows
// 1280 units of height and 720 of width, the whole design screen. Screen points are
// design-screen points with the origin at the lower left, whatever the window's size
// (the window letterboxes the design screen; see window.h).

#include <memory>
#include <string>

#include <engine/component.h>
#include <engine/math.h>

namespace Engine {

class Camera : public Component {
public:
    float orthographicSize = 640;  // half the visible height in world units
    Color backgroundColor{0.05f, 0.07f, 0.16f, 1};

    // The first active camera, the one on an object tagged "MainCamera" preferred;
    // nullptr when there is none.
    static Camera* Main();

    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    Vec3 WorldToScreenPoint(Vec3 world) const;
    // World units per design point.
    float UnitsPerPoint() const;
    // The world rectangle the camera shows.
    Rect WorldRect() const;

    void OnActivated() override;
    void OnDeactivated() override;
};

namespace Render {

// Statistics of the last frame drawn, for tests and benchmarks.
struct FrameStats {
    int graphics = 0;  // graphics drawn
    int batches = 0;   // draw calls (a change of texture, blend or clip starts a new one)
    int triangles = 0;
};
FrameStats LastFrameStats();

// Draws the current scene into a new 720 x 1280 offscreen image and writes it as PNG.
// Returns false (and logs an error) when the image cannot be made or written.
bool SaveScreenshot(const std::string& pngPath);

// A design-screen-sized image in memory that the scene can be drawn into again and again
// with the software renderer (tools, benchmarks).
class OffscreenImage {
public:
    OffscreenImage();
    ~OffscreenImage();
    OffscreenImage(const OffscreenImage&) = delete;
    OffscreenImage& operator=(const OffscreenImage&) = delete;

    bool IsValid() const;
    // Draws the scene as it is now.
    void Draw();
    bool SavePng(const std::string& pngPath) const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace Render
}  // namespace Engine

#pragma once
// The developer overlay: frame rate, a plot of recent frame times, where the frame's time
// went, draw calls, live objects, physics figures and the latest log lines, drawn with
// the immediate-mode GUI over the game. F3 in a window toggles it. While it is hidden the
// frame loop only records the frame's timings; nothing is laid out or drawn.

#include <cstdint>
#include <functional>
#include <string>

namespace Engine::DevOverlay {

void SetVisible(bool visible);
bool IsVisible();
void Toggle();

// A figure of the game's own (live bullets, say), read only while the overlay is shown.
void SetFigure(const std::string& name, std::function<std::int64_t()> read);
void RemoveFigure(const std::string& name);

// Where the last frame's time went, in milliseconds of real time.
struct FrameTimings {
    float frame = 0;    // the whole step, drawing included
    float logic = 0;    // fixed-step, per-frame, routine, late and GUI hooks
    float physics = 0;  // physics steps
    float drawing = 0;  // the front end's drawing and presenting
};
FrameTimings LastFrameTimings();

// The number of frame times the plot holds.
inline constexpr int kPlotFrames = 240;

}  // namespace Engine::DevOverlay

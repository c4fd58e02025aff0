#pragma once
// The frame loop's side of the developer overlay, and the overlay's state, which each
// world keeps for its run (World::Parts).

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include <engine/dev_overlay.h>
#include <engine/platform_log.h>

namespace Engine::DevOverlayInternal {

struct State {
    State() = default;
    // Stops listening to the log: the listener writes into this state.
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    bool visible = false;
    std::array<float, DevOverlay::kPlotFrames> intervals{};  // ms between frames
    int next = 0;
    int recorded = 0;
    DevOverlay::FrameTimings last;
    // The game's figures; their readers may hold the world's objects, so they go with it.
    std::map<std::string, std::function<std::int64_t()>> figures;
    std::deque<std::string> log;
    PlatformLog::ListenerId listener = 0;
    std::uint64_t lastEvents = 0;
};

// Records the frame just run in the current world (cheap; done whether or not the
// overlay is shown). `interval` is the real time since the frame before, in seconds.
void RecordFrame(const DevOverlay::FrameTimings& timings, float interval);
// Lays the current world's overlay out for this frame when it is shown.
void Draw();

}  // namespace Engine::DevOverlayInternal

#pragma once
// The frame loop's side of the developer overlay.

#include <engine/dev_overlay.h>

namespace Engine::DevOverlayInternal {

// Records the frame just run (cheap; done whether or not the overlay is shown).
// `interval` is the real time since the frame before, in seconds.
void RecordFrame(const DevOverlay::FrameTimings& timings, float interval);
// Lays the overlay out for this frame when it is shown.
void Draw();
// Forgets figures and recorded frames, and hides the overlay (tests).
void Reset();

}  // namespace Engine::DevOverlayInternal

#pragma once
// The loop of a windowed run, which each platform drives its own way: on Linux it loops and
// sleeps out each frame's budget; in a page the browser calls one display frame per
// animation frame, and control goes back to the browser in between.

namespace Engine {
class Runtime;
}

namespace Engine::detail {

// Runs `runtime`'s display frames (Runtime::RunClockedFrame) until the run is over, then
// ends it (Runtime::EndRun) and returns its exit status. In a page it returns at once while
// the run goes on (Runtime::Ended is false): the browser calls the frames, and ends the run
// when it is over.
int RunWindowedLoop(Runtime& runtime);

// Whether a headless run's loop, which runs every frame before it returns, may run here:
// everywhere but in a page.
bool HeadlessLoopAllowed();

}  // namespace Engine::detail

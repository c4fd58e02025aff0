/*
 * Runs the frames on the calling thread, blocking until RunClockedFrame returns false.
 */
#include "frame_loop.h"

#include <chrono>
#include <thread>

#include <engine/runtime.h>

namespace Engine::detail {

int RunWindowedLoop(Runtime& runtime) {
    while (runtime.RunClockedFrame()) {
        double left = runtime.FrameBudgetLeft();
        // A frame that used up its budget is followed by the next at once.
        if (left > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(left));
        }
    }
    return runtime.EndRun();
}

bool HeadlessLoopAllowed() { return true; }

}  // namespace Engine::detail

#include "frame_loop.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <engine/runtime.h>

// A page must hand control back to the browser after every frame, or nothing is drawn and
// no event comes: the browser calls one display frame per animation frame, and the logic
// frames inside it keep their fixed 1/60 s steps. The call that hands the loop over never
// returns (the stack of main stays as it is and the code after the run never runs), so the
// game saves as it plays, never on the way out. A hidden page (another tab, a phone's home
// screen) counts as minimised: the game pauses as it does when its window loses the focus.

namespace Engine::detail {
namespace {

EM_BOOL VisibilityChanged(int, const EmscriptenVisibilityChangeEvent* event, void* data) {
    static_cast<Runtime*>(data)->SetMinimized(event->hidden != 0);
    return EM_FALSE;
}

void DisplayFrame(void* data) {
    auto* runtime = static_cast<Runtime*>(data);
    if (!runtime->RunClockedFrame()) {
        emscripten_cancel_main_loop();
        emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
        runtime->EndRun();
    }
}

}  // namespace

int RunWindowedLoop(Runtime& runtime) {
    emscripten_set_visibilitychange_callback(&runtime, EM_FALSE, &VisibilityChanged);
    // 0 frames per second: the browser's animation frames pace the loop.
    emscripten_set_main_loop_arg(&DisplayFrame, &runtime, 0, 1);
    return runtime.EndRun();  // not reached: the call above does not return
}

}  // namespace Engine::detail

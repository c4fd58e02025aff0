#include "frame_loop.h"

#include <engine/runtime.h>

#include <emscripten.h>
#include <emscripten/html5.h>

#include "page_console.h"

// A page must hand control back to the browser after every frame, or nothing is drawn and
// no event comes: the browser calls one display frame per animation frame, and the logic
// frames inside it keep their fixed 1/60 s steps. The loop is handed over without a throw
// (which would unwind the caller's stack, running its destructors under WebAssembly's
// exceptions): RunWindowedLoop returns while the run goes on, and the caller, seeing the
// run not ended (Runtime::Ended), leaves the runtime alive and its teardown undone. The game
// saves as it plays, never on the way out. A hidden page (another tab, a phone's home
// screen) counts as minimised: the game pauses as it does when its window loses the focus.

namespace Engine::detail {
namespace {

EM_BOOL VisibilityChanged(int, const EmscriptenVisibilityChangeEvent* event, void* data) {
    static_cast<Runtime*>(data)->SetMinimized(event->hidden != 0);
    return EM_FALSE;
}

// The page learns that the game has ended (it asked to quit): the last frame would stay up
// as if frozen, so the shell says so instead.
// clang-format off
EM_JS(void, TellPageGameEnded, (int status), {
    if (Module["onGameEnded"]) {
        Module["onGameEnded"](status);
    }
});
// clang-format on

// A page has a document; node, which runs the headless game and the tests, has none.
// clang-format off
EM_JS(int, InPage, (), {
    return typeof document !== "undefined" ? 1 : 0;
});
// clang-format on

void DisplayFrame(void* data) {
    auto* runtime = static_cast<Runtime*>(data);
    if (!runtime->RunClockedFrame()) {
        emscripten_cancel_main_loop();
        emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
        TellPageGameEnded(runtime->EndRun());
    }
}

}  // namespace

int RunWindowedLoop(Runtime& runtime) {
    emscripten_set_visibilitychange_callback(&runtime, EM_FALSE, &VisibilityChanged);
    InstallPageConsole();
    // 0 frames per second: the browser's animation frames pace the loop. Not an infinite
    // loop: the call returns at once, and the first frame comes with the next animation frame.
    emscripten_set_main_loop_arg(&DisplayFrame, &runtime, 0, 0);
    return 0;
}

bool HeadlessLoopAllowed() { return InPage() == 0; }

}  // namespace Engine::detail

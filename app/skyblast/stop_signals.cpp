/*
 * The signal handler does no more than record a number; a registered update object polls it and
 * makes the quit request from ordinary code, where engine calls are allowed.
 */
#include "stop_signals.h"

#include <csignal>
#include <memory>

#include <corvantis/core/UpdateManagers.h>
#include <engine/runtime.h>

namespace StopSignals {
namespace {

// Once set it stays set, so any later signal of either kind takes the handler's immediate path.
volatile std::sig_atomic_t sReceived = 0;

extern "C" void OnStopSignal(int number) {
    if (sReceived != 0) {
        // The run is already winding down and is stuck: the signal's default, at once.
        std::signal(number, SIG_DFL);
        // The signal is blocked while its own handler runs, so this one stays pending and ends the
        // process as the handler returns.
        std::raise(number);
        return;
    }
    sReceived = number;
}

std::shared_ptr<Corvantis::UpdateSpace::UpdateObject>& Watcher() {
    static std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> watcher;
    return watcher;
}

}  // namespace

void Install() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can be restarted resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void WatchFrom(Engine::Runtime& runtime) {
    Engine::Runtime* run = &runtime;
    auto& watcher = Watcher();
    // The lambda holds a bare pointer: the runtime must outlive its updates.
    watcher = std::make_shared<Corvantis::UpdateSpace::UpdateObject>("stop signals", [run] {
        if (sReceived != 0 && !run->QuitRequested()) {
            run->RequestQuit(ExitStatus());
        }
    });
    watcher->SetMaxTime(0);
    Corvantis::GameUpdateManager::RegUpdate(watcher);
}

int Received() { return sReceived; }

int ExitStatus() { return sReceived != 0 ? 128 + sReceived : 0; }

}  // namespace StopSignals

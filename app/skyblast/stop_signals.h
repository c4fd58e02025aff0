#pragma once
// Ctrl-C (SIGINT) and SIGTERM end a run the way closing the window does, at the end of the
// frame under way: the profile is saved, an autoplay or recorded run prints its summary and
// a --record run writes its replay; the process then exits with 128 + the signal's number
// (130, 143), as a shell reports a program ended by it. A second signal while the run winds
// down ends the process at once.

namespace Engine {
class Runtime;
}

namespace StopSignals {

// Catches both signals from now on. Installed before the window opens, so the window
// layer keeps its hands off them.
void Install();
// Asks `runtime` to quit at the first frame after a signal came (a per-frame check).
void WatchFrom(Engine::Runtime& runtime);
// The signal that came, or 0.
int Received();
// 128 + Received(), or 0.
int ExitStatus();

}  // namespace StopSignals

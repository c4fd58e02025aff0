#pragma once
// The autopilot: plays the game through its real flow in place of a player, or reports
// a player's run, or plays a recorded run again. Each frame it
// looks at the level ahead of the plane, picks the lane whose first block it can break in
// time (preferring coins and carriers, avoiding blocks it cannot break) and puts the
// finger there; it presses start on the home screen, continues after each level, and on a
// death revives with gold when it may and can pay, or restarts. It prints one line per
// level and a summary; verbose runs add a checksum of the run state every 600 frames.
// The same seed gives the same output: all game randomness comes from one generator and
// logic runs at a fixed 60 Hz step.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <corvantis/core/UpdateObjects.h>

#include "game/flow/Replay.h"

// Who makes the run's choices: the autopilot, a player (only watched and reported), or a
// replay (the recorded fingers and the autopilot's recorded choices, frame by frame).
namespace Engine {
class Runtime;
}  // namespace Engine

enum class AutoPlayMode { Drive, Observe, Replay };

struct AutoPlayOptions {
    int levels = 5;
    std::uint32_t seed = 7;
    bool verbose = false;
    // Adds to each level line the blocks' total hit points at the level's start, the
    // plane's mean damage per second over the level and the frames of its deaths, and
    // prints the gold prices once; for the balance report.
    bool balance = false;
    // Where the lines go; standard output by default.
    std::function<void(const std::string&)> print;
    // Quits the runtime after the last level.
    bool quitWhenDone = true;
    AutoPlayMode mode = AutoPlayMode::Drive;
    // Records every frame's input and the autopilot's choices (see Recorded()).
    bool record = false;
    std::vector<std::uint8_t> startingSave{};  // the save file as the recorded run found it
    // The run a replay plays; its seed and level count replace those above.
    Replay::Run replay{};
    // The runtime the run is played in: quit when done, and its frame time is recorded.
    Engine::Runtime* runtime = nullptr;
};

class AutoPlay {
public:
    // Seeds the game's generator and starts driving once the controller exists.
    static void Install(AutoPlayOptions options);
    static void Uninstall();
    static bool Done();

    // The run state checksum printed in verbose runs.
    static std::uint64_t Checksum();

    // The runtime's input hook: records this frame's fingers, or puts the replay's there.
    static void InputFrame();
    // The run recorded so far.
    static const Replay::Run& Recorded();
    // Prints the summary now if it has not been printed (a player's run that ends when the
    // window closes).
    static void FinishNow();

private:
    static void Frame();
};

#pragma once
// Replays: what a run was given, frame by frame, so that it can be played again exactly.
// A run is repeatable from its seed, the content it ran on and its input: every logic
// frame's time step and the fingers, keys and stick the window or the autopilot left for
// it, and the
// choices the autopilot made on the screens (start, continue, revive, restart).
//
// The file ("SKYREPLY" format) is little-endian binary:
//   magic "SKYREPLY", u32 format version (1), u32 seed, u32 levels (0: until the end),
//   string content version, bytes of the save file the run started from (u32 length, then
//   the bytes; empty: a fresh profile), u32 frame count, then per frame:
//   f32 time step, u8 finger count, per finger (i32 id, f32 x, f32 y, u8 down),
//   u8 actions held, u8 actions pressed (bit i: Engine::Action i), f32 stick x, f32 stick y,
//   u8 choice count, per choice u8 choice.
// Strings are a u32 length and the bytes. Every count and size is checked when read.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <engine/input.h>

namespace Replay {

// What the autopilot did on a screen; a replay does the same at the same frame.
// BuyUpgrade: on the home screen, one level of the upgrade the autopilot's rule picks
// (the cheapest it can afford while keeping a revive's price).
enum class Choice : std::uint8_t { Start = 1, Continue = 2, ReviveWithGold = 3, Restart = 4, BuyUpgrade = 5 };

struct Frame {
    float timeStep = 0;
    Engine::Input::Pending input;
    std::vector<Choice> choices;
};

struct Run {
    std::uint32_t seed = 0;
    std::uint32_t levels = 0;
    std::string contentVersion;
    std::vector<std::uint8_t> save;  // the profile the run started from (empty: fresh)
    std::vector<Frame> frames;
};

// A replay file that cannot be read: the message says why.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the run (through a temporary file, so a failed write leaves no half file).
void Write(const Run& run, const std::string& path);
Run Read(const std::string& path);
// The same from and to bytes (for tests and the fuzzer).
std::vector<std::uint8_t> Encode(const Run& run);
Run Decode(const std::vector<std::uint8_t>& bytes);

// The version of the content this build ships ("ContentVersion" resource).
std::string ContentVersion();
// Throws when the run was recorded with other content than `ours`: it would not play the
// same.
void CheckContent(const Run& run, const std::string& ours);

}  // namespace Replay

// Replay files from any bytes: damage is a Replay::Error that says why; a file that reads
// writes back to the same bytes. Nothing may crash, hang or allocate past the input.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/flow/Replay.h"

namespace {

Replay::Run Seed() {
    Replay::Run run;
    run.seed = 7;
    run.levels = 2;
    run.contentVersion = "0123456789abcdef";
    run.save = {1, 2, 3};
    run.frames.push_back({1.0f / 60, {}, {Replay::Choice::Start}});
    run.frames.push_back({1.0f / 60, {{{0, {10, 20}, true}}, 1, 1, {0.5f, -0.5f}}, {Replay::Choice::Continue}});
    run.frames.push_back({1.0f / 60, {{{0, {11, 20}, false}}, 0, 0, {}}, {}});
    return run;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> FuzzSeeds() { return {Replay::Encode(Seed()), {}}; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    Replay::Run run;
    try {
        run = Replay::Decode(bytes);
    } catch (const Replay::Error&) {
        return 0;
    }
    if (Replay::Encode(run) != bytes) {
        std::abort();  // what reads whole is what was written
    }
    return 0;
}

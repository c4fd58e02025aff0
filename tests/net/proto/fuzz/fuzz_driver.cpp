// Runs a fuzz target without libFuzzer: its seeds, then seeded random mutations of them,
// the same inputs on every run.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

// Each target's source defines this function and FuzzSeeds, so the driver links with one target at
// a time.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
std::vector<std::vector<std::uint8_t>> FuzzSeeds();

int main(int argc, char** argv) {
    long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    std::vector<std::vector<std::uint8_t>> seeds = FuzzSeeds();
    for (const auto& seed : seeds) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
    }
    std::mt19937 random(1);
    // Returns an index from 0 to n - 1. n must be at least 1, because n - 1 wraps round for 0;
    // that is why the cases below test for an empty input or pass size() + 1, and why FuzzSeeds
    // must return at least one seed.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (long i = 0; i < runs; ++i) {
        std::vector<std::uint8_t> input = seeds[pick(seeds.size())];
        std::size_t edits = 1 + pick(4);
        for (std::size_t e = 0; e < edits; ++e) {
            switch (pick(4)) {
                case 0:
                    if (!input.empty()) {
                        input[pick(input.size())] = static_cast<std::uint8_t>(random());
                    }
                    break;
                case 1:
                    // There is one more insertion point than there are bytes, so this can append,
                    // and it also works on an empty input.
                    input.insert(input.begin() + static_cast<long>(pick(input.size() + 1)),
                                 static_cast<std::uint8_t>(random()));
                    break;
                case 2:
                    if (!input.empty()) {
                        input.erase(input.begin() + static_cast<long>(pick(input.size())));
                    }
                    break;
                // Only ever shortens: a 5-byte input keeps 0 to 5 bytes.
                default: input.resize(pick(input.size() + 1)); break;
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    return 0;
}

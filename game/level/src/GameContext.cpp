/*
 * Gives level and actor code one session to share: the installed host's, or a detached one built
 * on first use. The seed for new sessions is kept beside the detached one, so seeding reaches both
 * the current generator and sessions built later. Installing or clearing a host also switches the
 * random sequence in use.
 */
#include "game/level/GameContext.h"

#include <engine/statics.h>

#include <memory>

namespace {

constexpr std::uint32_t kDefaultSeed = 7;

struct Detached {
    std::uint32_t nextSeed = kDefaultSeed;
    std::unique_ptr<GameSession> session;
};

Detached& State() {
    static Detached state;
    return state;
}

void ResetDetached() {
    // Replacing the whole struct drops the detached session and puts the next seed back to 7.
    State() = Detached{};
    GameContext::host = nullptr;
}

const Engine::Statics::ResetHook kResetHook{"GameContext", Engine::Statics::ResetRank::Session, &ResetDetached};

}  // namespace

GameHost::GameHost() : mSession(GameContext::NextSeed()) {}

GameSession& GameContext::Session() {
    if (host) {
        return host->Session();
    }
    Detached& state = State();
    if (!state.session) {
        state.session = std::make_unique<GameSession>(state.nextSeed);
    }
    return *state.session;
}

void GameContext::Seed(std::uint32_t seed) {
    State().nextSeed = seed;
    Session().random.seed(seed);
}

std::uint32_t GameContext::NextSeed() { return State().nextSeed; }

int GameContext::RandomRange(int lo, int hi) {
    if (hi <= lo) {
        return lo;
    }
    // Rejection keeps every value equally likely: words at or past the last whole multiple
    // of the span are drawn again (fewer than half of them, in the worst case).
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
    const std::uint64_t words = std::uint64_t{1} << 32;
    // For lo 1 and hi 6 the span is 6 and 2^32 % 6 is 4, so the limit is 4294967292.
    const std::uint64_t limit = words - words % span;
    std::mt19937& random = Random();
    std::uint64_t word = random();
    while (word >= limit) {
        word = random();
    }
    return static_cast<int>(static_cast<std::int64_t>(lo) + static_cast<std::int64_t>(word % span));
}

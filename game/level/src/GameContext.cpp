/*
 * Gives each world one slot that ties the running GameHost to its GameSession and random seed. The
 * host and the slot point at each other, and whichever is destroyed first clears the other's
 * pointer. Session() hands out the host's session when one is installed and otherwise a detached
 * session built on first use, so callers need not care which one they get.
 */
#include "game/level/GameContext.h"

#include <memory>

#include <engine/world.h>

namespace {
constexpr std::uint32_t kDefaultSeed = 7;
}  // namespace

// What a world keeps of the game context.
struct GameContextSlot {
    GameContextSlot() = default;
    GameContextSlot(const GameContextSlot&) = delete;
    GameContextSlot& operator=(const GameContextSlot&) = delete;
    ~GameContextSlot() {
        if (host) {
            host->mInstalledIn = nullptr;
        }
    }

    GameHost* host = nullptr;
    std::uint32_t nextSeed = kDefaultSeed;
    std::unique_ptr<GameSession> session;  // the detached one
};

namespace {
GameContextSlot& State() { return Engine::World::Current().Own<GameContextSlot>(); }
}  // namespace

GameHost::GameHost() : mSession(GameContext::NextSeed()) {}

GameHost::~GameHost() {
    if (mInstalledIn) {
        mInstalledIn->host = nullptr;
    }
}

GameHost* GameContext::Host() {
    GameContextSlot* slot = Engine::World::Current().FindOwned<GameContextSlot>();
    return slot ? slot->host : nullptr;
}

void GameContext::Install(GameHost* host) {
    GameContextSlot& slot = State();
    if (slot.host == host) {
        return;
    }
    if (slot.host) {
        slot.host->mInstalledIn = nullptr;
    }
    // A host sits in one slot at a time, so its former slot lets go before the new link is made.
    if (host && host->mInstalledIn) {
        host->mInstalledIn->host = nullptr;
    }
    slot.host = host;
    if (host) {
        host->mInstalledIn = &slot;
    }
}

GameSession& GameContext::Session() {
    GameContextSlot& state = State();
    if (state.host) {
        return state.host->Session();
    }
    if (!state.session) {
        state.session = std::make_unique<GameSession>(state.nextSeed);
    }
    return *state.session;
}

void GameContext::Seed(std::uint32_t seed) {
    // Stored first, so that a session created by the next line starts from this seed too.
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
    // For 0 to 2 the span is 3 and the limit 4294967295, so just the top word is redrawn; word 7
    // gives 1.
    const std::uint64_t limit = words - words % span;
    std::mt19937& random = Random();
    std::uint64_t word = random();
    while (word >= limit) {
        word = random();
    }
    return static_cast<int>(static_cast<std::int64_t>(lo) + static_cast<std::int64_t>(word % span));
}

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

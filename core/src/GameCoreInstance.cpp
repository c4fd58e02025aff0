// The one core of a run, owned by the current world (a new world computes the paths again).
// Apart from the rest of the core so that a program without a world (the fuzzers) can give
// its own.
#include <memory>

#include <corvantis/core/GameCore.h>
#include <engine/world.h>

namespace Corvantis {

GameCore& GameCore::Core() {
    // The constructor is private, out of make_unique's reach; the unique_ptr owns the core at once.
    return Engine::World::Current().Own<GameCore>(
        [] { return std::unique_ptr<GameCore>(new GameCore()); });  // NOLINT(cppcoreguidelines-owning-memory)
}

void GameCore::ResetForTests() { Engine::World::Current().DropOwned<GameCore>(); }

}  // namespace Corvantis

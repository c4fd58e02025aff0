#include <engine/world.h>

#include <engine/statics.h>
#include <engine/template_binder.h>

#include "world_parts.h"

namespace Engine {
namespace {

World* gCurrent = nullptr;

}  // namespace

World& DefaultWorld() {
    static World* world = std::make_unique<World>().release();
    return *world;
}

World::Parts::Parts(World& world) : registry(std::make_unique<ComponentRegistry>()), scene(world) {}

World::Parts::~Parts() = default;

World::World() : mParts(std::make_unique<Parts>(*this)) {}

World::~World() {
    Scope scope(*this);
    mParts->scene.Reset();
    Resources::EvictMounts(mParts->resources);
}

Scene& World::GetScene() { return mParts->scene; }

ComponentRegistry& World::GetRegistry() { return *mParts->registry; }

void World::Reset() {
    Scope scope(*this);
    mParts->scene.Reset();
    Resources::EvictMounts(mParts->resources);
    mParts = std::make_unique<Parts>(*this);
}

World::Scope::Scope(World& world) : mPrevious(gCurrent) { gCurrent = &world; }

World::Scope::~Scope() { gCurrent = mPrevious; }

World& CurrentWorld() { return gCurrent ? *gCurrent : DefaultWorld(); }

}  // namespace Engine

namespace {
// The default world starts over with every other process-wide holder (Engine::Statics);
// a world a test or the runtime made is dropped by its owner.
const Engine::Statics::ResetHook kResetHook{"Engine::World (default)", Engine::Statics::ResetRank::Settings,
                                            [] { Engine::DefaultWorld().Reset(); }};
}  // namespace

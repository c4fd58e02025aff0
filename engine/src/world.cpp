#include <string>

#include <engine/errors.h>
#include <engine/stack_trace.h>
#include <engine/statics.h>
#include <engine/template_binder.h>
#include <engine/world.h>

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
    DropAllOwned();
    Resources::EvictMounts(mParts->resources);
}

Scene& World::GetScene() { return mParts->scene; }

ComponentRegistry& World::GetRegistry() { return *mParts->registry; }

void World::Reset() {
    Scope scope(*this);
    mParts->scene.Reset();
    DropAllOwned();
    Resources::EvictMounts(mParts->resources);
    mParts = std::make_unique<Parts>(*this);
}

World& World::Current() { return CurrentWorld(); }

void* World::FindOwned(const std::type_info& type) const {
    for (const Parts::Owned& owned : mParts->owned) {
        if (*owned.type == type) {
            return owned.object.get();
        }
    }
    return nullptr;
}

void* World::AddOwned(const std::type_info& type, std::shared_ptr<void> object) {
    if (!object) {
        throw ArgumentNullError(std::string("World::Own: nothing was made for ") + DemangledName(type));
    }
    if (void* first = FindOwned(type)) {
        return first;  // `object` goes here, the first one stays
    }
    mParts->owned.push_back({&type, std::move(object)});
    return mParts->owned.back().object.get();
}

void World::DropOwned(const std::type_info& type) {
    auto& owned = mParts->owned;
    for (std::size_t i = owned.size(); i-- > 0;) {
        if (*owned[i].type == type) {
            // Out of the list first: its destructor may look for it, or own something new.
            std::shared_ptr<void> going = std::move(owned[i].object);
            owned.erase(owned.begin() + static_cast<std::ptrdiff_t>(i));
            going.reset();
            return;
        }
    }
}

void World::DropAllOwned() {
    // Newest first; what a destructor makes on its way out goes in a later round.
    auto& owned = mParts->owned;
    while (!owned.empty()) {
        std::shared_ptr<void> going = std::move(owned.back().object);
        owned.pop_back();
        going.reset();
    }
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

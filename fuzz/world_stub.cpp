// The fuzzers' world: the parsers keep their per-run objects (the store, the core's bridge
// factory) in the current world, and a fuzzer makes no engine. One world without the
// engine's parts stands for it, holding those objects for the whole process.
#include <map>
#include <memory>
#include <typeindex>

#include <engine/world.h>

namespace Engine {

struct World::Parts {};

namespace {
std::map<std::type_index, std::shared_ptr<void>>& Owned() {
    static std::map<std::type_index, std::shared_ptr<void>> owned;
    return owned;
}
}  // namespace

World::World() = default;
World::~World() = default;

World& World::Current() {
    static World world;
    return world;
}

void* World::FindOwned(const std::type_info& type) const {
    auto found = Owned().find(type);
    return found == Owned().end() ? nullptr : found->second.get();
}

void* World::AddOwned(const std::type_info& type, std::shared_ptr<void> object) {
    return Owned().emplace(type, std::move(object)).first->second.get();
}

void World::DropOwned(const std::type_info& type) { Owned().erase(type); }

}  // namespace Engine

#include <engine/object.h>

#include <vector>

namespace Engine {
namespace {

// The object table: a slot per live object, with a generation that moves on whenever the
// slot's object is retired. Generation 0 never names an object, so an empty handle is 0/0.
struct ObjectTable {
    struct Slot {
        Object* object = nullptr;
        std::uint32_t generation = 1;
    };
    std::vector<Slot> slots{Slot{}};  // slot 0 stays unused
    std::vector<std::uint32_t> free;
    InstanceId nextId = 1;
};

ObjectTable& Table() {
    static ObjectTable table;
    return table;
}

std::uint64_t sHierarchyVersion = 0;  // only ever grows; shared by every scene

}  // namespace

Object::Object() {
    ObjectTable& table = Table();
    if (table.free.empty()) {
        mSlot = static_cast<std::uint32_t>(table.slots.size());
        table.slots.push_back({});
    } else {
        mSlot = table.free.back();
        table.free.pop_back();
    }
    table.slots[mSlot].object = this;
    mGeneration = table.slots[mSlot].generation;
    mInstanceId = table.nextId++;
}

Object::~Object() { Retire(); }

void Object::Retire() {
    if (!mAlive) {
        return;
    }
    mAlive = false;
    detail::HierarchyChanged();
    ObjectTable& table = Table();
    auto& slot = table.slots[mSlot];
    slot.object = nullptr;
    if (++slot.generation == 0) {
        slot.generation = 1;
    }
    table.free.push_back(mSlot);
}

namespace detail {
Object* Resolve(std::uint32_t slot, std::uint32_t generation) {
    const ObjectTable& table = Table();
    if (slot >= table.slots.size()) {
        return nullptr;
    }
    const auto& entry = table.slots[slot];
    return entry.generation == generation ? entry.object : nullptr;
}

std::uint64_t HierarchyVersion() { return sHierarchyVersion; }
void HierarchyChanged() { ++sHierarchyVersion; }
}  // namespace detail

}  // namespace Engine

#include <vector>

#include <engine/object.h>

namespace Engine {

namespace detail {
ObjectEntries gObjectEntries;
std::uint64_t gHierarchyVersion = 0;  // shared by every scene
}  // namespace detail

namespace {

// The object table: a slot per live object, with a generation that moves on whenever the
// slot's object is retired. Generation 0 never names an object, so an empty handle is 0/0.
// detail::gObjectEntries shows its slots to the inline look-up.
struct ObjectTable {
    std::vector<detail::ObjectEntry> slots{detail::ObjectEntry{}};  // slot 0 stays unused
    std::vector<std::uint32_t> free;
    InstanceId nextId = 1;

    ObjectTable() { Publish(); }
    ~ObjectTable() { detail::gObjectEntries = {}; }
    ObjectTable(const ObjectTable&) = delete;
    ObjectTable& operator=(const ObjectTable&) = delete;
    void Publish() { detail::gObjectEntries = {slots.data(), slots.size()}; }
};

ObjectTable& Table() {
    static ObjectTable table;
    return table;
}

}  // namespace

Object::Object() {
    ObjectTable& table = Table();
    if (table.free.empty()) {
        mSlot = static_cast<std::uint32_t>(table.slots.size());
        table.slots.push_back({});
        table.Publish();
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

}  // namespace Engine

#pragma once
// Engine objects and weak handles to them.
//
// Every scene object and component is an Object with a process-unique instance id and a
// slot in the object table. Code keeps Ref<T> handles (slot + generation) instead of
// pointers: once the object is destroyed its slot's generation moves on, and every
// handle to it reads as empty, even if the memory or the slot is reused later.
// The table is used on the main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

#include <engine/errors.h>

namespace Engine {

using InstanceId = std::int32_t;

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    InstanceId GetInstanceId() const { return mInstanceId; }
    // False once destruction has begun: the object is gone for every handle.
    bool IsAlive() const { return mAlive; }

    std::uint32_t Slot() const { return mSlot; }
    std::uint32_t Generation() const { return mGeneration; }

protected:
    Object();
    // Makes every handle to this object read as empty; called when destruction begins.
    void Retire();

private:
    std::uint32_t mSlot = 0;
    std::uint32_t mGeneration = 0;
    InstanceId mInstanceId = 0;
    bool mAlive = true;
};

namespace detail {
// The entries of the object table, where handles are looked up (inline: every handle
// read goes through here).
struct ObjectEntry {
    Object* object = nullptr;
    std::uint32_t generation = 1;
};
struct ObjectEntries {
    const ObjectEntry* data = nullptr;
    std::size_t size = 0;
};
extern ObjectEntries gObjectEntries;
// A count that moves on whenever an object is retired, a component is attached or a
// transform changes its parent: a look-up up the hierarchy that saw the same count
// would find the same component. It only ever grows.
extern std::uint64_t gHierarchyVersion;

// The object living in `slot` if its generation is still `generation`, else nullptr.
inline Object* Resolve(std::uint32_t slot, std::uint32_t generation) {
    const ObjectEntries& entries = gObjectEntries;
    if (slot >= entries.size) {
        return nullptr;
    }
    const ObjectEntry& entry = entries.data[slot];
    return entry.generation == generation ? entry.object : nullptr;
}
// Starts reading the cache line at `at`. GCC does not count a prefetch as an effect: a
// function made only of reads and prefetches passes for one without effects, and a call
// to it whose result goes unused is dropped before it can be inlined. The empty volatile
// statement is an effect, so such calls stay.
inline void PrefetchLine(const void* at) {
    __builtin_prefetch(at);
    asm volatile("");
}
inline std::uint64_t HierarchyVersion() { return gHierarchyVersion; }
inline void HierarchyChanged() { ++gHierarchyVersion; }
}  // namespace detail

// Starts reading the `bytes` at `at` (every cache line of them) and does nothing else:
// for walks over many objects that lie apart in memory, a few objects ahead.
inline void Prefetch(const void* at, std::size_t bytes) {
    if (!at || bytes == 0) {
        return;
    }
    const char* first = static_cast<const char*>(at);
    for (std::size_t offset = 0; offset < bytes; offset += 64) {
        detail::PrefetchLine(first + offset);
    }
    detail::PrefetchLine(first + bytes - 1);  // the last line, however the bytes lie
}

// A weak handle to an engine object. It reads as empty once the object is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) {  // NOLINT(google-explicit-constructor): a pointer converts like a handle
        // Qualified: a component may have an IsAlive of its own (ParticleSystem has).
        if (object && object->Object::IsAlive()) {
            mSlot = object->Slot();
            mGeneration = object->Generation();
        }
    }
    Ref(T& object) : Ref(&object) {}  // NOLINT(google-explicit-constructor)
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}  // NOLINT(google-explicit-constructor)

    T* Get() const {
        if (mGeneration == 0) {
            return nullptr;
        }
        // Every handle was made from a T, so the object in the slot is a T while the
        // generation matches.
        return static_cast<T*>(detail::Resolve(mSlot, mGeneration));
    }
    // For a walk over many handles whose objects lie apart in memory: PrefetchEntry starts
    // reading what Get() reads, a handle's entry in the object table; some handles later,
    // once the entry has arrived, PrefetchObject starts reading the object itself. Neither
    // does anything else.
    void PrefetchEntry() const {
        if (mSlot < detail::gObjectEntries.size) {
            detail::PrefetchLine(detail::gObjectEntries.data + mSlot);
        }
    }
    void PrefetchObject() const {
        if (const T* object = Get()) {
            Prefetch(object, sizeof(T));
        }
    }
    // Raises NullReferenceError for an empty handle instead of touching freed memory.
    T* operator->() const { return &Required(); }
    T& operator*() const { return Required(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsEmpty() const { return Get() == nullptr; }
    void Reset() { mSlot = mGeneration = 0; }

    // Handles compare by the object they were made from, alive or not.
    bool operator==(const Ref& other) const { return mSlot == other.mSlot && mGeneration == other.mGeneration; }
    bool SameAs(const T* object) const { return object ? Get() == object : IsEmpty(); }

    T& Required() const {
        T* object = Get();
        if (!object) {
            throw NullReferenceError("The object of type " + TypeLabel() + " has been destroyed or was never set");
        }
        return *object;
    }

private:
    static std::string TypeLabel() { return DemangledName(typeid(T)); }
    std::uint32_t mSlot = 0;
    std::uint32_t mGeneration = 0;
};

}  // namespace Engine

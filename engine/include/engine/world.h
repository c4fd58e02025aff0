#pragma once
// One world: everything the engine keeps for a run. It owns the scene and its objects,
// the physics world, the component registry, the clocks, the input state and the
// resource cache (with the mounted bundles). The runtime owns one; a test or a tool may
// make its own, and dropping it drops all of that: the next world starts empty.
//
// The engine's calls that name no world (CreateGameObject, Time::DeltaTime,
// Input::GetTouch, Resources::LoadTemplate, Physics2D::OverlapBox, ...) act on the
// current world: the one a Scope made current (the runtime holds one while it lives),
// else a default world the engine makes when first asked. Code above the engine reaches
// a world through its objects (GameObject::GetWorld) or through the runtime or world it
// was given. Main thread only.
//
// The layers above keep what lasts for a run (a manager's state, a store, the game's
// session) as objects the world owns, one of each type (Own, FindOwned): they go with
// the world, so none outlives it or can be reached across a reset.

#include <memory>
#include <typeinfo>
#include <utility>

namespace Engine {

class ComponentRegistry;
class Runtime;
class Scene;

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Scene& GetScene();
    ComponentRegistry& GetRegistry();
    // The runtime that owns this world, or nullptr for one a test or a tool made.
    Runtime* GetRuntime() const { return mRuntime; }

    // Empties the world as if it were dropped and made anew: every object is destroyed
    // (their hooks run), and the registry, physics, clocks, input and cache start over.
    void Reset();

    // The world the calls that name none act on: the one a Scope made current, else the
    // default world. For the static entry points above the engine (a manager's Instance()).
    static World& Current();

    // The object of type T this world owns, made by `make` (which returns a unique_ptr<T>)
    // on first use. Owned objects are dropped newest first, after the scene's objects have
    // gone, when the world goes or is Reset.
    template <class T, class Make>
    T& Own(Make&& make) {
        if (T* live = FindOwned<T>()) {
            return *live;
        }
        std::unique_ptr<T> made = std::forward<Make>(make)();
        return *static_cast<T*>(AddOwned(typeid(T), std::shared_ptr<void>(std::move(made))));
    }
    template <class T>
    T& Own() {
        return Own<T>([] { return std::make_unique<T>(); });
    }
    // The owned object of type T, or nullptr; never makes one.
    template <class T>
    T* FindOwned() const {
        return static_cast<T*>(FindOwned(typeid(T)));
    }
    // Drops the owned object of type T, if any; the next Own makes a new one.
    template <class T>
    void DropOwned() {
        DropOwned(typeid(T));
    }

    // Makes a world the current one while it lives; the one before comes back after.
    class Scope {
    public:
        explicit Scope(World& world);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        World* mPrevious;
    };

    // The engine's parts of a world (engine/src/world_parts.h).
    struct Parts;
    Parts& GetParts() { return *mParts; }

private:
    friend class Runtime;
    void* FindOwned(const std::type_info& type) const;
    // Keeps `object` unless one of its type came first (made while `make` ran): returns the kept one.
    void* AddOwned(const std::type_info& type, std::shared_ptr<void> object);
    void DropOwned(const std::type_info& type);
    void DropAllOwned();

    std::unique_ptr<Parts> mParts;
    Runtime* mRuntime = nullptr;
};

}  // namespace Engine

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

#include <memory>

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
    std::unique_ptr<Parts> mParts;
    Runtime* mRuntime = nullptr;
};

}  // namespace Engine

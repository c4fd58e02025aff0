#pragma once
// The base of every component: behaviour attached to a scene object.
//
// Hooks, all on the main thread:
//   OnCreated      the component is created (for an inactive object: when it first
//                  becomes active); template fields are already set
//   OnActivated    its object becomes active in the hierarchy (also right after OnCreated)
//   OnStarted      the first frame after creation, before the per-frame phase
//   OnDeactivated  its object becomes inactive (also before OnDestroyed)
//   OnDestroyed    the component or its object is being destroyed
// Frame hooks run only for components that ask for them with SetFrameHooks and whose
// object is active; the engine calls them in the matching phase of each frame.

#include <cstdint>

#include <engine/object.h>
#include <engine/routine.h>

namespace Engine {

class GameObject;
class Transform;
class TriggerArea;

enum FrameHook : std::uint32_t {
    kNoFrameHooks = 0,
    kFrameHook = 1u << 0,       // OnFrame: once per rendered frame
    kFixedStepHook = 1u << 1,   // OnFixedStep: once per fixed physics step
    kLateFrameHook = 1u << 2,   // OnLateFrame: after every OnFrame and the routines
    kGuiHook = 1u << 3,         // OnGui: once per immediate-mode GUI event
};

class Component : public Object {
public:
    ~Component() override;

    GameObject& GetGameObject() const { return *mGameObject; }
    Transform& GetTransform() const;
    // Active in the hierarchy and not being destroyed.
    bool IsActive() const;

    virtual void OnCreated() {}
    virtual void OnActivated() {}
    virtual void OnStarted() {}
    virtual void OnDeactivated() {}
    virtual void OnDestroyed() {}

    virtual void OnFrame() {}
    virtual void OnFixedStep() {}
    virtual void OnLateFrame() {}
    virtual void OnGui() {}

    // Another trigger area started to overlap one on this component's object. Delivered
    // after the physics step, to every component of both objects.
    virtual void OnTriggerEntered(TriggerArea& /*other*/) {}

    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    std::uint32_t GetFrameHooks() const { return mFrameHooks; }

protected:
    Component() = default;
    // Which frame hooks the engine calls; may change at any time.
    void SetFrameHooks(std::uint32_t hooks);

private:
    friend class GameObject;
    friend class Scene;
    GameObject* mGameObject = nullptr;
    std::uint32_t mFrameHooks = kNoFrameHooks;
    bool mCreatedCalled = false;
    bool mStartPending = true;
};

}  // namespace Engine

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
// Frame hooks run only for components that ask for them with SetFrameHooks, whose
// object is active and which are enabled; the engine calls them in the matching phase of
// each frame.
//
// Enabled flag: a disabled component of an active object gets OnDeactivated when it is
// disabled and OnActivated when it is enabled again; meanwhile it gets no frame hooks,
// no OnStarted, no contacts and no application events. Its routines keep running.
//
// Application events go to every enabled component of an active object:
//   OnApplicationFocus(bool)   the window gained or lost the input focus
//   OnApplicationPause(bool)   the application was paused (minimised, unfocused) or resumed
//   OnApplicationQuit()        the application is about to quit, before the scene is emptied
// Visibility (for components that ask for it with SetFrameHooks(kVisibilityHook)):
//   OnBecameVisible / OnBecameInvisible   a graphic of the object came into or left the
//                  main camera's view; computed after the late hooks of each frame.

#include <cstdint>
#include <type_traits>

#include <engine/object.h>
#include <engine/routine.h>

namespace Engine {

class GameObject;
class Transform;
class TriggerArea;
struct Contact2D;

enum FrameHook : std::uint32_t {
    kNoFrameHooks = 0,
    kFrameHook = 1u << 0,       // OnFrame: once per rendered frame
    kFixedStepHook = 1u << 1,   // OnFixedStep: once per fixed physics step
    kLateFrameHook = 1u << 2,   // OnLateFrame: after every OnFrame and the routines
    kGuiHook = 1u << 3,         // OnGui: once per immediate-mode GUI event
    kVisibilityHook = 1u << 4,  // OnBecameVisible / OnBecameInvisible
};

// The contact hooks a component's class overrides. The physics world hands an event only
// to the components whose class overrides its hook: the others would run the empty
// default. Components made by AddComponent<T> or by the template registry know theirs;
// a component attached any other way counts as overriding all of them.
enum ContactHook : std::uint8_t {
    kNoContactHooks = 0,
    kTriggerEnterHook = 1u << 0,  // OnTriggerEnteredBy or OnTriggerEntered
    kTriggerExitHook = 1u << 1,   // OnTriggerExited
    kContactBeginHook = 1u << 2,  // OnContactBegin
    kContactEndHook = 1u << 3,    // OnContactEnd
    kAllContactHooks = 0x0f,
};

class Component : public Object {
public:
    ~Component() override;

    GameObject& GetGameObject() const { return *mGameObject; }
    Transform& GetTransform() const;
    // Active in the hierarchy and not being destroyed.
    bool IsActive() const;
    // Enabled and active: the component takes part in frame hooks and events.
    bool IsActiveAndEnabled() const { return mEnabled && IsActive(); }
    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled);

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
    // The same event with this object's own area; by default it calls OnTriggerEntered.
    virtual void OnTriggerEnteredBy(TriggerArea& /*own*/, TriggerArea& other) { OnTriggerEntered(other); }
    // Two trigger areas stopped overlapping (they separated, or one was switched off).
    virtual void OnTriggerExited(TriggerArea& /*own*/, TriggerArea& /*other*/) {}
    // Two solid (non-trigger) areas started or stopped touching.
    virtual void OnContactBegin(const Contact2D& /*contact*/) {}
    virtual void OnContactEnd(const Contact2D& /*contact*/) {}
    // The first touch and the areas of this object (found by a point overlap): pressed on
    // it, moved while pressed on it, came over it, left it, rests over it (each frame).
    virtual void OnPointerDown() {}
    virtual void OnPointerDrag() {}
    virtual void OnPointerEnter() {}
    virtual void OnPointerExit() {}
    virtual void OnPointerOver() {}

    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}
    virtual void OnBecameVisible() {}
    virtual void OnBecameInvisible() {}
    // Last visibility computed for this component (kVisibilityHook only).
    bool IsVisible() const { return mVisible; }

    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    std::uint32_t GetFrameHooks() const { return mFrameHooks; }
    std::uint8_t GetContactHooks() const { return mContactHooks; }

protected:
    Component() = default;
    // Which frame hooks the engine calls; may change at any time.
    void SetFrameHooks(std::uint32_t hooks);

private:
    friend class GameObject;
    friend class Scene;
    friend void SetContactHooks(Component& component, std::uint8_t hooks);
    GameObject* mGameObject = nullptr;
    std::uint32_t mFrameHooks = kNoFrameHooks;
    std::uint8_t mContactHooks = kAllContactHooks;
    bool mCreatedCalled = false;
    bool mStartPending = true;
    bool mEnabled = true;
    bool mVisible = false;
};

// Set by the code that creates a component of a known class, before it is attached.
void SetContactHooks(Component& component, std::uint8_t hooks);

// The contact hooks that T or one of its bases below Component declares: a member
// pointer to a hook names the class of its last declaration.
template <class T>
constexpr std::uint8_t ContactHooksOf() {
    static_assert(std::is_base_of_v<Component, T>);
    std::uint8_t hooks = kNoContactHooks;
    if (!std::is_same_v<decltype(&T::OnTriggerEntered), void (Component::*)(TriggerArea&)> ||
        !std::is_same_v<decltype(&T::OnTriggerEnteredBy), void (Component::*)(TriggerArea&, TriggerArea&)>) {
        hooks |= kTriggerEnterHook;
    }
    if (!std::is_same_v<decltype(&T::OnTriggerExited), void (Component::*)(TriggerArea&, TriggerArea&)>) {
        hooks |= kTriggerExitHook;
    }
    if (!std::is_same_v<decltype(&T::OnContactBegin), void (Component::*)(const Contact2D&)>) {
        hooks |= kContactBeginHook;
    }
    if (!std::is_same_v<decltype(&T::OnContactEnd), void (Component::*)(const Contact2D&)>) {
        hooks |= kContactEndHook;
    }
    return hooks;
}

}  // namespace Engine

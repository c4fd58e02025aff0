#pragma once
// 2D trigger physics: box and circle trigger areas on collision layers, bodies moved by
// code, begin-overlap notifications, a box-overlap query and a ray cast.
//
// Design notes
// - Every area is a trigger; nothing pushes anything. The world is its own broad phase
//   (a uniform grid of the smaller side of each pair of layers, built per step) with
//   Box2D's overlap rule (unrotated boxes and circles in closed form, rotated boxes by
//   b2TestOverlap; rays by b2Shape::RayCast), not a b2World: a b2World makes no contact
//   at all between two kinematic bodies or a kinematic and a static one, while the game
//   moves every actor by code.
// - Overlaps are reported whatever body each area has (none = static, kinematic or
//   dynamic), filtered only by the layer collision matrix (all pairs collide by default).
// - A step: bodies with a velocity move; every area reads its placement from its
//   transform; areas that moved look for new partners; new overlapping pairs are buffered
//   as begin events; after the pass the events are handed out, each re-checked: both
//   areas must still be alive and active when their turn comes. OnTriggerEntered(other)
//   goes to every component of both objects (to A's components with B, then to B's with A).
// - A pair that stays overlapping reports nothing more; once it separates (or one area is
//   switched off) a later overlap reports again.
// - Queries read the placements as of the last sync. The world syncs in every step and, at
//   most once per frame, before the first query of that frame; code that moves areas and
//   queries in the same frame after that calls SyncTransforms() itself.
// - Areas take part only while their component is active in the hierarchy.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include <engine/component.h>
#include <engine/game_object.h>
#include <engine/math.h>
#include <engine/object.h>

namespace Engine {

class ComponentRegistry;
class Runtime;

enum class BodyType : int { Static = 0, Kinematic = 1, Dynamic = 2 };

// A body moved by code: its velocity (world units per second) and spin (degrees per
// second) move its object in each physics step. There is no gravity and no pushing.
// Trigger areas on the same object or below it belong to the nearest body above them;
// an area with no body counts as static.
class RigidBody2D : public Component {
public:
    BodyType bodyType = BodyType::Kinematic;
    Vec2 velocity;
    float angularVelocity = 0;

    bool IsKinematic() const { return bodyType == BodyType::Kinematic; }
    void SetKinematic(bool kinematic) { bodyType = kinematic ? BodyType::Kinematic : BodyType::Dynamic; }

    void OnActivated() override;
    void OnDeactivated() override;
    void OnDestroyed() override;

private:
    friend class PhysicsWorld;
    bool mRegistered = false;
};

class TriggerArea : public Component {
public:
    enum class Shape { Box, Circle };

    Vec2 offset;          // centre in the object's local space
    Vec2 size{1, 1};      // box: full width and height, before the object's scale
    float radius = 0.5f;  // circle: before the larger of the object's x/y scale
    // A trigger area reports enter and leave; two solid (non-trigger) areas report contact
    // begin and end with a contact record instead. A trigger and a solid area: triggers.
    bool isTrigger = true;

    Shape GetShape() const { return mShape; }
    // The collision layer is the object's layer.
    int GetLayer() const;
    // The nearest body on this object or above it, or nullptr (a static area).
    RigidBody2D* GetBody() const;
    BodyType GetBodyType() const;
    // The world bounding box as of the last sync; empty before the first.
    Rect GetBounds() const;
    // What GetGameObject().GetComponentInParent<T>() returns, remembered for the last
    // type asked until an object is retired, a component attached or a transform
    // re-parented anywhere (contact handlers ask this of every area that touches them).
    template <class T>
    T* FindInParent() const;

    void OnActivated() override;
    void OnDeactivated() override;
    void OnDestroyed() override;

protected:
    explicit TriggerArea(Shape shape) : mShape(shape) {}

private:
    friend class PhysicsWorld;
    Shape mShape;
    int mSlot = -1;  // index in the world's area table while registered
    // The last FindInParent: the type asked, the hierarchy version it saw, the answer
    // (alive while the version stays: retiring an object moves it on).
    mutable const std::type_info* mFoundType = nullptr;
    mutable std::uint64_t mFoundVersion = 0;
    mutable void* mFound = nullptr;
};

template <class T>
T* TriggerArea::FindInParent() const {
    const std::uint64_t version = detail::HierarchyVersion();
    if (mFoundType == &typeid(T) && mFoundVersion == version) {
        return static_cast<T*>(mFound);
    }
    T* found = GetGameObject().GetComponentInParent<T>();
    mFoundType = &typeid(T);
    mFoundVersion = version;
    mFound = found;
    return found;
}

// A contact between two solid areas: this side's area, the other side's area, and a
// point of the contact (the middle of the overlap of their bounds).
struct Contact2D {
    Ref<TriggerArea> own;
    Ref<TriggerArea> other;
    Vec2 point;
};

class BoxTrigger2D final : public TriggerArea {
public:
    BoxTrigger2D() : TriggerArea(Shape::Box) {}
};

class CircleTrigger2D final : public TriggerArea {
public:
    CircleTrigger2D() : TriggerArea(Shape::Circle) {}
};

namespace Physics2D {

constexpr std::uint32_t kAllLayers = 0xffffffffu;
constexpr int kLayerCount = 32;

struct RaycastHit {
    TriggerArea* area = nullptr;
    Vec2 point;
    Vec2 normal;
    float distance = 0;
    float fraction = 0;  // of the cast length
};

// One begin-overlap event of the last step. Valid until the next step.
struct TriggerEvent {
    Ref<TriggerArea> a;
    Ref<TriggerArea> b;
};

// Runs one physics step and hands out its events.
void Step(float dt);
// Installs Step as the runtime's physics step (one call per fixed step) and registers
// the physics component types with the template registry.
void Install(Runtime& runtime);
// Registers "BoxTrigger2D", "CircleTrigger2D" and "RigidBody2D" with the template
// registry (fields: offset, size, radius; bodyType, velocity, angularVelocity).
void RegisterComponentTypes(ComponentRegistry& registry);

// Pointer events (OnPointerDown, Drag, Enter, Exit, Over) for the objects whose trigger
// areas lie under the first touch, through the main camera: InstallPointerEvents adds
// an object (kept across scene changes) that finds them in every frame's per-frame phase.
// A world has at most one: a second call adds nothing.
void InstallPointerEvents();

// Reads every area's placement now.
void SyncTransforms();

// Areas on layers in `layerMask` that overlap a box (centre, full size, rotation in
// degrees), up to results.size(), in registration order; returns how many were written.
int OverlapBox(Vec2 center, Vec2 size, float angleDegrees, std::span<TriggerArea*> results,
               std::uint32_t layerMask = kAllLayers);
// The first such area, or nullptr.
TriggerArea* OverlapBox(Vec2 center, Vec2 size, float angleDegrees, std::uint32_t layerMask = kAllLayers);
// Areas on layers in `layerMask` crossed by a ray, nearest first up to results.size();
// an area that holds the origin is hit at distance 0. A ray of length 0 (or a zero
// direction) hits nothing.
int Raycast(Vec2 origin, Vec2 direction, float distance, std::span<RaycastHit> results,
            std::uint32_t layerMask = kAllLayers);

// The layer collision matrix; symmetric, everything collides by default.
void SetLayerCollision(int layerA, int layerB, bool collide);
bool GetLayerCollision(int layerA, int layerB);
void ResetLayerCollisions();

const std::vector<TriggerEvent>& LastEvents();
// Counts for tests and benchmarks.
struct Stats {
    std::uint64_t steps = 0;
    std::size_t areas = 0;
    std::size_t bodies = 0;
    std::size_t overlappingPairs = 0;
    std::uint64_t eventsDelivered = 0;  // begin events handed out (both sides count once)
    std::uint64_t eventsSkipped = 0;    // dropped because an area died or went inactive first
};
Stats GetStats();

}  // namespace Physics2D
}  // namespace Engine

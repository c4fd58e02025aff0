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
//   transform (a pooled bullet's, from its BulletPool's arrays); areas that moved look for new partners; new
//   overlapping pairs are buffered as begin events; after the pass the events are handed out, each re-checked: both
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
#include <engine/transform.h>

namespace Engine {

class ComponentRegistry;
class PhysicsWorld;
class Runtime;
class World;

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
    bool mPooled = false;  // its object is a bullet of a BulletPool, which moves it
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
    friend class BulletPool;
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

// Bullets kept as data. A pool holds, for each bullet taken in, its position (in the
// space of the bullets' parent), its motion (a direction and a speed, and a glide of x
// towards a line: x = x0 + v0 t + a t^2 / 2 until the glide's time is up), whether it is
// in play, and where its trigger area sits in the trigger world. Moving the bullets, the
// screen test and placing their areas read and write these arrays only; the trigger world
// places a pooled area from them in each step and takes a spent bullet out of play by its
// flag (its pairs end, it finds no new ones), so a spent bullet is never moved anywhere.
// The bullets' transforms are written only by SyncTransforms (called before a frame is
// drawn), which also moves a spent bullet out of sight once.
// The arithmetic is the transforms' own (engine/transform.h), done in the same order, so a
// pooled bullet lands on the same floats, meets the same areas and hands out the same
// events as one placed through its transform.
// A bullet can be taken in when its object is a direct child of the pool's space, is not
// rotated or scaled, and its area lies on the object itself, and no other pool holds it.
// The area's offset, size, radius and layer are read when it is taken in. A body on the
// object no longer moves it. When the pool goes, its bullets are written into their
// transforms and placed from them again.
class BulletPool {
public:
    // Which side of the band a bullet left by (Advance).
    enum class Exit : std::uint8_t { Above, Below };
    struct Left {
        std::int32_t slot;
        Exit exit;
    };

    explicit BulletPool(GameObject& space);
    ~BulletPool();
    BulletPool(const BulletPool&) = delete;
    BulletPool& operator=(const BulletPool&) = delete;

    GameObject* Space() const { return mSpace.Get(); }
    // Takes the bullet whose area this is into the pool, out of play, with the component
    // of its object that owns it (OwnerOf); its slot, or -1 when it cannot be pooled (see above) or the
    // area is not registered in the trigger world. `reuse`: the slot it had before its
    // area left the world, taken again when it is still the owner's.
    std::int32_t Adopt(TriggerArea& area, Component& owner, std::int32_t reuse = -1);
    Component* OwnerOf(std::int32_t slot) const {
        return slot >= 0 && static_cast<std::size_t>(slot) < mOwner.size()
                   ? mOwner[static_cast<std::size_t>(slot)].Get()
                   : nullptr;
    }
    // Whether the slot still holds its area (false once the area left the trigger world:
    // its object was switched off or destroyed; the bullet is then placed by its
    // transform again).
    bool Holds(std::int32_t slot) const {
        // Known from the pool's own flag while no pooled area has left the world since
        // the last Prune; asked of the world otherwise.
        return slot >= 0 && static_cast<std::size_t>(slot) < mHeld.size() && mHeld[static_cast<std::size_t>(slot)] &&
               (*mDepartures == mDeparturesSeen || HeldNow(static_cast<std::size_t>(slot)));
    }
    bool InPlay(std::int32_t slot) const { return Holds(slot) && mInPlay[static_cast<std::size_t>(slot)]; }
    // Takes out of play the slots whose areas left the world since the last call.
    void Prune();
    // Whether the slot is in play, as of the last Prune (no look-up in the trigger world).
    bool Flying(std::int32_t slot) const {
        return slot >= 0 && static_cast<std::size_t>(slot) < mInPlay.size() && mInPlay[static_cast<std::size_t>(slot)];
    }

    // Puts the slot in play at a world position, flying along `direction` at `speed` world
    // units a second, with no glide; it leaves play `margin` past the band (Advance).
    void Fire(std::int32_t slot, Vec3 world, Vec3 direction, float speed, float margin);
    // Starts a glide of x for `duration` seconds from x0, then moves it `dt` into it.
    void Glide(std::int32_t slot, float x0, float v0, float a, float duration, float dt);
    // Takes the slot out of play.
    void Spend(std::int32_t slot);
    // The slot's position in world space now.
    Vec3 Position(std::int32_t slot) const;

    // Moves every slot in play by dt: glide, then fly; a slot whose world y ends past
    // [low - margin, high + margin] (its margin) goes out of play and is added to `left`.
    void Advance(float dt, float low, float high, std::vector<Left>& left);
    // Moves one slot the same way; false (and `exit` set) when it left the band.
    bool AdvanceOne(std::int32_t slot, float dt, float low, float high, Exit& exit);

    // Writes every slot's position into its transform (a spent one is moved once to
    // `parkedAt`, world space, out of sight).
    void SyncTransforms();
    Vec3 parkedAt{9999, 9999, 9999};

private:
    friend class PhysicsWorld;
    // The space's world placement now, or false when the space is gone.
    bool SpaceMatrix(Affine2D& m) const;
    // Whether the slot's area is still where it was taken in (asked of the world).
    bool HeldNow(std::size_t i) const;
    void Step(const Affine2D& m, std::size_t i, float dt);
    // Advance for the slots in whole groups of four, when the space's determinant and
    // depth scale are 1; how many slots it did.
    std::size_t Move(const Affine2D& m, float dt, float low, float high, std::vector<Left>& left);

    Ref<GameObject> mSpace;
    PhysicsWorld* mWorld;
    const std::uint64_t* mDepartures;   // the world's count of pooled areas that left it
    std::uint64_t mDeparturesSeen = 0;  // that count as of the last Prune
    // Per slot: position in the space, direction and speed, the glide, the state.
    std::vector<float> mX, mY, mZ;
    std::vector<float> mDirX, mDirY, mDirZ, mSpeed, mMargin;
    std::vector<float> mGlideX0, mGlideV0, mGlideA, mGlideTime, mGlideDuration;
    std::vector<std::uint8_t> mInPlay;
    std::vector<std::uint8_t> mHeld;    // its area is where it was taken in, as of the last Prune
    std::vector<std::uint8_t> mParked;  // its transform was moved out of sight
    // Where its area is in the trigger world, and what the world reads of the area.
    std::vector<std::int32_t> mAreaSlot;
    std::vector<std::uint32_t> mAreaSerial;
    std::vector<Vec2> mOffset, mSize;
    std::vector<float> mRadius;
    std::vector<int> mLayer;
    std::vector<Ref<Component>> mOwner;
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
// Writes the positions of every pool's bullets into their transforms (BulletPool): the
// runtime does so before it draws a frame; code that reads a pooled bullet's transform
// in between calls it itself.
void SyncPoolTransforms();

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
// The same of a named world, for code above the engine that names the world it runs in.
void SetLayerCollision(World& world, int layerA, int layerB, bool collide);
bool GetLayerCollision(World& world, int layerA, int layerB);
void ResetLayerCollisions(World& world);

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

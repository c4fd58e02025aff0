#pragma once
// The trigger world behind Engine::Physics2D (see engine/physics.h for the rules).
//
// Data structures
// - mAreas: a slot table of registered areas (free slots reused); a tree proxy's user
//   data is its slot. Each slot keeps a serial number that is never reused, so a pair
//   key (two serials) cannot be confused with a later area in the same slot.
// - mPairs: the pairs overlapping after the last step, keyed by their two serials, with
//   the step that last confirmed them. Pairs of areas that did not move keep their state
//   without a test; a pair where one moved is re-tested by the query of one side: for
//   two layers, the layer with fewer areas queries (bullets and the plane look for the
//   many blocks); within one layer, the mover (of two movers, the lower serial).
// - The tree holds each area's box with a margin (stretched along its motion), so an
//   area that moves a little each step is re-inserted only when it leaves that box.
// - mEvents: begin events of the last step, handed out after the pass.

#include <engine/physics.h>

#include <box2d/box2d.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Engine {

class PhysicsWorld {
public:
    static PhysicsWorld& Get();

    void Register(TriggerArea& area);
    void Unregister(TriggerArea& area);
    void Register(RigidBody2D& body);
    void Unregister(RigidBody2D& body);

    void Step(float dt);
    void SyncTransforms();
    void SyncIfStale();

    int OverlapBox(Vec2 center, Vec2 size, float angleDegrees, std::span<TriggerArea*> results,
                   std::uint32_t layerMask);
    int Raycast(Vec2 origin, Vec2 direction, float distance, std::span<Physics2D::RaycastHit> results,
                std::uint32_t layerMask);

    void SetLayerCollision(int a, int b, bool collide);
    bool GetLayerCollision(int a, int b) const;
    void ResetLayerCollisions();

    Rect BoundsOf(const TriggerArea& area) const;
    std::uint32_t SerialOf(const TriggerArea& area) const {
        return area.mSlot < 0 ? 0 : mAreas[static_cast<std::size_t>(area.mSlot)].serial;
    }
    const std::vector<Physics2D::TriggerEvent>& Events() const { return mEvents; }
    Physics2D::Stats GetStats() const;

    // Used by the tree's callbacks.
    bool QueryCallback(std::int32_t proxyId);
    float RayCastCallback(const b2RayCastInput& input, std::int32_t proxyId);

private:
    PhysicsWorld();

    struct AreaSlot {
        TriggerArea* area = nullptr;  // valid while registered: areas unregister when they go
        Ref<TriggerArea> ref;
        std::uint32_t serial = 0;
        std::int32_t proxy = b2_nullNode;
        b2PolygonShape box;
        b2CircleShape circle;
        b2Transform xf;
        b2AABB aabb;
        b2AABB fat;  // the box the tree holds
        int layer = 0;
        bool synced = false;
        bool moved = false;

        // Box2D's shapes leave their arrays uninitialised, so slots are reset in place.
        void Clear() {
            area = nullptr;
            ref.Reset();
            serial = 0;
            proxy = b2_nullNode;
            xf.SetIdentity();
            aabb.lowerBound.SetZero();
            aabb.upperBound.SetZero();
            fat = aabb;
            layer = 0;
            synced = false;
            moved = false;
        }
    };
    struct PairState {
        std::uint64_t stamp = 0;
        std::int32_t slotA = -1;
        std::int32_t slotB = -1;
    };
    enum class QueryMode { Pairs, Box };

    const b2Shape& ShapeOf(const AreaSlot& slot) const;
    // Reads the area's placement; true when it changed since the last sync.
    bool ReadPlacement(AreaSlot& slot);
    void MoveBodies(float dt);
    void FindNewPairs();
    void SweepPairs();
    void Deliver();
    bool SlotHolds(std::int32_t slot, std::uint32_t serial) const;

    std::vector<AreaSlot> mAreas;
    std::vector<std::int32_t> mFreeSlots;
    std::vector<Ref<RigidBody2D>> mBodies;
    b2DynamicTree mTree;
    std::unordered_map<std::uint64_t, PairState> mPairs;
    std::vector<Physics2D::TriggerEvent> mEvents;
    std::uint32_t mLayerMatrix[Physics2D::kLayerCount];
    std::uint32_t mNextSerial = 1;
    std::uint64_t mStep = 0;
    std::uint64_t mSyncedFrame = ~0ull;
    std::uint64_t mDelivered = 0;
    std::uint64_t mSkipped = 0;
    std::size_t mAreaCount = 0;

    // State of the query that is running (the tree calls back into the world).
    QueryMode mQueryMode = QueryMode::Pairs;
    std::int32_t mQuerySlot = -1;
    const b2Shape* mQueryShape = nullptr;
    b2Transform mQueryXf;
    std::uint32_t mQueryMask = 0;
    std::uint32_t mQueryLayers = 0;
    std::vector<std::int32_t> mQueryFound;
    std::vector<Physics2D::RaycastHit> mRayHits;
};

}  // namespace Engine

#pragma once
// The trigger world behind Engine::Physics2D (see engine/physics.h for the rules).
//
// Data structures
// - mAreas: a slot table of registered areas (free slots reused), two cache lines a slot:
//   first what the search and the sweep read (box, closed-form core, serial, layer,
//   flags), then the placement it read last (the transform's world stamp tells whether
//   it can have changed, so areas whose objects did not move cost no transform math).
//   Serials are never reused, so a pair key (two serials) cannot be confused with a later
//   area in the same slot. Beside it, one byte each, what sorting into layers reads of a
//   slot: its layer (mSlotLayers) and whether it moved since the last search (mMoved), so
//   that the sort and the end of the search read no slot. mKeys, beside it, holds what
//   delivery reads of a slot: the area, a handle to it, its serial (0 while free), its
//   object's contact hooks and the one component that hears its arrivals, each as of a
//   hierarchy version.
// - mPairs: the pairs overlapping after the last step, keyed by their two serials, with
//   the two sides of their begin event, in the order their begins went out, and an
//   open-addressing index built when a look-up needs it.
// - Pools of bullets (BulletPool, engine/physics.h): a storm is thousands of areas whose
//   objects lie apart in memory, and reading each one's placement through its transform,
//   writing it back through its parent's inverse and parking a spent one far away cost
//   more than the search itself. A pool keeps its bullets' positions, motion and state
//   in flat arrays; its areas keep their slots and serials here (so pairs, events and
//   their order are those of any other area), but their slots are marked pooled: the
//   sync passes their slots by one byte each (mPooledSlots) and then places them from
//   the pool's arrays (PlacePools, in slot order, with the transforms' own arithmetic,
//   so on the same floats), never from a transform; a
//   spent bullet's slot is marked spent, which ends its pairs in the sweep and keeps it
//   out of the grid, the look-ups and the queries, where it is. A slot seen spent by a
//   step counts as moved when it comes back, as a parked area fired anew would; one
//   spent and fired again between two steps is where it was. The bodies of pooled
//   bullets leave the body list (the pool moves them). Transforms of pooled bullets are
//   written only when a frame is drawn (SyncPoolTransforms).
// - A step: bodies move; areas read their placement (pooled areas: from their pools); the sweep retests the kept pairs
//   where an area moved (in the order the search would test them) and drops the pairs
//   whose areas went or separated, each sending its end event (OnTriggerExited, or
//   OnContactEnd for two solid areas); then the search finds the new pairs, and the
//   begins are handed out, then the ends.
// - Finding pairs: for each pair of layers that collide, the layer with fewer areas (the
//   blocks of a level, against a storm of bullets) is put into a uniform grid, rebuilt
//   each step from the boxes of that step, with cells the size of its areas and each
//   area in the cell of its lower corner; the areas of the other layer each look up the
//   cells under their box, widened down and left by the reach of the largest area, so
//   every area whose box meets theirs is found once. Nothing is kept between steps, so
//   neither scrolling nor a bullet jumping across the screen costs a re-insertion. The
//   grid covers only the cells its areas lie in (larger cells when they lie far apart),
//   and a look-up whose box misses the union of the members' boxes skips it (a storm in
//   a free lane beside the blocks).
//   Candidates pass a box test before the exact test; boxes that are not
//   rotated, and circles, are tested in closed form with Box2D's rounding radius and
//   tolerance; rotated boxes go to Box2D's exact test (b2TestOverlap). A candidate is
//   looked up among the kept pairs only when the sweep kept a pair of both its areas.
//   In a storm the outcome of each test is not to be foreseen (a bullet among blocks
//   meets about half of those it reads), so both are written without branching on it:
//   a look-up gathers the members that pass the box test into a scratch list, advancing
//   by the outcome, and the closed form tells overlapping cores and cores far apart
//   along an axis with one branch, which nearly always goes the same way.
// - Which side of a pair is "a" in its event does not depend on the search: for two
//   layers, the layer with fewer areas (ties: the lower layer); within one layer, the
//   area that moved (of two, the lower serial). Events are ordered by the slot of their
//   "a" side, then by the serial of their "b" side.
// - Delivery hands an event only to the components whose class declares its hook
//   (ContactHook), and skips an object none of whose components does. The arrival of a
//   storm (two triggers still where they were found, one listener on one side, all known
//   from the slot keys) goes straight to that listener; everything else takes the general
//   path, which also finishes such an arrival when its handler changed the hierarchy.
//   The sweep tells an end silent when, as the slot keys know of the hierarchy version
//   then, neither object hears ends; while that version stays, delivery passes it by.
// - Queries (box overlap, ray cast) scan the areas of the layers asked for.
// - mEvents: begin events of the last step, handed out after the pass.
// - Memory: the step's loops go over thousands of areas whose objects lie apart in memory
//   (a storm of bullets), in an order set by the events rather than by memory. Each loop
//   starts reading what it will need a few entries ahead: the slots and slot keys of the
//   pairs it retests; the slot keys of the events it hands out, then their areas, then the areas'
//   transforms and the components they found up their hierarchy; the areas and objects
//   whose placements it reads; the bodies it moves (their handles' entries, then the
//   bodies, then their transforms). Every such read goes through detail::PrefetchLine
//   (engine/object.h), which the compiler cannot drop.

#include <cstdint>
#include <utility>
#include <vector>

#include <engine/physics.h>
#include <engine/world.h>

#include <box2d/box2d.h>

namespace Engine {

class PhysicsWorld {
public:
    // The current world's (engine/world.h).
    static PhysicsWorld& Get();

    void Register(TriggerArea& area);
    void Unregister(TriggerArea& area);
    void Register(RigidBody2D& body);
    void Unregister(RigidBody2D& body);

    void Step(float dt);
    void SyncTransforms();
    void SyncPoolTransforms();

    // The pools of bullets (BulletPool) whose areas this world places from their arrays.
    void AddPool(BulletPool& pool);
    void RemovePool(BulletPool& pool);
    // Marks a registered area as placed by a pool, out of play; its slot and serial.
    // False when it is not registered or another pool places it already.
    bool PoolArea(TriggerArea& area, std::int32_t& slot, std::uint32_t& serial);
    // Gives a pooled area back to its transform (its pool goes): placed from it again.
    void UnpoolArea(std::int32_t slot, std::uint32_t serial);
    // Puts a pooled area in play or out of it.
    void SetSpent(std::int32_t slot, bool spent) { mAreas[static_cast<std::size_t>(slot)].spent = spent; }
    // How many pooled areas have left the world.
    const std::uint64_t& PooledDepartures() const { return mPooledDepartures; }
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
    // The serial of the area in a slot (0: free or out of range).
    std::uint32_t SerialAt(std::int32_t slot) const {
        return slot >= 0 && static_cast<std::size_t>(slot) < mKeys.size() ? mKeys[static_cast<std::size_t>(slot)].serial
                                                                          : 0;
    }
    const std::vector<Physics2D::TriggerEvent>& Events() const { return mEvents; }
    Physics2D::Stats GetStats() const;

private:
    friend struct World::Parts;
    PhysicsWorld();

    // The core of an unrotated box or of a circle in world space: the shape less its
    // rounding radius (a circle's core is its centre).
    struct Core {
        b2Vec2 lower;
        b2Vec2 upper;
        float radius;
    };
    struct alignas(64) AreaSlot {
        // What the pair search and the sweep read, in the first cache line.
        b2AABB aabb;
        Core core;  // valid when unrotated
        std::uint32_t serial = 0;
        int layer = 0;
        std::uint64_t pairedStep = 0;  // the last step whose sweep kept a pair of this area
        TriggerArea::Shape shape = TriggerArea::Shape::Box;
        bool unrotated = true;  // a circle, or a box that is not rotated
        bool synced = false;
        bool pooled = false;  // placed by a BulletPool, not read from its transform
        bool spent = false;   // a pooled area out of play: it pairs with nothing

        b2Transform xf;
        b2Vec2 half;             // a box's half extents in world units
        float circleRadius = 0;  // a circle's radius in world units
        // What the last read saw: the transform's world stamp and the area's own fields.
        std::uint64_t worldStamp = 0;
        Vec2 offset;
        Vec2 size;
        float radius = 0;

        void Clear() {
            serial = 0;
            xf.SetIdentity();
            aabb.lowerBound.SetZero();
            aabb.upperBound.SetZero();
            core = Core{};
            unrotated = true;
            half.SetZero();
            circleRadius = 0;
            worldStamp = 0;
            pairedStep = 0;
            layer = 0;
            synced = false;
            pooled = false;
            spent = false;
        }
    };
    static_assert(sizeof(AreaSlot) == 128, "an area slot is two cache lines");
    struct PairState {
        std::uint64_t key = 0;
        // The sides of its events: "a" reports.
        std::int32_t slotA = -1;
        std::int32_t slotB = -1;
        std::uint32_t serialA = 0;
        std::uint32_t serialB = 0;
        Ref<TriggerArea> a;
        Ref<TriggerArea> b;
    };
    // What delivery reads of a slot, kept apart from the shapes so that it stays in cache:
    // the area and a handle to it, its serial (0 while free), its object's contact hooks
    // and its one listener to arrivals, each as of a hierarchy version.
    static constexpr std::uint64_t kUnknownHooks = ~0ull;
    struct alignas(64) SlotKey {
        TriggerArea* area = nullptr;  // valid while registered: areas unregister when they go
        Ref<TriggerArea> ref;
        std::uint32_t serial = 0;
        std::uint8_t hooks = 0;
        std::uint64_t hooksSeen = kUnknownHooks;
        // The one component of the object that hears OnTriggerEntered (nullptr: none or
        // several), as of a hierarchy version: attaching or retiring a component moves it on.
        Component* enterReceiver = nullptr;
        std::uint64_t enterSeen = kUnknownHooks;
    };
    static_assert(sizeof(SlotKey) == 64, "a slot key is one cache line");
    // Where the two sides of an event were registered when it was found.
    struct EventSlots {
        std::int32_t a;
        std::int32_t b;
        std::uint32_t serialA;
        std::uint32_t serialB;
    };
    // A pair that ended; silent: neither object heard ends as of the sweep's hierarchy
    // version (mEndsVersion).
    struct Ended {
        Physics2D::TriggerEvent event;
        EventSlots slots;
        bool silent;
    };
    // The two areas of an event when its turn comes, and their slots (-1: not known).
    struct Sides {
        TriggerArea* a = nullptr;
        TriggerArea* b = nullptr;
        std::int32_t slotA = -1;
        std::int32_t slotB = -1;
    };
    // Whether the list holds a pair of this key (indexing it first when stale).
    bool PairKnown(std::uint64_t key);
    void IndexPairs();
    // One layer's areas in a uniform grid of cells the size of its areas, each area in the
    // cell of its lower corner, the cells in one array row after row: a look-up reads, in
    // each row it covers, one run of neighbouring cells. Built afresh by BuildGrid; the
    // storage is kept between steps.
    struct Grid {
        struct Item {
            // The area's box, read here rather than in its slot, its upper corner
            // widened by the box test's slack.
            b2Vec2 lower;
            b2Vec2 upper;
            std::int32_t slot;
        };
        float cell = 1;
        float inverse = 1;
        std::int64_t x0 = 0;  // the cell of column 0 and row 0
        std::int64_t y0 = 0;
        std::int64_t columns = 0;
        std::int64_t rows = 0;
        std::int64_t reach = 0;            // how many cells past its corner's an area reaches
        b2AABB bounds;                     // the union of the members' boxes
        std::vector<std::uint32_t> start;  // per cell, into items (cells + 1)
        std::vector<Item> items;
        std::vector<std::int32_t> oversized;  // areas spanning too many cells, tested by all
        // Scratch: per member, the cell of its lower corner, and whether it is in a cell.
        struct Corner {
            std::int64_t x;
            std::int64_t y;
            bool placed;
        };
        std::vector<Corner> corners;
    };
    struct Found {
        std::int32_t a;  // the side that reports
        std::int32_t b;
        std::uint32_t serialB;
    };
    void SortFound();

    // Box2D's shapes, only for what has no closed form (rotated boxes, rays).
    struct Shapes {
        b2PolygonShape box;
        b2CircleShape circle;
    };
    // The area's Box2D shape, made in `buffer` (with Box2D's own SetAsBox, so the same
    // shape every time).
    static const b2Shape& ShapeOf(const AreaSlot& slot, Shapes& buffer);
    // Reads the area's placement; true when it changed since the last sync.
    bool ReadPlacement(AreaSlot& slot, TriggerArea& area);
    // Places the slot's shape at xf with the given scale (its size and radius before it);
    // true when that changed its placement (`changed`: it is known to have).
    bool Settle(AreaSlot& s, const b2Transform& xf, Vec3 scale, Vec2 size, float radius, bool changed);
    // Places the areas of every pool's bullets in play from the pools' arrays.
    void PlacePools();
    void MoveBodies(float dt);
    static bool Unrotated(const AreaSlot& s);
    static Core CoreOf(const AreaSlot& s);
    static Core BoxCore(b2Vec2 half, const b2Transform& xf);
    static bool CoresOverlap(const Core& a, const Core& b);
    bool ShapesOverlap(const AreaSlot& x, const AreaSlot& y) const;
    // Box2D's exact test, for shapes with no closed form (kept out of line: it is rare).
    [[gnu::noinline]] static bool ExactOverlap(const AreaSlot& x, const AreaSlot& y);
    void RayCastArea(const b2RayCastInput& input, const AreaSlot& slot, TriggerArea& area);
    std::int64_t CellOf(float v) const;
    // Places the members in cells of the given size; false when the cells they cover
    // would be too many for the table.
    bool PlaceInGrid(const std::vector<std::int32_t>& members, float cell);
    void SortIntoLayers();
    // Whether the search tests x against y (x looks up y) rather than y against x.
    bool LooksUp(const AreaSlot& x, const AreaSlot& y) const;
    void FindNewPairs();
    void BuildGrid(const std::vector<std::int32_t>& members);
    template <class Visit>
    void VisitGrid(const b2AABB& box, Visit&& visit);
    void TestPair(std::int32_t query, std::int32_t other, bool queryReports);
    void SweepPairs();
    void Deliver();
    // Starts the reads that handing out the events a few places after `i` will need: the
    // slot keys, the areas and their objects.
    void Prefetch(const std::vector<EventSlots>& slots, std::size_t i) const;
    // Starts reading the slot keys of both sides of an event.
    void PrefetchKeys(const EventSlots& at) const;
    static bool TakesPart(const TriggerArea& area);
    // The areas of an event; true when both are still registered where it was found.
    bool Resolve(const EventSlots& at, const Ref<TriggerArea>& refA, const Ref<TriggerArea>& refB, Sides& sides) const;
    // The contact hooks of the area's object (slot: where the area is registered; -1: ask the area).
    std::uint8_t HooksOf(const TriggerArea& area, std::int32_t slot);
    // The components of the area's object that hear `hook`: the first of them and how
    // many there are (slot as for HooksOf).
    std::pair<Component*, std::size_t> ReceiversOf(const TriggerArea& area, std::int32_t slot, std::uint8_t hook);
    // The two areas again after a handler ran, when anything was retired since `version`.
    static void Refresh(const Ref<TriggerArea>& refA, const Ref<TriggerArea>& refB, TriggerArea* (&areas)[2],
                        std::uint64_t& version);
    // Whether no component of either side of an event can hear it (`hooks`: the hooks of
    // its kind), told from the slot keys alone; false when that is not known.
    bool Unheard(const EventSlots& at, std::uint8_t hooks) const;
    // An arrival whose first side was handed out by DeliverSoleArrival, to go on with at
    // the second: the hooks both sides had and the hierarchy version before the handler ran.
    struct Resumed {
        std::uint8_t sideHooks[2];
        std::uint64_t version;
    };
    // `at` holds what the two handles held when the call was made; with `resumed`, the
    // event is an arrival between triggers whose first side was handed out already.
    void DeliverOne(const Ref<TriggerArea>& refA, const Ref<TriggerArea>& refB, const Sides& at, bool begin,
                    const Resumed* resumed = nullptr);
    // The arrival of a storm, handed out without the general path's bookkeeping: both
    // sides registered where they were found, an arrival between triggers, heard (as the
    // slot keys tell as of now) by one component of one side. False when it is not such
    // an event, and then nothing was done.
    bool DeliverSoleArrival(const EventSlots& at, const Physics2D::TriggerEvent& event);
    // GetLayerCollision, inline for the step's loops.
    bool Collides(int a, int b) const {
        return a >= 0 && a < Physics2D::kLayerCount && b >= 0 && b < Physics2D::kLayerCount &&
               ((mLayerMatrix[a] >> b) & 1u);
    }
    bool SlotHolds(std::int32_t slot, std::uint32_t serial) const {
        // Free slots hold serial 0, which no area gets.
        return slot >= 0 && static_cast<std::size_t>(slot) < mKeys.size() &&
               mKeys[static_cast<std::size_t>(slot)].serial == serial;
    }

    std::vector<AreaSlot> mAreas;
    std::vector<SlotKey> mKeys;  // beside mAreas
    // Beside mAreas: 1 where a pool places the area (the sync's loop reads only this).
    std::vector<std::uint8_t> mPooledSlots;
    // Beside mAreas, what sorting into layers reads of a slot, so that it reads no slot:
    // the layer it is sorted into (kNoLayer: free, or on no valid layer) and whether it
    // moved since the last search (1: it looks for partners).
    static constexpr std::int8_t kNoLayer = -1;
    std::vector<std::int8_t> mSlotLayers;
    std::vector<std::uint8_t> mMoved;
    // Sets a registered slot's layer, here and in mSlotLayers.
    void SetLayer(AreaSlot& s, int layer) {
        s.layer = layer;
        mSlotLayers[static_cast<std::size_t>(&s - mAreas.data())] =
            layer >= 0 && layer < Physics2D::kLayerCount ? static_cast<std::int8_t>(layer) : kNoLayer;
    }
    std::vector<std::int32_t> mFreeSlots;
    std::vector<Ref<RigidBody2D>> mBodies;
    bool mBodiesPooled = false;  // a body in mBodies was taken into a pool
    std::vector<BulletPool*> mPools;
    std::uint64_t mPooledDepartures = 0;
    // The pairs in the order they began, and an open-addressing index of them by key
    // (stale while mPairsIndexed is false).
    std::vector<PairState> mPairs;
    std::vector<std::int32_t> mPairIndex;
    bool mPairsIndexed = true;
    std::vector<Physics2D::TriggerEvent> mEvents;
    std::vector<EventSlots> mEventSlots;  // beside mEvents
    // Pairs that ended, to be told after the next begins.
    std::vector<Ended> mEnds;
    std::uint64_t mEndsVersion = 0;  // the hierarchy version the silent ends were told so in
    std::uint32_t mLayerMatrix[Physics2D::kLayerCount];
    std::uint32_t mNextSerial = 1;
    std::uint64_t mStep = 0;
    std::uint64_t mSyncedFrame = ~0ull;
    std::uint64_t mDelivered = 0;
    std::uint64_t mSkipped = 0;
    std::size_t mAreaCount = 0;

    // Scratch of the step, kept to avoid allocating each step.
    std::vector<std::int32_t> mLayerSlots[Physics2D::kLayerCount];
    std::uint32_t mLayerMoved[Physics2D::kLayerCount] = {};
    Grid mGrid;
    std::vector<std::int32_t> mGridMet;  // scratch of VisitGrid
    std::vector<std::uint32_t> mGridFill;
    std::vector<Found> mFound;
    std::vector<Found> mFoundSorted;
    std::vector<std::uint32_t> mFoundStart;
    std::vector<std::int32_t> mQueryFound;
    std::vector<Physics2D::RaycastHit> mRayHits;
};

}  // namespace Engine

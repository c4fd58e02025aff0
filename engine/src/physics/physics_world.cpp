#include "physics_world.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include <engine/errors.h>
#include <engine/game_object.h>
#include <engine/platform_log.h>
#include <engine/time.h>
#include <engine/transform.h>

#include "../world_parts.h"

namespace Engine {
namespace {

// Box2D asserts on degenerate shapes; a tiny area still takes part.
constexpr float kMinExtent = 0.005f;

// How far ahead the loops over pairs and events start reading what they will need: the
// slot keys first, then the areas they point to, then the areas' objects.
constexpr std::size_t kKeysAhead = 24;
constexpr std::size_t kAreasAhead = 16;
constexpr std::size_t kObjectsAhead = 8;
constexpr std::size_t kFoundBytes = 256;

std::uint64_t PairKey(std::uint32_t serialA, std::uint32_t serialB) {
    if (serialA > serialB) {
        std::swap(serialA, serialB);
    }
    return (static_cast<std::uint64_t>(serialA) << 32) | serialB;
}

bool SameTransform(const b2Transform& a, const b2Transform& b) {
    return a.p.x == b.p.x && a.p.y == b.p.y && a.q.s == b.q.s && a.q.c == b.q.c;
}

std::size_t PairSlot(std::uint64_t key) {
    std::uint64_t h = key * 0x9e3779b97f4a7c15ull;
    return static_cast<std::size_t>(h ^ (h >> 31) ^ (h >> 47));
}

bool LayerValid(int layer) { return layer >= 0 && layer < Physics2D::kLayerCount; }

// b2Rot(angle) without the sine and cosine for an unrotated area: sinf(+-0) is +-0 and
// cosf(+-0) is 1, so the result is the same.
b2Rot RotationOf(float radians) {
    if (radians == 0) {
        b2Rot q;
        q.s = radians;
        q.c = 1;
        return q;
    }
    return b2Rot(radians);
}

// A box test of two areas' bounds before the exact test. The exact test counts shapes
// as touching up to a tolerance, so the boxes get a little slack; it only decides
// whether the exact test runs.
constexpr float kBoxSlack = 0.01f;

bool BoxesMeet(const b2AABB& a, const b2AABB& b) {
    return a.lowerBound.x <= b.upperBound.x + kBoxSlack && b.lowerBound.x <= a.upperBound.x + kBoxSlack &&
           a.lowerBound.y <= b.upperBound.y + kBoxSlack && b.lowerBound.y <= a.upperBound.y + kBoxSlack;
}

// Box2D's overlap rule (b2TestOverlap): the distance between the two cores (the box
// without its rounding radius, the circle's centre) less both radii is under ten
// epsilons, or the cores touch.
bool CoresWithin(float dx, float dy, float radii) {
    // Cores that overlap, or lie far apart along one axis (the distance is then at least
    // that gap, less three roundings, a few parts in ten million, so the test below would
    // say no), are told apart without the root. Both are found with no branch between
    // them: which of the two a pair is, and along which axis, is not to be foreseen, but
    // that it is one of them nearly always is. Exact for every radius, and NaN falls
    // through to the full test.
    const bool inside = (dx <= 0) & (dy <= 0);
    dx = std::max(dx, 0.0f);
    dy = std::max(dy, 0.0f);
    const bool far = std::max(dx, dy) > 2 * std::fabs(radii) + 1;
    if (inside | far) {
        return inside;
    }
    float d = std::sqrt(dx * dx + dy * dy);
    if (d <= radii || d <= b2_epsilon) {
        return true;
    }
    return d - radii < 10.0f * b2_epsilon;
}

}  // namespace

inline bool PhysicsWorld::Unrotated(const AreaSlot& s) { return s.unrotated; }

inline PhysicsWorld::Core PhysicsWorld::CoreOf(const AreaSlot& s) { return s.core; }

inline PhysicsWorld::Core PhysicsWorld::BoxCore(b2Vec2 h, const b2Transform& xf) {
    // The corners as Box2D places them (b2Mul of an unrotated transform): the centre plus
    // each corner's offset; a box made by SetAsBox has the polygon radius.
    return Core{b2Vec2(xf.p.x - h.x, xf.p.y - h.y), b2Vec2(xf.p.x + h.x, xf.p.y + h.y), b2_polygonRadius};
}

inline bool PhysicsWorld::CoresOverlap(const Core& a, const Core& b) {
    float dx = std::max(b.lower.x - a.upper.x, a.lower.x - b.upper.x);
    float dy = std::max(b.lower.y - a.upper.y, a.lower.y - b.upper.y);
    return CoresWithin(dx, dy, a.radius + b.radius);
}

bool PhysicsWorld::ExactOverlap(const AreaSlot& x, const AreaSlot& y) {
    Shapes sx;
    Shapes sy;
    return b2TestOverlap(&ShapeOf(x, sx), 0, &ShapeOf(y, sy), 0, x.xf, y.xf);
}

inline bool PhysicsWorld::ShapesOverlap(const AreaSlot& x, const AreaSlot& y) const {
    if (!Unrotated(x) || !Unrotated(y)) {
        return ExactOverlap(x, y);
    }
    return CoresOverlap(CoreOf(x), CoreOf(y));
}

namespace {

template <class Call>
void Guarded(Component& component, Call&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        PlatformLog::Write(LogCategory::Exception, "A contact handler of '" + component.GetGameObject().GetName() +
                                                       "' failed: " + DescribeException(e));
    } catch (...) {
        PlatformLog::Write(LogCategory::Exception,
                           "A contact handler of '" + component.GetGameObject().GetName() + "' failed");
    }
}

}  // namespace

PhysicsWorld& PhysicsWorld::Get() { return CurrentWorld().GetParts().physics; }

PhysicsWorld::PhysicsWorld() { ResetLayerCollisions(); }

void PhysicsWorld::Register(TriggerArea& area) {
    if (area.mSlot >= 0) {
        return;
    }
    if (mAreaCount == 0) {
        // An empty world starts over, so a scene built again gets the same slots and
        // serials, and with them the same order of events.
        mAreas.clear();
        mKeys.clear();
        mPooledSlots.clear();
        mSlotLayers.clear();
        mMoved.clear();
        mFreeSlots.clear();
        // Serials start over: what was touching has ended, told in the next step.
        for (const PairState& p : mPairs) {
            mEnds.push_back({{p.a, p.b}, {-1, -1, 0, 0}, false});
        }
        mPairs.clear();
        mPairsIndexed = false;
        mNextSerial = 1;
    }
    std::int32_t slot;
    if (!mFreeSlots.empty()) {
        slot = mFreeSlots.back();
        mFreeSlots.pop_back();
    } else {
        slot = static_cast<std::int32_t>(mAreas.size());
        mAreas.emplace_back();
        mKeys.emplace_back();
        mPooledSlots.push_back(0);
        mSlotLayers.push_back(kNoLayer);
        mMoved.push_back(0);
    }
    mPooledSlots[static_cast<std::size_t>(slot)] = 0;
    AreaSlot& s = mAreas[static_cast<std::size_t>(slot)];
    s.Clear();
    s.shape = area.GetShape();
    s.serial = mNextSerial++;
    SlotKey& key = mKeys[static_cast<std::size_t>(slot)];
    key = SlotKey{};
    key.area = &area;
    key.ref = Ref<TriggerArea>(&area);
    key.serial = s.serial;
    area.mSlot = slot;
    ++mAreaCount;
    ReadPlacement(s, area);
    mMoved[static_cast<std::size_t>(slot)] = 1;  // looks for partners in the next step
}

void PhysicsWorld::Unregister(TriggerArea& area) {
    if (area.mSlot < 0) {
        return;
    }
    AreaSlot& s = mAreas[static_cast<std::size_t>(area.mSlot)];
    mFreeSlots.push_back(area.mSlot);
    mPooledDepartures += s.pooled ? 1 : 0;
    mPooledSlots[static_cast<std::size_t>(area.mSlot)] = 0;
    s.Clear();
    mSlotLayers[static_cast<std::size_t>(area.mSlot)] = kNoLayer;
    mMoved[static_cast<std::size_t>(area.mSlot)] = 0;
    mKeys[static_cast<std::size_t>(area.mSlot)] = SlotKey{};
    area.mSlot = -1;
    --mAreaCount;
    // Its pairs go in the next sweep: their serial no longer matches a slot.
}

void PhysicsWorld::Register(RigidBody2D& body) {
    if (!body.mRegistered) {
        body.mRegistered = true;
        if (!body.mPooled) {
            mBodies.emplace_back(&body);
        }
    }
}

void PhysicsWorld::Unregister(RigidBody2D& body) {
    if (!body.mRegistered) {
        return;
    }
    body.mRegistered = false;
    Ref<RigidBody2D> handle(&body);
    auto it = std::find(mBodies.begin(), mBodies.end(), handle);
    if (it != mBodies.end()) {
        mBodies.erase(it);
    }
}

const b2Shape& PhysicsWorld::ShapeOf(const AreaSlot& slot, Shapes& buffer) {
    if (slot.shape == TriggerArea::Shape::Box) {
        buffer.box.SetAsBox(slot.half.x, slot.half.y);
        return buffer.box;
    }
    buffer.circle.m_radius = slot.circleRadius;
    return buffer.circle;
}

bool PhysicsWorld::ReadPlacement(AreaSlot& s, TriggerArea& area) {
    Transform& t = area.GetTransform();
    const std::uint64_t stamp = t.WorldStamp();
    if (s.synced && stamp == s.worldStamp && area.offset == s.offset && area.size == s.size &&
        area.radius == s.radius) {
        SetLayer(s, area.GetGameObject().GetLayer());
        return false;  // nothing it is placed by changed
    }
    s.worldStamp = stamp;
    s.offset = area.offset;
    s.size = area.size;
    s.radius = area.radius;
    Vec3 scale = t.GetLossyScale();
    Vec3 center = t.TransformPoint({area.offset.x, area.offset.y, 0});
    float angle = t.GetRotation() * kDegToRad;
    b2Transform xf(b2Vec2(center.x, center.y), RotationOf(angle));
    SetLayer(s, area.GetGameObject().GetLayer());
    return Settle(s, xf, scale, area.size, area.radius, false);
}

inline bool PhysicsWorld::Settle(AreaSlot& s, const b2Transform& xf, Vec3 scale, Vec2 size, float radius,
                                 bool changed) {
    changed = changed || !s.synced || !SameTransform(xf, s.xf);
    if (s.shape == TriggerArea::Shape::Box) {
        float hx = std::max(std::fabs(size.x * scale.x) * 0.5f, kMinExtent);
        float hy = std::max(std::fabs(size.y * scale.y) * 0.5f, kMinExtent);
        if (!s.synced || s.half.x != hx || s.half.y != hy) {
            s.half.Set(hx, hy);
            changed = true;
        }
    } else {
        float r = std::max(std::fabs(radius) * std::max(std::fabs(scale.x), std::fabs(scale.y)), kMinExtent);
        if (!s.synced || s.circleRadius != r) {
            s.circleRadius = r;
            changed = true;
        }
    }
    s.xf = xf;
    s.synced = true;
    if (s.shape == TriggerArea::Shape::Circle) {
        // b2Mul(xf, centre) with the centre at the origin.
        b2Vec2 c = b2Mul(s.xf, b2Vec2_zero);
        s.core = Core{c, c, s.circleRadius};
        s.unrotated = true;
    } else {
        s.core = BoxCore(s.half, s.xf);
        s.unrotated = s.xf.q.s == 0 && s.xf.q.c == 1;
    }
    if (changed) {
        if (s.unrotated) {
            // What ComputeAABB gives for these shapes: the core widened by its radius.
            const b2Vec2 r(s.core.radius, s.core.radius);
            s.aabb.lowerBound = s.core.lower - r;
            s.aabb.upperBound = s.core.upper + r;
        } else {
            Shapes shapes;
            ShapeOf(s, shapes).ComputeAABB(&s.aabb, s.xf, 0);
        }
    }
    return changed;
}

void PhysicsWorld::SyncTransforms() {
    // Reading a placement reads the area, its object's transform and its layer; areas
    // made one after another lie apart in memory, so those reads start a few slots ahead
    // (the object only once the area has arrived, and only for a live area).
    const std::size_t n = mAreas.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (mPooledSlots[i]) {
            continue;  // placed from its pool's arrays below
        }
        if (i + kAreasAhead < n && !mPooledSlots[i + kAreasAhead]) {
            Engine::Prefetch(mKeys[i + kAreasAhead].area, sizeof(TriggerArea));
        }
        if (i + kObjectsAhead < n) {
            const SlotKey& ahead = mKeys[i + kObjectsAhead];
            if (!mPooledSlots[i + kObjectsAhead] && ahead.area && ahead.ref) {
                Engine::Prefetch(&ahead.area->GetGameObject(), sizeof(GameObject));
            }
        }
        AreaSlot& s = mAreas[i];
        const SlotKey& key = mKeys[i];
        if (!key.area) {
            continue;
        }
        if (!key.ref) {
            // Destroyed without its hooks (should not happen); drop it safely.
            s.Clear();
            mSlotLayers[i] = kNoLayer;
            mMoved[i] = 0;
            mKeys[i] = SlotKey{};
            mFreeSlots.push_back(static_cast<std::int32_t>(i));
            --mAreaCount;
            continue;
        }
        if (ReadPlacement(s, *key.area)) {
            mMoved[i] = 1;
        }
    }
    PlacePools();
    mSyncedFrame = Time::FrameCount();
}

void PhysicsWorld::AddPool(BulletPool& pool) { mPools.push_back(&pool); }

void PhysicsWorld::RemovePool(BulletPool& pool) { std::erase(mPools, &pool); }

bool PhysicsWorld::PoolArea(TriggerArea& area, std::int32_t& slot, std::uint32_t& serial) {
    if (area.mSlot < 0) {
        return false;
    }
    AreaSlot& s = mAreas[static_cast<std::size_t>(area.mSlot)];
    if (s.pooled) {
        return false;
    }
    s.pooled = true;
    s.spent = true;
    mPooledSlots[static_cast<std::size_t>(area.mSlot)] = 1;
    SetLayer(s, area.GetGameObject().GetLayer());
    slot = area.mSlot;
    serial = s.serial;
    if (RigidBody2D* body = area.GetGameObject().GetComponent<RigidBody2D>(); body && !body->mPooled) {
        body->mPooled = true;
        mBodiesPooled = true;
    }
    return true;
}

void PhysicsWorld::UnpoolArea(std::int32_t slot, std::uint32_t serial) {
    if (!SlotHolds(slot, serial)) {
        return;
    }
    AreaSlot& s = mAreas[static_cast<std::size_t>(slot)];
    s.pooled = false;
    s.spent = false;
    s.synced = false;  // read from its transform in the next sync
    mPooledSlots[static_cast<std::size_t>(slot)] = 0;
    TriggerArea& area = *mKeys[static_cast<std::size_t>(slot)].area;
    if (RigidBody2D* body = area.GetGameObject().GetComponent<RigidBody2D>(); body && body->mPooled) {
        body->mPooled = false;
        if (body->mRegistered) {
            mBodies.emplace_back(body);
        }
    }
}

void PhysicsWorld::PlacePools() {
    // A pooled area is placed as ReadPlacement would place it from the transform its
    // pool would have written: its object is an unrotated, unscaled child of the pool's
    // space, so its world matrix is the space's times its position, its rotation the
    // space's, its scale the space's.
    for (BulletPool* pool : mPools) {
        Affine2D m;
        pool->Prune();
        if (!pool->SpaceMatrix(m)) {
            continue;
        }
        const Transform& space = pool->mSpace->GetTransform();
        const Vec3 scale = space.GetLossyScale();
        const float angle = (space.GetRotation() + 0.0f) * kDegToRad;
        const b2Rot rotation = RotationOf(angle);
        // Every bullet's world matrix is the space's times its own, which differ only in
        // their positions: the linear part is the same for all (Affine::Multiply's).
        const Affine2D linear = Affine::Multiply(m, Affine::FromTRS({}, 0, Vec3{1, 1, 1}));
        const std::size_t n = pool->mInPlay.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (!pool->mHeld[i]) {
                continue;  // its area left the world
            }
            const auto at = static_cast<std::size_t>(pool->mAreaSlot[i]);
            AreaSlot& s = mAreas[at];
            if (!pool->mInPlay[i]) {
                // Out of play as the world saw it: once back, it has moved.
                s.synced = false;
                continue;
            }
            // Affine::Multiply's translation, then Affine::Apply, term by term.
            const float x = pool->mX[i];
            const float y = pool->mY[i];
            const float tx = m.a * x + m.c * y + m.tx;
            const float ty = m.b * x + m.d * y + m.ty;
            const Vec2 offset = pool->mOffset[i];
            const Vec2 center{linear.a * offset.x + linear.c * offset.y + tx,
                              linear.b * offset.x + linear.d * offset.y + ty};
            SetLayer(s, pool->mLayer[i]);
            if (Settle(s, b2Transform(b2Vec2(center.x, center.y), rotation), scale, pool->mSize[i], pool->mRadius[i],
                       false)) {
                mMoved[at] = 1;
            }
        }
    }
}

void PhysicsWorld::SyncPoolTransforms() {
    for (BulletPool* pool : mPools) {
        pool->SyncTransforms();
    }
}

void PhysicsWorld::SyncIfStale() {
    if (mSyncedFrame != Time::FrameCount()) {
        SyncTransforms();
    }
}

void PhysicsWorld::MoveBodies(float dt) {
    if (mBodiesPooled) {
        // Bodies of pooled bullets leave the list once: their pool moves them.
        mBodiesPooled = false;
        std::erase_if(mBodies, [](const Ref<RigidBody2D>& ref) {
            const RigidBody2D* body = ref.Get();
            return body && body->mPooled;
        });
    }
    for (std::size_t i = 0; i < mBodies.size();) {
        // Bodies made one after another lie apart in memory: each is asked for a few
        // places ahead, its handle's entry, then the body, then its transform.
        if (i + kKeysAhead < mBodies.size()) {
            mBodies[i + kKeysAhead].PrefetchEntry();
        }
        if (i + kAreasAhead < mBodies.size()) {
            mBodies[i + kAreasAhead].PrefetchObject();
        }
        if (i + kObjectsAhead < mBodies.size()) {
            if (const RigidBody2D* ahead = mBodies[i + kObjectsAhead].Get()) {
                Engine::Prefetch(&ahead->GetGameObject().GetTransform(), sizeof(Transform));
            }
        }
        RigidBody2D* body = mBodies[i].Get();
        if (!body) {
            mBodies.erase(mBodies.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
        if (body->bodyType == BodyType::Static) {
            continue;
        }
        Transform& t = body->GetTransform();
        if (body->velocity.x != 0 || body->velocity.y != 0) {
            Vec3 p = t.GetPosition();
            t.SetPosition({p.x + body->velocity.x * dt, p.y + body->velocity.y * dt, p.z});
        }
        if (body->angularVelocity != 0) {
            t.SetRotation(t.GetRotation() + body->angularVelocity * dt);
        }
    }
}

inline std::uint8_t PhysicsWorld::HooksOf(const TriggerArea& area, std::int32_t slot) {
    if (slot < 0) {
        slot = area.mSlot;
    }
    if (slot < 0) {
        return area.GetGameObject().ContactHooks();
    }
    // An object's hooks change only when a component is attached, which moves the
    // hierarchy version on.
    SlotKey& key = mKeys[static_cast<std::size_t>(slot)];
    const std::uint64_t version = detail::HierarchyVersion();
    if (key.hooksSeen != version) {
        key.hooks = area.GetGameObject().ContactHooks();
        key.hooksSeen = version;
    }
    return key.hooks;
}

namespace {

std::pair<Component*, std::size_t> CountReceivers(const GameObject& object, std::uint8_t hook) {
    Component* first = nullptr;
    std::size_t count = 0;
    for (const auto& component : object.Components()) {
        if (component->GetContactHooks() & hook) {
            first = count == 0 ? component.get() : first;
            ++count;
        }
    }
    return {first, count};
}

}  // namespace

std::pair<Component*, std::size_t> PhysicsWorld::ReceiversOf(const TriggerArea& area, std::int32_t slot,
                                                             std::uint8_t hook) {
    if (slot < 0) {
        slot = area.mSlot;
    }
    if (slot < 0 || hook != kTriggerEnterHook) {
        return CountReceivers(area.GetGameObject(), hook);
    }
    // The hit handlers of a storm: one receiver, asked for again and again.
    SlotKey& key = mKeys[static_cast<std::size_t>(slot)];
    const std::uint64_t version = detail::HierarchyVersion();
    if (key.enterSeen == version) {
        if (key.enterReceiver) {
            return {key.enterReceiver, 1};
        }
        return CountReceivers(area.GetGameObject(), hook);
    }
    const auto found = CountReceivers(area.GetGameObject(), hook);
    key.enterReceiver = found.second == 1 ? found.first : nullptr;
    key.enterSeen = version;
    return found;
}

void PhysicsWorld::BuildGrid(const std::vector<std::int32_t>& members) {
    // Cells the size of the average area, so an area reaches one cell past its corner's.
    double extent = 0;
    std::size_t live = 0;
    for (std::int32_t slot : members) {
        const AreaSlot& a = mAreas[static_cast<std::size_t>(slot)];
        if (!a.spent) {
            extent += std::max(a.aabb.upperBound.x - a.aabb.lowerBound.x, a.aabb.upperBound.y - a.aabb.lowerBound.y);
            ++live;
        }
    }
    float cell = std::max(static_cast<float>(extent / static_cast<double>(std::max<std::size_t>(live, 1))), 1.0f);
    // Areas far apart would need more cells than the table holds: larger cells then.
    while (!PlaceInGrid(members, cell)) {
        cell *= 2;
    }
    Grid& g = mGrid;
    // A counting sort by cell keeps each cell's areas in slot order.
    const auto cells = static_cast<std::size_t>(g.columns * g.rows);
    g.start.assign(cells + 1, 0);
    auto cellIndex = [&g](const Grid::Corner& c) {
        return static_cast<std::size_t>((c.y - g.y0) * g.columns + (c.x - g.x0));
    };
    for (const Grid::Corner& c : g.corners) {
        if (c.placed) {
            ++g.start[cellIndex(c) + 1];
        }
    }
    for (std::size_t c = 0; c < cells; ++c) {
        g.start[c + 1] += g.start[c];
    }
    g.items.resize(g.start[cells]);
    mGridMet.resize(g.items.size());  // room for every member a look-up may meet
    std::vector<std::uint32_t>& fill = mGridFill;
    fill.assign(g.start.begin(), g.start.end() - 1);
    for (std::size_t m = 0; m < members.size(); ++m) {
        if (const Grid::Corner& c = g.corners[m]; c.placed) {
            const std::int32_t slot = members[m];
            const b2AABB& box = mAreas[static_cast<std::size_t>(slot)].aabb;
            g.items[fill[cellIndex(c)]++] = {
                box.lowerBound, {box.upperBound.x + kBoxSlack, box.upperBound.y + kBoxSlack}, slot};
        }
    }
}

bool PhysicsWorld::PlaceInGrid(const std::vector<std::int32_t>& members, float cell) {
    Grid& g = mGrid;
    g.cell = cell;
    g.inverse = 1.0f / cell;
    g.oversized.clear();
    g.corners.clear();
    // An area reaching further than this past its corner's cell is tested by every look-up.
    constexpr std::int64_t kMaxReach = 3;
    std::int64_t x0 = 0;
    std::int64_t x1 = -1;
    std::int64_t y0 = 0;
    std::int64_t y1 = -1;
    g.reach = 0;
    constexpr float kHuge = std::numeric_limits<float>::max();
    g.bounds.lowerBound.Set(kHuge, kHuge);  // empty: meets no finite box
    g.bounds.upperBound.Set(-kHuge, -kHuge);
    bool any = false;
    for (std::int32_t slot : members) {
        const AreaSlot& a = mAreas[static_cast<std::size_t>(slot)];
        if (a.spent) {
            g.corners.push_back({0, 0, false});  // out of play: in no cell
            continue;
        }
        const b2AABB& box = a.aabb;
        if (!any) {
            g.bounds = box;
            any = true;
        } else {
            g.bounds.lowerBound = b2Min(g.bounds.lowerBound, box.lowerBound);
            g.bounds.upperBound = b2Max(g.bounds.upperBound, box.upperBound);
        }
        const std::int64_t x = CellOf(box.lowerBound.x);
        const std::int64_t y = CellOf(box.lowerBound.y);
        // The reach is that of the box widened by the box test's slack (see VisitGrid).
        const std::int64_t reach =
            std::max(CellOf(box.upperBound.x + kBoxSlack) - x, CellOf(box.upperBound.y + kBoxSlack) - y);
        if (reach > kMaxReach) {
            g.oversized.push_back(slot);
            g.corners.push_back({x, y, false});
            continue;
        }
        g.reach = std::max(g.reach, reach);
        if (x1 < x0) {
            x0 = x1 = x;
            y0 = y1 = y;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
        g.corners.push_back({x, y, true});
    }
    g.x0 = x0;
    g.y0 = y0;
    g.columns = x1 - x0 + 1;
    g.rows = y1 - y0 + 1;
    // Four cells an area at most, and a few more for a table of few areas.
    return static_cast<double>(g.columns) * static_cast<double>(g.rows) <=
           4.0 * static_cast<double>(members.size()) + 64.0;
}

inline std::int64_t PhysicsWorld::CellOf(float v) const {
    // Far-away areas (a parked bullet) share the outermost cells; the clamp also keeps
    // the conversion defined (NaN goes to the lowest cell).
    constexpr float kFar = 1.0e9f;
    float c = v * mGrid.inverse;
    c = c >= -kFar ? std::min(c, kFar) : -kFar;
    // floor, from the conversion that truncates: a float of this size converts exactly.
    const auto i = static_cast<std::int64_t>(c);
    return i - (c < static_cast<float>(i) ? 1 : 0);
}

template <class Visit>
void PhysicsWorld::VisitGrid(const b2AABB& box, Visit&& visit) {
    // An area meets the box (BoxesMeet) when its lower corner is at most the box's upper
    // corner plus the slack, and its upper corner plus the slack at least the box's lower
    // corner: its corner's cell then lies between the cell of the box's upper corner
    // plus the slack and the cell of the box's lower corner less the reach. The cells
    // outside the grid hold no area.
    const Grid& g = mGrid;
    const b2Vec2 lower = box.lowerBound;
    const b2Vec2 upper(box.upperBound.x + kBoxSlack, box.upperBound.y + kBoxSlack);
    const std::int64_t x0 = std::max<std::int64_t>(CellOf(lower.x) - g.reach - g.x0, 0);
    const std::int64_t x1 = std::min<std::int64_t>(CellOf(upper.x) - g.x0, g.columns - 1);
    const std::int64_t y0 = std::max<std::int64_t>(CellOf(lower.y) - g.reach - g.y0, 0);
    const std::int64_t y1 = std::min<std::int64_t>(CellOf(upper.y) - g.y0, g.rows - 1);
    if (x0 <= x1) {
        // The members that pass the box test (BoxesMeet, with the slack added once for
        // each box) are gathered first with no branch on the test, whose outcome is not
        // to be foreseen: each member read is written, and the end moves on by the outcome.
        std::int32_t* const met = mGridMet.data();
        std::size_t count = 0;
        const Grid::Item* const items = g.items.data();
        for (std::int64_t y = y0; y <= y1; ++y) {
            const std::uint32_t* row = g.start.data() + y * g.columns;
            for (std::uint32_t i = row[x0], end = row[x1 + 1]; i < end; ++i) {
                const Grid::Item& item = items[i];
                met[count] = item.slot;
                count += static_cast<std::size_t>((lower.x <= item.upper.x) & (item.lower.x <= upper.x) &
                                                  (lower.y <= item.upper.y) & (item.lower.y <= upper.y));
            }
        }
        for (std::size_t k = 0; k < count; ++k) {
            visit(met[k]);
        }
    }
    for (std::int32_t slot : g.oversized) {
        if (BoxesMeet(box, mAreas[static_cast<std::size_t>(slot)].aabb)) {
            visit(slot);
        }
    }
}

inline void PhysicsWorld::TestPair(std::int32_t query, std::int32_t other, bool queryReports) {
    const AreaSlot& q = mAreas[static_cast<std::size_t>(query)];
    const AreaSlot& o = mAreas[static_cast<std::size_t>(other)];
    if (!mMoved[static_cast<std::size_t>(query)] && !mMoved[static_cast<std::size_t>(other)]) {
        return;  // neither moved: the pair keeps its state
    }
    if (!ShapesOverlap(q, o)) {
        return;
    }
    const std::uint64_t key = PairKey(q.serial, o.serial);
    // A pair that goes on was kept by the sweep, which marked both its areas; an area
    // without a kept pair (a bullet fired anew) has only new ones.
    if (q.pairedStep == mStep && o.pairedStep == mStep && PairKnown(key)) {
        return;
    }
    mFound.push_back(queryReports ? Found{query, other, o.serial} : Found{other, query, q.serial});
}

bool PhysicsWorld::PairKnown(std::uint64_t key) {
    if (!mPairsIndexed) {
        IndexPairs();
    }
    const std::size_t mask = mPairIndex.size() - 1;
    for (std::size_t i = PairSlot(key) & mask;; i = (i + 1) & mask) {
        const std::int32_t at = mPairIndex[i];
        if (at < 0) {
            return false;
        }
        if (mPairs[static_cast<std::size_t>(at)].key == key) {
            return true;
        }
    }
}

void PhysicsWorld::IndexPairs() {
    mPairsIndexed = true;
    std::size_t size = 16;
    while (size < 4 * (mPairs.size() + 1)) {
        size *= 2;
    }
    mPairIndex.assign(size, -1);
    const std::size_t mask = size - 1;
    for (std::size_t p = 0; p < mPairs.size(); ++p) {
        std::size_t i = PairSlot(mPairs[p].key) & mask;
        while (mPairIndex[i] >= 0) {
            i = (i + 1) & mask;
        }
        mPairIndex[i] = static_cast<std::int32_t>(p);
    }
}

void PhysicsWorld::SortFound() {
    // Events in the order of their reporting side's slot, then of the other's serial: a
    // counting sort by slot, then each slot's few partners by serial.
    if (mFound.size() < 2) {
        return;
    }
    mFoundStart.assign(mAreas.size() + 1, 0);
    for (const Found& f : mFound) {
        ++mFoundStart[static_cast<std::size_t>(f.a) + 1];
    }
    for (std::size_t i = 0; i < mAreas.size(); ++i) {
        mFoundStart[i + 1] += mFoundStart[i];
    }
    mFoundSorted.resize(mFound.size());
    for (const Found& f : mFound) {
        mFoundSorted[mFoundStart[static_cast<std::size_t>(f.a)]++] = f;
    }
    // mFoundStart[a] is now the end of slot a's run.
    std::size_t begin = 0;
    for (std::size_t a = 0; a < mAreas.size(); ++a) {
        const std::size_t end = mFoundStart[a];
        if (end - begin > 1) {
            // The search offers partners in slot order, which is serial order until slots
            // are reused, so a run is mostly in order already.
            const auto first = mFoundSorted.begin() + static_cast<std::ptrdiff_t>(begin);
            const auto last = mFoundSorted.begin() + static_cast<std::ptrdiff_t>(end);
            const auto bySerial = [](const Found& x, const Found& y) { return x.serialB < y.serialB; };
            if (!std::is_sorted(first, last, bySerial)) {
                std::sort(first, last, bySerial);
            }
        }
        begin = end;
    }
    mFound.swap(mFoundSorted);
}

void PhysicsWorld::SortIntoLayers() {
    for (int layer = 0; layer < Physics2D::kLayerCount; ++layer) {
        mLayerSlots[layer].clear();
        mLayerMoved[layer] = 0;
    }
    // From the two byte arrays beside the slots, not from the slots themselves, a run of
    // neighbouring slots on one layer at a time (a storm's bullets lie side by side): each
    // run grows its layer's list once and is written in a loop that keeps its place in a
    // register rather than reading the list's end back after every store.
    const std::int8_t* const layers = mSlotLayers.data();
    const std::uint8_t* const moved = mMoved.data();
    const std::size_t n = mSlotLayers.size();
    for (std::size_t i = 0; i < n;) {
        const std::int8_t layer = layers[i];
        std::size_t end = i + 1;
        while (end < n && layers[end] == layer) {
            ++end;
        }
        if (layer != kNoLayer) {
            std::vector<std::int32_t>& list = mLayerSlots[layer];
            const std::size_t at = list.size();
            list.resize(at + (end - i));
            std::int32_t* out = list.data() + at;
            std::uint32_t count = 0;
            for (std::size_t k = i; k < end; ++k) {
                *out++ = static_cast<std::int32_t>(k);
                count += moved[k];
            }
            mLayerMoved[layer] += count;
        }
        i = end;
    }
}

inline bool PhysicsWorld::LooksUp(const AreaSlot& x, const AreaSlot& y) const {
    if (x.layer == y.layer) {
        return x.serial < y.serial;  // within one layer, the lower serial looks up
    }
    // The layer with fewer areas is in the grid (ties: the lower layer).
    const std::size_t nx = mLayerSlots[x.layer].size();
    const std::size_t ny = mLayerSlots[y.layer].size();
    return y.layer < x.layer ? ny <= nx : ny < nx;
}

void PhysicsWorld::FindNewPairs() {
    const std::uint32_t* moved = mLayerMoved;
    mFound.clear();
    for (int la = 0; la < Physics2D::kLayerCount; ++la) {
        const auto& as = mLayerSlots[la];
        for (int lb = la; lb < Physics2D::kLayerCount && !as.empty(); ++lb) {
            const auto& bs = mLayerSlots[lb];
            if (bs.empty() || !Collides(la, lb) || (!moved[la] && !moved[lb])) {
                continue;
            }
            // The layer with fewer areas reports (ties: the lower layer), and it is also
            // the one in the grid; the other layer's areas look it up.
            const bool aReports = as.size() <= bs.size();
            const int gridLayer = aReports ? la : lb;
            const auto& members = aReports ? as : bs;
            const auto& lookers = aReports ? bs : as;
            BuildGrid(members);
            const bool gridMoved = moved[gridLayer] != 0;
            for (std::int32_t looker : lookers) {
                const AreaSlot& q = mAreas[static_cast<std::size_t>(looker)];
                const bool lookerMoved = mMoved[static_cast<std::size_t>(looker)] != 0;
                if ((!lookerMoved && !gridMoved) || q.spent || !BoxesMeet(q.aabb, mGrid.bounds)) {
                    continue;  // (a box that misses all the members' misses each)
                }
                VisitGrid(q.aabb, [&](std::int32_t member) {
                    if (la != lb) {
                        TestPair(looker, member, false);
                        return;
                    }
                    const AreaSlot& o = mAreas[static_cast<std::size_t>(member)];
                    if (member == looker || o.serial < q.serial) {
                        return;  // each pair of one layer once, from its lower serial
                    }
                    // Within one layer the mover reports; of two movers, the lower serial.
                    TestPair(looker, member, lookerMoved);
                });
            }
        }
    }
    SortFound();
    // The new pairs join the list in the order of their events, so that the list stays
    // in the order the begins went out (and the ends of one step go out in that order).
    // The three lists grow once, and each entry is written in place.
    const std::size_t n = mFound.size();
    const std::size_t events = mEvents.size();
    const std::size_t pairs = mPairs.size();
    mEvents.resize(events + n);
    mEventSlots.resize(events + n);
    mPairs.resize(pairs + n);
    Physics2D::TriggerEvent* const event = mEvents.data() + events;
    EventSlots* const eventSlots = mEventSlots.data() + events;
    PairState* const pair = mPairs.data() + pairs;
    const Found* const found = mFound.data();
    const SlotKey* const keys = mKeys.data();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kKeysAhead < n) {
            detail::PrefetchLine(keys + found[i + kKeysAhead].b);
        }
        const Found& f = found[i];
        const SlotKey& a = keys[f.a];
        const SlotKey& b = keys[f.b];
        event[i] = {a.ref, b.ref};
        eventSlots[i] = {f.a, f.b, a.serial, b.serial};
        pair[i] = {PairKey(a.serial, b.serial), f.a, f.b, a.serial, b.serial, a.ref, b.ref};
    }
    if (!mFound.empty()) {
        mPairsIndexed = false;
    }
    std::fill(mMoved.begin(), mMoved.end(), std::uint8_t{0});
}

void PhysicsWorld::SweepPairs() {
    // Before the search: a pair ends when an area went, their layers no longer collide, or
    // one of them moved and they no longer overlap (tested in the order the search would
    // test them). The areas of the pairs kept are marked, so the search looks up only the
    // pairs that may already be known.
    // The pairs are in the order their begins went out, which scatters the areas of the
    // more numerous side over memory: their slots are read a few pairs ahead.
    // An end is told silent when, as of the hierarchy version now, neither object hears
    // ends: delivery passes it by unless the version has moved on since.
    const std::uint64_t version = detail::HierarchyVersion();
    mEndsVersion = version;
    // Neither table changes size in the loop; held here, their sizes are not read again
    // after every store.
    PairState* const pairs = mPairs.data();
    const std::size_t n = mPairs.size();
    AreaSlot* const areas = mAreas.data();
    const SlotKey* const keys = mKeys.data();
    const auto slots = static_cast<std::uint32_t>(mAreas.size());  // as many keys
    // Whether the slot still holds that area (free slots hold serial 0, which no area gets).
    auto holds = [&](std::int32_t slot, std::uint32_t serial) {
        return static_cast<std::uint32_t>(slot) < slots && areas[slot].serial == serial;
    };
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAreasAhead < n) {
            // Slots of pairs in the list are always in the table.
            const PairState& ahead = pairs[i + kAreasAhead];
            detail::PrefetchLine(areas + ahead.slotA);
            detail::PrefetchLine(areas + ahead.slotB);
            detail::PrefetchLine(keys + ahead.slotA);  // read if it ends
            detail::PrefetchLine(keys + ahead.slotB);
        }
        const PairState& p = pairs[i];
        const bool held = holds(p.slotA, p.serialA) && holds(p.slotB, p.serialB);
        bool ended = !held;
        if (!ended) {
            AreaSlot& a = areas[p.slotA];
            AreaSlot& b = areas[p.slotB];
            ended = a.spent || b.spent || !Collides(a.layer, b.layer) ||
                    ((mMoved[static_cast<std::size_t>(p.slotA)] || mMoved[static_cast<std::size_t>(p.slotB)]) &&
                     !(LooksUp(a, b) ? ShapesOverlap(a, b) : ShapesOverlap(b, a)));
            if (!ended) {
                a.pairedStep = mStep;
                b.pairedStep = mStep;
            }
        }
        if (ended) {
            bool silent = false;
            if (held) {
                const SlotKey& a = keys[p.slotA];
                const SlotKey& b = keys[p.slotB];
                silent = a.hooksSeen == version && b.hooksSeen == version &&
                         !((a.hooks | b.hooks) & (kTriggerExitHook | kContactEndHook));
            }
            mEnds.push_back({{p.a, p.b}, {p.slotA, p.slotB, p.serialA, p.serialB}, silent});
        } else {
            pairs[kept++] = p;
        }
    }
    if (kept != mPairs.size()) {
        mPairs.resize(kept);
        mPairsIndexed = false;
    }
}

inline bool PhysicsWorld::TakesPart(const TriggerArea& area) {
    // An area takes part exactly while it is registered: it registers when it becomes
    // active in the hierarchy and leaves when it stops being so or is destroyed. This
    // reads one field where IsActive walks up the hierarchy.
    return area.mSlot >= 0;
}

inline bool PhysicsWorld::Resolve(const EventSlots& at, const Ref<TriggerArea>& refA, const Ref<TriggerArea>& refB,
                                  Sides& sides) const {
    if (SlotHolds(at.a, at.serialA) && SlotHolds(at.b, at.serialB)) {
        // Both still registered where the step found them: alive and taking part.
        sides = {mKeys[static_cast<std::size_t>(at.a)].area, mKeys[static_cast<std::size_t>(at.b)].area, at.a, at.b};
        return true;
    }
    sides = {refA.Get(), refB.Get(), -1, -1};
    return false;
}

void PhysicsWorld::PrefetchKeys(const EventSlots& at) const {
    const auto count = static_cast<std::uint32_t>(mKeys.size());
    // A slot of -1 (not known) converts to a large count and is left out.
    if (static_cast<std::uint32_t>(at.a) < count && static_cast<std::uint32_t>(at.b) < count) {
        detail::PrefetchLine(mKeys.data() + at.a);
        detail::PrefetchLine(mKeys.data() + at.b);
    }
}

void PhysicsWorld::Prefetch(const std::vector<EventSlots>& slots, std::size_t i) const {
    // Handing out an event reads the keys of both slots, then both areas, then what a
    // handler reads of the other side. Events come in the order of their reporting side,
    // so the other sides are scattered over memory: the reads of the events a few places
    // ahead are started early, each stage once the one before it has arrived.
    const std::size_t n = slots.size();
    const SlotKey* keys = mKeys.data();
    const auto count = static_cast<std::uint32_t>(mKeys.size());
    // A slot of -1 (not known) converts to a large count and is left out.
    auto area = [&](std::int32_t slot) { return static_cast<std::uint32_t>(slot) < count ? keys[slot].area : nullptr; };
    if (i + kKeysAhead < n) {
        PrefetchKeys(slots[i + kKeysAhead]);
    }
    if (i + kAreasAhead < n) {
        const EventSlots& at = slots[i + kAreasAhead];
        Engine::Prefetch(area(at.a), sizeof(TriggerArea));
        Engine::Prefetch(area(at.b), sizeof(TriggerArea));
    }
    if (i + kObjectsAhead < n) {
        // What a handler reads next of the other side: its object's placement (when it
        // moves it away) and the first lines of the component it found up its hierarchy
        // last time (the actor a hit handler asks for).
        const EventSlots& at = slots[i + kObjectsAhead];
        for (const TriggerArea* ahead : {area(at.a), area(at.b)}) {
            if (ahead) {
                Engine::Prefetch(&ahead->GetGameObject().GetTransform(), sizeof(Transform));
                Engine::Prefetch(ahead->mFound, kFoundBytes);
            }
        }
    }
}

bool PhysicsWorld::Unheard(const EventSlots& at, std::uint8_t hooks) const {
    // Both still registered where they were, with their hooks known as of now.
    if (!SlotHolds(at.a, at.serialA) || !SlotHolds(at.b, at.serialB)) {
        return false;
    }
    const SlotKey& a = mKeys[static_cast<std::size_t>(at.a)];
    const SlotKey& b = mKeys[static_cast<std::size_t>(at.b)];
    const std::uint64_t version = detail::HierarchyVersion();
    return a.hooksSeen == version && b.hooksSeen == version && !((a.hooks | b.hooks) & hooks);
}

inline bool PhysicsWorld::DeliverSoleArrival(const EventSlots& at, const Physics2D::TriggerEvent& event) {
    if (!SlotHolds(at.a, at.serialA) || !SlotHolds(at.b, at.serialB)) {
        return false;
    }
    const SlotKey& keyA = mKeys[static_cast<std::size_t>(at.a)];
    const SlotKey& keyB = mKeys[static_cast<std::size_t>(at.b)];
    const std::uint64_t version = detail::HierarchyVersion();
    if (keyA.hooksSeen != version || keyB.hooksSeen != version) {
        return false;
    }
    if (!((keyA.hooks | keyB.hooks) & (kTriggerEnterHook | kContactBeginHook))) {
        return true;  // no one hears a begin
    }
    TriggerArea& a = *keyA.area;
    TriggerArea& b = *keyB.area;
    if (!a.isTrigger && !b.isTrigger) {
        return false;  // a contact between solids
    }
    const bool hearsA = keyA.hooks & kTriggerEnterHook;
    const bool hearsB = keyB.hooks & kTriggerEnterHook;
    if (hearsA == hearsB) {
        return !hearsA;  // heard by neither side, or by both
    }
    const SlotKey& key = hearsA ? keyA : keyB;
    if (key.enterSeen != version || !key.enterReceiver) {
        return false;
    }
    Component& c = *key.enterReceiver;
    if (!c.IsEnabled() || !c.Object::IsAlive()) {
        return true;
    }
    assert(c.IsActiveAndEnabled());
    // Copies: a handler may start a nested step in a test.
    const Ref<TriggerArea> refA = event.a;
    const Ref<TriggerArea> refB = event.b;
    const Resumed resumed{{keyA.hooks, keyB.hooks}, version};
    Guarded(c, [&] { c.OnTriggerEnteredBy(hearsA ? a : b, hearsA ? b : a); });
    if (hearsA && detail::HierarchyVersion() != version) {
        // The handler changed the hierarchy: the other side may hear of it now.
        DeliverOne(refA, refB, {&a, &b, at.a, at.b}, true, &resumed);
    }
    return true;
}

void PhysicsWorld::Deliver() {
    for (std::size_t i = 0; i < mEvents.size(); ++i) {
        Prefetch(mEventSlots, i);
        if (DeliverSoleArrival(mEventSlots[i], mEvents[i])) {
            ++mDelivered;
            continue;
        }
        // Copies: a handler may start a nested step in a test; the buffer stays intact.
        Ref<TriggerArea> refA = mEvents[i].a;
        Ref<TriggerArea> refB = mEvents[i].b;
        Sides sides;
        if (!Resolve(mEventSlots[i], refA, refB, sides) &&
            (!sides.a || !sides.b || !TakesPart(*sides.a) || !TakesPart(*sides.b))) {
            ++mSkipped;
            continue;
        }
        ++mDelivered;
        DeliverOne(refA, refB, sides, true);
    }
    // Ends: to the sides still there (a side switched off still hears of it). A silent
    // end stays unheard while the hierarchy version is the one it was told silent in: no
    // component that hears ends can have been attached since, and each side's object is
    // the one it was.
    std::vector<Ended> ends;
    ends.swap(mEnds);
    const std::uint64_t silentIn = mEndsVersion;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (i + kKeysAhead < ends.size() && !ends[i + kKeysAhead].silent) {
            PrefetchKeys(ends[i + kKeysAhead].slots);
        }
        const Ended& end = ends[i];
        if (end.silent && detail::HierarchyVersion() == silentIn) {
            continue;
        }
        if (Unheard(end.slots, kTriggerExitHook | kContactEndHook)) {
            continue;
        }
        Sides sides;
        Resolve(end.slots, end.event.a, end.event.b, sides);
        if (sides.a && sides.b) {
            DeliverOne(end.event.a, end.event.b, sides, false);
        }
    }
    if (mEnds.empty()) {
        // Keeps the storage for the next step.
        ends.clear();
        mEnds.swap(ends);
    }
}

namespace {

// The middle of the overlap of two boxes (or of the gap between them, for a pair that
// just separated).
Vec2 ContactPoint(const Rect& a, const Rect& b) {
    float x0 = std::max(a.XMin(), b.XMin());
    float x1 = std::min(a.XMax(), b.XMax());
    float y0 = std::max(a.YMin(), b.YMin());
    float y1 = std::min(a.YMax(), b.YMax());
    return {(x0 + x1) / 2, (y0 + y1) / 2};
}

}  // namespace

void PhysicsWorld::Refresh(const Ref<TriggerArea>& refA, const Ref<TriggerArea>& refB, TriggerArea* (&areas)[2],
                           std::uint64_t& version) {
    const std::uint64_t now = detail::HierarchyVersion();
    if (now != version) {
        areas[0] = refA.Get();
        areas[1] = refB.Get();
        version = now;
    }
}

void PhysicsWorld::DeliverOne(const Ref<TriggerArea>& refA, const Ref<TriggerArea>& refB, const Sides& at, bool begin,
                              const Resumed* resumed) {
    TriggerArea& a0 = *at.a;
    TriggerArea& b0 = *at.b;
    // The hooks first: they come from the slot keys, and when neither object hears this
    // kind of event the areas themselves are not read at all. Hooks change only with the
    // hierarchy version; while it stays, these hold.
    const std::uint8_t sideHooks[2] = {resumed ? resumed->sideHooks[0] : HooksOf(a0, at.slotA),
                                       resumed ? resumed->sideHooks[1] : HooksOf(b0, at.slotB)};
    const std::uint8_t heard = sideHooks[0] | sideHooks[1];
    if (!(heard & (begin ? kTriggerEnterHook | kContactBeginHook : kTriggerExitHook | kContactEndHook))) {
        return;
    }
    // A resumed arrival: the areas may be gone, and their fields are not read.
    bool solid = !resumed && !a0.isTrigger && !b0.isTrigger;
    const std::uint8_t hook =
        solid ? (begin ? kContactBeginHook : kContactEndHook) : (begin ? kTriggerEnterHook : kTriggerExitHook);
    if (!(heard & hook)) {
        return;  // no component of either object hears it
    }
    Vec2 point = solid ? ContactPoint(a0.GetBounds(), b0.GetBounds()) : Vec2{};
    // The receivers of one side, taken before the first of them runs. Components whose
    // class keeps the empty default of this hook are left out: calling them does nothing.
    // Until a handler runs, nothing can have changed, so the areas are looked up again
    // only after one did, and a side with one receiver (the common case) needs no handle
    // to it: nothing runs between finding it and calling it.
    std::vector<Ref<Component>> handles;
    TriggerArea* areas[2] = {&a0, &b0};
    std::int32_t slots[2] = {at.slotA, at.slotB};
    // A handler can destroy an area only by retiring it, which moves the hierarchy
    // version on; while it stays, the areas need no new look-up.
    std::uint64_t version = resumed ? resumed->version : detail::HierarchyVersion();
    const std::uint64_t firstVersion = version;
    bool handled = resumed != nullptr;
    for (int side = resumed ? 1 : 0; side < 2; ++side) {
        const Ref<TriggerArea>& self = side == 0 ? refA : refB;
        const Ref<TriggerArea>& other = side == 0 ? refB : refA;
        if (handled) {
            Refresh(refA, refB, areas, version);
            slots[0] = slots[1] = -1;  // no longer known
            handled = false;
        }
        TriggerArea* selfArea = areas[side];
        if (!selfArea) {
            break;
        }
        const std::uint8_t hooks =
            detail::HierarchyVersion() == firstVersion ? sideHooks[side] : HooksOf(*selfArea, slots[side]);
        if (!(hooks & hook)) {
            continue;
        }
        const auto [first, count] = ReceiversOf(*selfArea, slots[side], hook);
        // With more than one, a handler may destroy the next: each is asked for by handle.
        handles.clear();
        if (count > 1) {
            for (const auto& component : selfArea->GetGameObject().Components()) {
                if (component->GetContactHooks() & hook) {
                    handles.emplace_back(component.get());
                }
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            Component* c = count == 1 ? first : handles[i].Get();
            if (handled) {
                Refresh(refA, refB, areas, version);
                slots[0] = slots[1] = -1;
                handled = false;
            }
            TriggerArea* o = areas[1 - side];
            TriggerArea* own = areas[side];
            if (!o || !own || (begin && !TakesPart(*o))) {
                break;
            }
            // While no handler has run, the slots still hold the areas where the step
            // found them: an area is registered only while its object is active in the
            // hierarchy, so the components beside it need not walk up to ask.
            const bool ownRegistered = slots[side] >= 0;
            if (!c || !c->IsEnabled() || !(ownRegistered ? c->Object::IsAlive() : c->IsActive())) {
                continue;
            }
            assert(c->IsActiveAndEnabled());
            handled = true;
            if (solid) {
                Contact2D contact{self, other, point};
                Guarded(*c, [&] {
                    if (begin) {
                        c->OnContactBegin(contact);
                    } else {
                        c->OnContactEnd(contact);
                    }
                });
            } else {
                Guarded(*c, [&] {
                    if (begin) {
                        c->OnTriggerEnteredBy(*own, *o);
                    } else {
                        c->OnTriggerExited(*own, *o);
                    }
                });
            }
        }
    }
}

void PhysicsWorld::Step(float dt) {
    ++mStep;
    MoveBodies(dt);
    SyncTransforms();
    mEvents.clear();
    mEventSlots.clear();
    SortIntoLayers();
    SweepPairs();
    FindNewPairs();
    Deliver();
}

int PhysicsWorld::OverlapBox(Vec2 center, Vec2 size, float angleDegrees, std::span<TriggerArea*> results,
                             std::uint32_t layerMask) {
    SyncIfStale();
    b2PolygonShape box;
    box.SetAsBox(std::max(std::fabs(size.x) * 0.5f, kMinExtent), std::max(std::fabs(size.y) * 0.5f, kMinExtent));
    b2Transform xf(b2Vec2(center.x, center.y), b2Rot(angleDegrees * kDegToRad));
    b2AABB aabb;
    box.ComputeAABB(&aabb, xf, 0);
    const bool unrotated = xf.q.s == 0 && xf.q.c == 1;
    const Core core = BoxCore(box.m_vertices[2], xf);
    mQueryFound.clear();
    for (std::size_t i = 0; i < mAreas.size(); ++i) {
        const AreaSlot& o = mAreas[i];
        if (o.serial == 0 || o.spent || !LayerValid(o.layer) || !(layerMask & (1u << o.layer)) ||
            !BoxesMeet(aabb, o.aabb)) {
            continue;
        }
        Shapes shapes;
        bool overlap = unrotated && Unrotated(o) ? CoresOverlap(core, CoreOf(o))
                                                 : b2TestOverlap(&box, 0, &ShapeOf(o, shapes), 0, xf, o.xf);
        if (overlap) {
            mQueryFound.push_back(static_cast<std::int32_t>(i));
        }
    }
    std::sort(mQueryFound.begin(), mQueryFound.end(), [this](std::int32_t x, std::int32_t y) {
        return mAreas[static_cast<std::size_t>(x)].serial < mAreas[static_cast<std::size_t>(y)].serial;
    });
    std::size_t n = std::min(results.size(), mQueryFound.size());
    for (std::size_t i = 0; i < n; ++i) {
        results[i] = mKeys[static_cast<std::size_t>(mQueryFound[i])].area;
    }
    return static_cast<int>(n);
}

void PhysicsWorld::RayCastArea(const b2RayCastInput& input, const AreaSlot& o, TriggerArea& area) {
    Shapes shapes;
    const b2Shape& shape = ShapeOf(o, shapes);
    Physics2D::RaycastHit hit;
    hit.area = &area;
    if (shape.TestPoint(o.xf, input.p1)) {
        hit.fraction = 0;
        hit.point = {input.p1.x, input.p1.y};
        b2Vec2 d = input.p2 - input.p1;
        d.Normalize();
        hit.normal = {-d.x, -d.y};
    } else {
        b2RayCastOutput out;
        if (!shape.RayCast(&out, input, o.xf, 0)) {
            return;
        }
        hit.fraction = out.fraction;
        b2Vec2 p = input.p1 + out.fraction * (input.p2 - input.p1);
        hit.point = {p.x, p.y};
        hit.normal = {out.normal.x, out.normal.y};
    }
    mRayHits.push_back(hit);
}

int PhysicsWorld::Raycast(Vec2 origin, Vec2 direction, float distance, std::span<Physics2D::RaycastHit> results,
                          std::uint32_t layerMask) {
    float len = direction.Length();
    if (!(distance > 0) || !(len > 0) || !std::isfinite(distance) || !std::isfinite(len) || results.empty()) {
        return 0;
    }
    SyncIfStale();
    Vec2 dir = direction / len;
    b2RayCastInput input;
    input.p1 = b2Vec2(origin.x, origin.y);
    input.p2 = b2Vec2(origin.x + dir.x * distance, origin.y + dir.y * distance);
    input.maxFraction = 1;
    b2AABB reach;
    reach.lowerBound = b2Min(input.p1, input.p2);
    reach.upperBound = b2Max(input.p1, input.p2);
    mRayHits.clear();
    for (std::size_t i = 0; i < mAreas.size(); ++i) {
        const AreaSlot& o = mAreas[i];
        if (o.serial != 0 && !o.spent && LayerValid(o.layer) && (layerMask & (1u << o.layer)) &&
            BoxesMeet(reach, o.aabb)) {
            RayCastArea(input, o, *mKeys[i].area);
        }
    }
    std::stable_sort(mRayHits.begin(), mRayHits.end(), [this](const auto& x, const auto& y) {
        if (x.fraction != y.fraction) {
            return x.fraction < y.fraction;
        }
        return mAreas[static_cast<std::size_t>(x.area->mSlot)].serial <
               mAreas[static_cast<std::size_t>(y.area->mSlot)].serial;
    });
    std::size_t n = std::min(results.size(), mRayHits.size());
    for (std::size_t i = 0; i < n; ++i) {
        results[i] = mRayHits[i];
        results[i].distance = mRayHits[i].fraction * distance;
    }
    return static_cast<int>(n);
}

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    if (!LayerValid(a) || !LayerValid(b)) {
        throw ArgumentError("a collision layer is 0 to 31");
    }
    if (collide) {
        mLayerMatrix[a] |= 1u << b;
        mLayerMatrix[b] |= 1u << a;
    } else {
        mLayerMatrix[a] &= ~(1u << b);
        mLayerMatrix[b] &= ~(1u << a);
    }
}

bool PhysicsWorld::GetLayerCollision(int a, int b) const { return Collides(a, b); }

void PhysicsWorld::ResetLayerCollisions() {
    for (auto& row : mLayerMatrix) {
        row = Physics2D::kAllLayers;
    }
}

Rect PhysicsWorld::BoundsOf(const TriggerArea& area) const {
    if (area.mSlot < 0) {
        return {};
    }
    const b2AABB& box = mAreas[static_cast<std::size_t>(area.mSlot)].aabb;
    return {box.lowerBound.x, box.lowerBound.y, box.upperBound.x - box.lowerBound.x,
            box.upperBound.y - box.lowerBound.y};
}

Physics2D::Stats PhysicsWorld::GetStats() const {
    Physics2D::Stats stats;
    stats.steps = mStep;
    stats.areas = mAreaCount;
    stats.bodies = mBodies.size();
    stats.overlappingPairs = mPairs.size();
    stats.eventsDelivered = mDelivered;
    stats.eventsSkipped = mSkipped;
    return stats;
}

}  // namespace Engine

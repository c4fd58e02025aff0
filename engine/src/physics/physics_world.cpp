#include "physics_world.h"

#include <engine/game_object.h>
#include <engine/platform_log.h>
#include <engine/errors.h>
#include <engine/time.h>
#include <engine/transform.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace Engine {
namespace {

// Box2D asserts on degenerate shapes; a tiny area still takes part.
constexpr float kMinExtent = 0.005f;

std::uint64_t PairKey(std::uint32_t serialA, std::uint32_t serialB) {
    if (serialA > serialB) {
        std::swap(serialA, serialB);
    }
    return (static_cast<std::uint64_t>(serialA) << 32) | serialB;
}

bool SameTransform(const b2Transform& a, const b2Transform& b) {
    return a.p.x == b.p.x && a.p.y == b.p.y && a.q.s == b.q.s && a.q.c == b.q.c;
}

bool LayerValid(int layer) { return layer >= 0 && layer < Physics2D::kLayerCount; }

// The tree's box of an area: its own box with a margin, stretched ahead along its motion.
constexpr float kFatMargin = 16.0f;
constexpr float kMotionAhead = 4.0f;

b2AABB Fatten(const b2AABB& box, b2Vec2 displacement) {
    b2AABB fat;
    fat.lowerBound = box.lowerBound - b2Vec2(kFatMargin, kFatMargin);
    fat.upperBound = box.upperBound + b2Vec2(kFatMargin, kFatMargin);
    b2Vec2 ahead = kMotionAhead * displacement;
    if (ahead.x < 0) {
        fat.lowerBound.x += ahead.x;
    } else {
        fat.upperBound.x += ahead.x;
    }
    if (ahead.y < 0) {
        fat.lowerBound.y += ahead.y;
    } else {
        fat.upperBound.y += ahead.y;
    }
    return fat;
}

template <class Call>
void Guarded(Component& component, Call&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        PlatformLog::Write(LogCategory::Exception, "OnTriggerEntered of '" + component.GetGameObject().GetName() +
                                                       "' failed: " + DescribeException(e));
    } catch (...) {
        PlatformLog::Write(LogCategory::Exception,
                           "OnTriggerEntered of '" + component.GetGameObject().GetName() + "' failed");
    }
}

}  // namespace

PhysicsWorld& PhysicsWorld::Get() {
    static PhysicsWorld world;
    return world;
}

PhysicsWorld::PhysicsWorld() { ResetLayerCollisions(); }

void PhysicsWorld::Register(TriggerArea& area) {
    if (area.mSlot >= 0) {
        return;
    }
    if (mAreaCount == 0) {
        // An empty world starts over, so a scene built again gets the same slots and
        // serials, and with them the same order of events.
        mAreas.clear();
        mFreeSlots.clear();
        mPairs.clear();
        mNextSerial = 1;
    }
    std::int32_t slot;
    if (!mFreeSlots.empty()) {
        slot = mFreeSlots.back();
        mFreeSlots.pop_back();
    } else {
        slot = static_cast<std::int32_t>(mAreas.size());
        mAreas.emplace_back();
    }
    AreaSlot& s = mAreas[static_cast<std::size_t>(slot)];
    s.Clear();
    s.area = &area;
    s.ref = Ref<TriggerArea>(&area);
    s.serial = mNextSerial++;
    area.mSlot = slot;
    ++mAreaCount;
    ReadPlacement(s);
    s.fat = Fatten(s.aabb, b2Vec2(0, 0));
    s.proxy = mTree.CreateProxy(s.fat, reinterpret_cast<void*>(static_cast<std::intptr_t>(slot)));
    s.moved = true;  // looks for partners in the next step
}

void PhysicsWorld::Unregister(TriggerArea& area) {
    if (area.mSlot < 0) {
        return;
    }
    AreaSlot& s = mAreas[static_cast<std::size_t>(area.mSlot)];
    if (s.proxy != b2_nullNode) {
        mTree.DestroyProxy(s.proxy);
    }
    mFreeSlots.push_back(area.mSlot);
    s.Clear();
    area.mSlot = -1;
    --mAreaCount;
    // Its pairs go in the next sweep: their serial no longer matches a slot.
}

void PhysicsWorld::Register(RigidBody2D& body) {
    if (!body.mRegistered) {
        body.mRegistered = true;
        mBodies.emplace_back(&body);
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

const b2Shape& PhysicsWorld::ShapeOf(const AreaSlot& slot) const {
    if (slot.area->GetShape() == TriggerArea::Shape::Box) {
        return slot.box;
    }
    return slot.circle;
}

bool PhysicsWorld::ReadPlacement(AreaSlot& s) {
    TriggerArea& area = *s.area;
    Transform& t = area.GetTransform();
    Vec3 scale = t.GetLossyScale();
    Vec3 center = t.TransformPoint({area.offset.x, area.offset.y, 0});
    float angle = t.GetRotation() * kDegToRad;
    b2Transform xf(b2Vec2(center.x, center.y), b2Rot(angle));
    s.layer = area.GetGameObject().GetLayer();

    bool changed = !s.synced || !SameTransform(xf, s.xf);
    if (area.GetShape() == TriggerArea::Shape::Box) {
        float hx = std::max(std::fabs(area.size.x * scale.x) * 0.5f, kMinExtent);
        float hy = std::max(std::fabs(area.size.y * scale.y) * 0.5f, kMinExtent);
        if (!s.synced || s.box.m_vertices[2].x != hx || s.box.m_vertices[2].y != hy) {
            s.box.SetAsBox(hx, hy);
            changed = true;
        }
    } else {
        float r = std::max(std::fabs(area.radius) * std::max(std::fabs(scale.x), std::fabs(scale.y)), kMinExtent);
        if (!s.synced || s.circle.m_radius != r) {
            s.circle.m_radius = r;
            changed = true;
        }
    }
    s.xf = xf;
    s.synced = true;
    if (changed) {
        ShapeOf(s).ComputeAABB(&s.aabb, s.xf, 0);
    }
    return changed;
}

void PhysicsWorld::SyncTransforms() {
    for (std::size_t i = 0; i < mAreas.size(); ++i) {
        AreaSlot& s = mAreas[i];
        if (!s.area) {
            continue;
        }
        if (!s.ref) {
            // Destroyed without its hooks (should not happen); drop it safely.
            if (s.proxy != b2_nullNode) {
                mTree.DestroyProxy(s.proxy);
            }
            s.Clear();
            mFreeSlots.push_back(static_cast<std::int32_t>(i));
            --mAreaCount;
            continue;
        }
        b2Vec2 oldCenter = s.aabb.GetCenter();
        if (ReadPlacement(s)) {
            s.moved = true;
            // The tree keeps a margin around each area, so an area that moves a little
            // each step is re-inserted only now and then.
            if (!s.fat.Contains(s.aabb)) {
                s.fat = Fatten(s.aabb, s.aabb.GetCenter() - oldCenter);
                mTree.MoveProxy(s.proxy, s.fat, b2Vec2(0, 0));
            }
        }
    }
    mSyncedFrame = Time::FrameCount();
}

void PhysicsWorld::SyncIfStale() {
    if (mSyncedFrame != Time::FrameCount()) {
        SyncTransforms();
    }
}

void PhysicsWorld::MoveBodies(float dt) {
    for (std::size_t i = 0; i < mBodies.size();) {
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

bool PhysicsWorld::SlotHolds(std::int32_t slot, std::uint32_t serial) const {
    return slot >= 0 && static_cast<std::size_t>(slot) < mAreas.size() &&
           mAreas[static_cast<std::size_t>(slot)].area && mAreas[static_cast<std::size_t>(slot)].serial == serial;
}

bool PhysicsWorld::QueryCallback(std::int32_t proxyId) {
    auto other = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(mTree.GetUserData(proxyId)));
    const AreaSlot& o = mAreas[static_cast<std::size_t>(other)];
    if (mQueryMode == QueryMode::Box) {
        if (LayerValid(o.layer) && (mQueryMask & (1u << o.layer)) &&
            b2TestOverlap(mQueryShape, 0, &ShapeOf(o), 0, mQueryXf, o.xf)) {
            mQueryFound.push_back(other);
        }
        return true;
    }
    if (other == mQuerySlot) {
        return true;
    }
    const AreaSlot& self = mAreas[static_cast<std::size_t>(mQuerySlot)];
    if (!self.moved && !o.moved) {
        return true;  // neither moved: the pair keeps its state
    }
    if (!LayerValid(self.layer) || !LayerValid(o.layer) || !((mQueryLayers >> o.layer) & 1u)) {
        return true;  // this pair of layers is the other side's to find, or never collides
    }
    if (self.layer == o.layer && o.serial < self.serial && o.moved) {
        return true;  // two movers of one layer: the lower serial finds the pair
    }
    if (self.layer == o.layer && !self.moved) {
        return true;  // the mover finds it
    }
    if (!b2TestOverlap(&ShapeOf(self), 0, &ShapeOf(o), 0, self.xf, o.xf)) {
        return true;
    }
    std::uint64_t key = PairKey(self.serial, o.serial);
    auto [it, inserted] = mPairs.try_emplace(key);
    it->second.stamp = mStep;
    if (inserted) {
        it->second.slotA = self.serial < o.serial ? mQuerySlot : other;
        it->second.slotB = self.serial < o.serial ? other : mQuerySlot;
        mEvents.push_back({self.ref, o.ref});
    }
    return true;
}

void PhysicsWorld::FindNewPairs() {
    // Which side of each pair of layers looks for the pairs: the layer with fewer areas
    // (the few bullets and the plane find the many blocks, not the other way round).
    std::uint32_t count[Physics2D::kLayerCount] = {};
    std::uint32_t moved[Physics2D::kLayerCount] = {};
    for (const AreaSlot& a : mAreas) {
        if (a.area && LayerValid(a.layer)) {
            ++count[a.layer];
            moved[a.layer] += a.moved ? 1u : 0u;
        }
    }
    std::uint32_t designated[Physics2D::kLayerCount] = {};  // layers each layer queries for
    std::uint32_t wanted[Physics2D::kLayerCount] = {};      // ... of those, layers with movers
    for (int la = 0; la < Physics2D::kLayerCount; ++la) {
        if (!count[la]) {
            continue;
        }
        for (int lb = 0; lb < Physics2D::kLayerCount; ++lb) {
            if (!count[lb] || !GetLayerCollision(la, lb)) {
                continue;
            }
            bool mine = la == lb || count[la] < count[lb] || (count[la] == count[lb] && la < lb);
            if (mine) {
                designated[la] |= 1u << lb;
                if (moved[lb]) {
                    wanted[la] |= 1u << lb;
                }
            }
        }
    }
    mQueryMode = QueryMode::Pairs;
    for (std::size_t i = 0; i < mAreas.size(); ++i) {
        const AreaSlot& a = mAreas[i];
        if (!a.area || !LayerValid(a.layer)) {
            continue;
        }
        // A mover looks for every partner of its designated layers; an area that stayed
        // looks only where something moved.
        mQueryLayers = a.moved ? designated[a.layer] : wanted[a.layer];
        if (!mQueryLayers) {
            continue;
        }
        mQuerySlot = static_cast<std::int32_t>(i);
        const std::size_t first = mEvents.size();
        mTree.Query(this, a.aabb);
        // The tree's order depends on its shape; partners in registration order do not.
        std::sort(mEvents.begin() + static_cast<std::ptrdiff_t>(first), mEvents.end(),
                  [this](const Physics2D::TriggerEvent& x, const Physics2D::TriggerEvent& y) {
                      return SerialOf(*x.b) < SerialOf(*y.b);
                  });
    }
}

void PhysicsWorld::SweepPairs() {
    for (auto it = mPairs.begin(); it != mPairs.end();) {
        const PairState& p = it->second;
        auto serialA = static_cast<std::uint32_t>(it->first >> 32);
        auto serialB = static_cast<std::uint32_t>(it->first & 0xffffffffu);
        bool alive = SlotHolds(p.slotA, serialA) && SlotHolds(p.slotB, serialB);
        bool retested = alive && (mAreas[static_cast<std::size_t>(p.slotA)].moved ||
                                  mAreas[static_cast<std::size_t>(p.slotB)].moved);
        if (!alive || (retested && p.stamp != mStep) ||
            (alive && !GetLayerCollision(mAreas[static_cast<std::size_t>(p.slotA)].layer,
                                         mAreas[static_cast<std::size_t>(p.slotB)].layer))) {
            it = mPairs.erase(it);
        } else {
            ++it;
        }
    }
    for (AreaSlot& s : mAreas) {
        s.moved = false;
    }
}

void PhysicsWorld::Deliver() {
    std::vector<Ref<Component>> receivers;
    for (std::size_t i = 0; i < mEvents.size(); ++i) {
        // Copies: a handler may start a nested step in a test; the buffer stays intact.
        Ref<TriggerArea> refA = mEvents[i].a;
        Ref<TriggerArea> refB = mEvents[i].b;
        TriggerArea* a = refA.Get();
        TriggerArea* b = refB.Get();
        if (!a || !b || !a->IsActive() || !b->IsActive()) {
            ++mSkipped;
            continue;
        }
        ++mDelivered;
        for (int side = 0; side < 2; ++side) {
            const Ref<TriggerArea>& self = side == 0 ? refA : refB;
            const Ref<TriggerArea>& other = side == 0 ? refB : refA;
            TriggerArea* selfArea = self.Get();
            if (!selfArea) {
                break;
            }
            receivers.clear();
            for (const auto& component : selfArea->GetGameObject().Components()) {
                receivers.emplace_back(component.get());
            }
            for (const Ref<Component>& receiver : receivers) {
                Component* c = receiver.Get();
                TriggerArea* o = other.Get();
                if (!o || !o->IsActive()) {
                    break;
                }
                if (c) {
                    Guarded(*c, [&] { c->OnTriggerEntered(*o); });
                }
            }
        }
    }
}

void PhysicsWorld::Step(float dt) {
    ++mStep;
    MoveBodies(dt);
    SyncTransforms();
    mEvents.clear();
    FindNewPairs();
    SweepPairs();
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
    mQueryMode = QueryMode::Box;
    mQueryShape = &box;
    mQueryXf = xf;
    mQueryMask = layerMask;
    mQueryFound.clear();
    mTree.Query(this, aabb);
    mQueryShape = nullptr;
    std::sort(mQueryFound.begin(), mQueryFound.end(), [this](std::int32_t x, std::int32_t y) {
        return mAreas[static_cast<std::size_t>(x)].serial < mAreas[static_cast<std::size_t>(y)].serial;
    });
    std::size_t n = std::min(results.size(), mQueryFound.size());
    for (std::size_t i = 0; i < n; ++i) {
        results[i] = mAreas[static_cast<std::size_t>(mQueryFound[i])].area;
    }
    return static_cast<int>(n);
}

float PhysicsWorld::RayCastCallback(const b2RayCastInput& input, std::int32_t proxyId) {
    auto other = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(mTree.GetUserData(proxyId)));
    const AreaSlot& o = mAreas[static_cast<std::size_t>(other)];
    if (!LayerValid(o.layer) || !(mQueryMask & (1u << o.layer))) {
        return input.maxFraction;
    }
    const b2Shape& shape = ShapeOf(o);
    Physics2D::RaycastHit hit;
    hit.area = o.area;
    if (shape.TestPoint(o.xf, input.p1)) {
        hit.fraction = 0;
        hit.point = {input.p1.x, input.p1.y};
        b2Vec2 d = input.p2 - input.p1;
        d.Normalize();
        hit.normal = {-d.x, -d.y};
    } else {
        b2RayCastOutput out;
        if (!shape.RayCast(&out, input, o.xf, 0)) {
            return input.maxFraction;
        }
        hit.fraction = out.fraction;
        b2Vec2 p = input.p1 + out.fraction * (input.p2 - input.p1);
        hit.point = {p.x, p.y};
        hit.normal = {out.normal.x, out.normal.y};
    }
    mRayHits.push_back(hit);
    return input.maxFraction;  // keep going: every hit is collected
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
    mQueryMask = layerMask;
    mRayHits.clear();
    mTree.RayCast(this, input);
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

bool PhysicsWorld::GetLayerCollision(int a, int b) const {
    if (!LayerValid(a) || !LayerValid(b)) {
        return false;
    }
    return (mLayerMatrix[a] >> b) & 1u;
}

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

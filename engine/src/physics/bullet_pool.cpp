// A pool of bullets kept as data (engine/physics.h); the trigger world places their areas
// from these arrays (PhysicsWorld::PlacePools).

#include <algorithm>
#include <cstring>

#include <engine/physics.h>
#include <engine/transform.h>

#include "physics_world.h"

namespace Engine {

// The world is looked up once, so the pool stays with the one current at its construction. Each
// initialiser after the first pair reads a member set before it, so the header must keep declaring
// mWorld, mDepartures and mDeparturesSeen in that order.
BulletPool::BulletPool(GameObject& space)
    : mSpace(&space),
      mWorld(&PhysicsWorld::Get()),
      mDepartures(&mWorld->PooledDepartures()),
      mDeparturesSeen(*mDepartures) {
    // The world keeps a plain pointer to the pool until RemovePool, so the pool must stay at one
    // address for its whole life.
    mWorld->AddPool(*this);
}

BulletPool::~BulletPool() {
    // Its bullets go back to their transforms, placed where the pool had them; a spent
    // one out of sight.
    Prune();
    // Before the areas are handed back: UnpoolArea makes the next sync read each area's transform,
    // which has to hold the pool's position by then.
    SyncTransforms();
    for (std::size_t i = 0; i < mHeld.size(); ++i) {
        if (mHeld[i]) {
            mWorld->UnpoolArea(mAreaSlot[i], mAreaSerial[i]);
        }
    }
    mWorld->RemovePool(*this);
}

// Takes an area over and returns its bullet slot, or -1 if refused. The object must be a direct,
// unrotated, unscaled child of the space, because PlacePools computes its world placement from the
// space's matrix and a position alone. The bullet starts out of play, until Fire.
std::int32_t BulletPool::Adopt(TriggerArea& area, Component& owner, std::int32_t reuse) {
    GameObject* space = mSpace.Get();
    GameObject& object = area.GetGameObject();
    const Transform& t = object.GetTransform();
    if (!space || &owner.GetGameObject() != &object || t.GetParent() != &space->GetTransform() ||
        t.GetLocalRotation() != 0 || t.GetLocalScale() != Vec3{1, 1, 1}) {
        return -1;
    }
    std::int32_t areaSlot = -1;
    std::uint32_t serial = 0;
    // Last of the checks, since success marks the area as pooled: a refusal after it would leave
    // the area pooled with no bullet to place it. It refuses an area that is unregistered or
    // already pooled.
    if (!mWorld->PoolArea(area, areaSlot, serial)) {
        return -1;
    }
    const Vec3 p = t.GetLocalPosition();
    // The old slot is taken again only if it exists, is no longer held and belonged to this same
    // owner; otherwise the bullet gets a new slot at the end.
    if (reuse >= 0 && static_cast<std::size_t>(reuse) < mInPlay.size() && !Holds(reuse) &&
        mOwner[static_cast<std::size_t>(reuse)].Get() == &owner) {
        const auto i = static_cast<std::size_t>(reuse);
        mX[i] = p.x;
        mY[i] = p.y;
        mZ[i] = p.z;
        // Direction, speed, margin and glide keep their old values here. Nothing flies by them
        // while the slot is out of play, and Fire sets them anew.
        mInPlay[i] = 0;
        mHeld[i] = 1;
        mParked[i] = 0;
        mAreaSlot[i] = areaSlot;
        mAreaSerial[i] = serial;
        mOffset[i] = area.offset;
        mSize[i] = area.size;
        mRadius[i] = area.radius;
        mLayer[i] = object.GetLayer();
        return reuse;
    }
    // One element goes onto each array, so an index means the same bullet in all of them; a new
    // array needs its push here too. With five slots present, the new one is number 5.
    mX.push_back(p.x);
    mY.push_back(p.y);
    mZ.push_back(p.z);
    mDirX.push_back(0);
    mDirY.push_back(0);
    mDirZ.push_back(0);
    mSpeed.push_back(0);
    mMargin.push_back(0);
    mGlideX0.push_back(0);
    mGlideV0.push_back(0);
    mGlideA.push_back(0);
    mGlideTime.push_back(0);
    mGlideDuration.push_back(0);
    mInPlay.push_back(0);
    mHeld.push_back(1);
    mParked.push_back(0);
    mAreaSlot.push_back(areaSlot);
    mAreaSerial.push_back(serial);
    mOffset.push_back(area.offset);
    mSize.push_back(area.size);
    mRadius.push_back(area.radius);
    mLayer.push_back(object.GetLayer());
    mOwner.emplace_back(&owner);
    return static_cast<std::int32_t>(mInPlay.size() - 1);
}

// The slot number alone is not enough, as the world gives freed slots to later areas; the serial
// tells which area is meant.
bool BulletPool::HeldNow(std::size_t i) const { return mWorld->SerialAt(mAreaSlot[i]) == mAreaSerial[i]; }

// Drops the bullets whose areas left the world. The count is shared by all pools of the world: if
// it goes from 7 to 8 for another pool's area, this pool scans once, finds nothing and remembers
// 8.
void BulletPool::Prune() {
    const std::uint64_t departures = mWorld->PooledDepartures();
    if (departures == mDeparturesSeen) {
        return;
    }
    mDeparturesSeen = departures;
    for (std::size_t i = 0; i < mInPlay.size(); ++i) {
        if (mHeld[i] && !HeldNow(i)) {
            // The owner stays recorded, which lets Adopt give the same slot back to it.
            mHeld[i] = 0;
            mInPlay[i] = 0;
        }
    }
}

// False once the space object is gone, with m left unwritten, so callers must not use m then.
bool BulletPool::SpaceMatrix(Affine2D& m) const {
    const GameObject* space = mSpace.Get();
    if (!space) {
        return false;
    }
    m = space->GetTransform().WorldMatrix();
    return true;
}

// The start is converted into the space's coordinates, but the direction stays in world axes and
// is not normalised: {0, 1, 0} at speed 10 moves 0.2 up in a step of 0.02. Nothing happens for a
// slot not held.
void BulletPool::Fire(std::int32_t slot, Vec3 world, Vec3 direction, float speed, float margin) {
    Affine2D m;
    if (!Holds(slot) || !SpaceMatrix(m)) {
        return;
    }
    const auto i = static_cast<std::size_t>(slot);
    const Vec3 p = Affine::ApplyInverse(m, world);
    mX[i] = p.x;
    mY[i] = p.y;
    mZ[i] = p.z;
    mDirX[i] = direction.x;
    mDirY[i] = direction.y;
    mDirZ[i] = direction.z;
    mSpeed[i] = speed;
    mMargin[i] = margin;
    // Equal time and duration mean no glide, so one left from the slot's last shot cannot steer
    // this one.
    mGlideTime[i] = mGlideDuration[i] = 0;
    mInPlay[i] = 1;
    mParked[i] = 0;
    // Must go together with mInPlay: the search for pairs passes over spent areas, so the bullet
    // would otherwise fly without touching anything.
    mWorld->SetSpent(mAreaSlot[i], false);
}

// Lets world x follow x0 + v0 * t + a * t * t / 2 for the duration, and places the bullet dt into
// it at once. With x0 1, v0 2, a 4 and dt 0.5, x becomes 1 + 1 + 0.5 = 2.5; world y and z stay.
void BulletPool::Glide(std::int32_t slot, float x0, float v0, float a, float duration, float dt) {
    Affine2D m;
    if (!Holds(slot) || !SpaceMatrix(m)) {
        return;
    }
    const auto i = static_cast<std::size_t>(slot);
    mGlideX0[i] = x0;
    mGlideV0[i] = v0;
    mGlideA[i] = a;
    mGlideTime[i] = 0;
    mGlideDuration[i] = duration;
    // Zero, negative or NaN: the values just stored leave Step's time test false, so any running
    // glide is cancelled. It also keeps std::clamp below from getting an upper bound under its
    // lower one.
    if (!(0 < duration)) {
        return;
    }
    const float t = std::clamp(dt, 0.0f, duration);
    mGlideTime[i] = t;
    const Vec3 p = Affine::Apply(m, {mX[i], mY[i], mZ[i]});
    const Vec3 q = Affine::ApplyInverse(m, {x0 + v0 * t + 0.5f * a * t * t, p.y, p.z});
    mX[i] = q.x;
    mY[i] = q.y;
    mZ[i] = q.z;
}

// Takes the bullet out of play but keeps its slot and area, so it can be fired again. Its
// transform is not touched until SyncTransforms parks it.
void BulletPool::Spend(std::int32_t slot) {
    if (!Holds(slot)) {
        return;
    }
    const auto i = static_cast<std::size_t>(slot);
    mInPlay[i] = 0;
    mWorld->SetSpent(mAreaSlot[i], true);
}

// Checks the range itself rather than asking Holds, so a spent or departed bullet still gives its
// last position. A bad slot or a missing space gives the zero vector.
Vec3 BulletPool::Position(std::int32_t slot) const {
    Affine2D m;
    if (slot < 0 || static_cast<std::size_t>(slot) >= mInPlay.size() || !SpaceMatrix(m)) {
        return {};
    }
    const auto i = static_cast<std::size_t>(slot);
    return Affine::Apply(m, {mX[i], mY[i], mZ[i]});
}

// Does not look at mInPlay: callers must have checked that slot i is in play.
[[gnu::always_inline]] inline void BulletPool::Step(const Affine2D& m, std::size_t i, float dt) {
    // What a transform would do: read the world position, glide, fly, place it back in
    // the space.
    Vec3 p = Affine::Apply(m, {mX[i], mY[i], mZ[i]});
    if (mGlideTime[i] < mGlideDuration[i]) {
        // At time 0.9 of 1 with dt 0.25, t stops at 1: x gets the curve's end value, and the next
        // step's test, 1 < 1, lets the bullet fly on from there.
        const float t = std::clamp(mGlideTime[i] + dt, 0.0f, mGlideDuration[i]);
        mGlideTime[i] = t;
        // Replaces x rather than adding to it, so while gliding the sideways part of the flight
        // below counts for the current step only and does not build up.
        p.x = mGlideX0[i] + mGlideV0[i] * t + 0.5f * mGlideA[i] * t * t;
    }
    const float step = mSpeed[i] * dt;
    p = p + Vec3{mDirX[i], mDirY[i], mDirZ[i]} * step;
    const Vec3 q = Affine::ApplyInverse(m, p);
    mX[i] = q.x;
    mY[i] = q.y;
    mZ[i] = q.z;
}

// Returns the first slot not handled, the largest multiple of four within the count: 8 for ten
// slots. The raw pointers hold because nothing in the loop resizes the arrays.
std::size_t BulletPool::Move(const Affine2D& m, float dt, float low, float high, std::vector<Left>& left) {
    // Step's arithmetic and Advance's screen test term by term, for a space whose
    // determinant and depth scale are 1 (ApplyInverse then divides by nothing); a slot out
    // of play keeps what it holds.
    const std::size_t n = mInPlay.size();
    const float* margins = mMargin.data();
    const std::uint8_t* inPlay = mInPlay.data();
    float* xs = mX.data();
    float* ys = mY.data();
    float* zs = mZ.data();
    float* glideTime = mGlideTime.data();
    const float* glideDuration = mGlideDuration.data();
    const float* glideX0 = mGlideX0.data();
    const float* glideV0 = mGlideV0.data();
    const float* glideA = mGlideA.data();
    const float* dirX = mDirX.data();
    const float* dirY = mDirY.data();
    const float* dirZ = mDirZ.data();
    const float* speed = mSpeed.data();
    const float a = m.a;
    const float b = m.b;
    const float c = m.c;
    const float d = m.d;
    const float tx = m.tx;
    const float ty = m.ty;
    const float mz = m.z;
    const float sz = m.sz;
    const float nb = -m.b;
    // Four slots at a time; choices are made on the bits (a comparison gives all ones or
    // none in each lane), so the lanes take no branch.
    using F4 = float __attribute__((vector_size(16)));
    using U4 = std::int32_t __attribute__((vector_size(16)));
    // Copied through memcpy because the arrays are only sure to be aligned for a float, not for
    // sixteen bytes.
    auto load = [](const float* p) {
        F4 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    auto store = [](float* p, F4 v) { std::memcpy(p, &v, sizeof v); };
    auto pick = [](U4 mask, F4 yes, F4 no) {
        return reinterpret_cast<F4>((reinterpret_cast<U4>(yes) & mask) | (reinterpret_cast<U4>(no) & ~mask));
    };
    const F4 zero = {0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint32_t any;
        std::memcpy(&any, inPlay + i, sizeof any);
        if (!any) {
            continue;  // none of the four in play (most, when bullets hit as they are fired)
        }
        // -1 has all bits set, so each lane is a full mask for pick and the & tests below.
        const U4 live = {inPlay[i] ? -1 : 0, inPlay[i + 1] ? -1 : 0, inPlay[i + 2] ? -1 : 0, inPlay[i + 3] ? -1 : 0};
        const F4 x = load(xs + i);
        const F4 y = load(ys + i);
        const F4 z = load(zs + i);
        const F4 gt = load(glideTime + i);
        const F4 gd = load(glideDuration + i);
        const U4 gliding = gt < gd;
        // std::clamp(gt + dt, 0, gd), which this is for a slot gliding (0 <= gt < gd)
        const F4 v = gt + dt;
        const F4 lifted = pick(v < zero, zero, v);
        const F4 t = pick(gd < lifted, gd, lifted);
        const F4 glided = load(glideX0 + i) + load(glideV0 + i) * t + 0.5f * load(glideA + i) * t * t;
        // The curve is worked out for all four lanes, even from old glide values; pick discards it
        // where no glide runs.
        const F4 px = pick(gliding, glided, a * x + c * y + tx);
        const F4 py = b * x + d * y + ty;
        const F4 pz = mz + sz * z;
        const F4 step = load(speed + i) * dt;
        const F4 qx = px + load(dirX + i) * step;
        const F4 qy = py + load(dirY + i) * step;
        const F4 qz = pz + load(dirZ + i) * step;
        // With determinant 1 the inverse of the linear part is just d, -c, -b, a. For a quarter
        // turn (a and d 0, b 1, c -1) this gives nx = dy and ny = -dx.
        const F4 dx = qx - tx;
        const F4 dy = qy - ty;
        const F4 nx = pick(live, d * dx - c * dy, x);
        const F4 ny = pick(live, nb * dx + a * dy, y);
        store(glideTime + i, pick(live & gliding, t, gt));
        store(xs + i, nx);
        store(ys + i, ny);
        store(zs + i, pick(live, qz - mz, z));
        // The screen test reads the position back, as it would read the transform.
        const F4 seen = b * nx + d * ny + ty;
        const F4 margin = load(margins + i);
        // Each bullet may pass the edge by its own margin: with high 5 and margin 0.5, a y of 5.4
        // stays and 5.6 is out. The live mask keeps spent slots from being reported again.
        const U4 above = live & (seen > high + margin);
        const U4 out = above | (live & (seen < low - margin));
        if (out[0] | out[1] | out[2] | out[3]) {
            for (int k = 0; k < 4; ++k) {
                if (out[k]) {
                    const auto slot = static_cast<std::int32_t>(i) + k;
                    left.push_back({slot, above[k] ? Exit::Above : Exit::Below});
                    Spend(slot);
                }
            }
        }
    }
    return i;
}

// Moves all bullets in play and appends those that left the screen to left, in slot order, without
// clearing it. Pruning comes first, so a bullet whose area is gone neither moves nor is reported.
void BulletPool::Advance(float dt, float low, float high, std::vector<Left>& left) {
    Prune();
    Affine2D m;
    if (!SpaceMatrix(m)) {
        return;
    }
    const std::size_t n = mInPlay.size();
    // A space that neither scales nor mirrors (every pool's in play): four slots at a
    // time first, with no branch; the rest one by one.
    const std::size_t from = m.a * m.d - m.b * m.c == 1 && m.sz == 1 ? Move(m, dt, low, high, left) : 0;
    // Starts at 0 if Move was not used, as for a space scaled by 2 whose determinant is 4;
    // otherwise takes the up to three slots Move left over.
    for (std::size_t i = from; i < n; ++i) {
        if (!mInPlay[i]) {
            continue;
        }
        Step(m, i, dt);
        // The screen test reads the position back, as it would read the transform.
        const float y = Affine::Apply(m, {mX[i], mY[i], mZ[i]}).y;
        if (y > high + mMargin[i]) {
            left.push_back({static_cast<std::int32_t>(i), Exit::Above});
            Spend(static_cast<std::int32_t>(i));
        } else if (y < low - mMargin[i]) {
            left.push_back({static_cast<std::int32_t>(i), Exit::Below});
            Spend(static_cast<std::int32_t>(i));
        }
    }
}

// Returns false only when the bullet leaves the screen in this call, and writes exit only then.
// True is also the answer for a slot not in play or a missing space, so it does not prove the
// bullet is flying.
bool BulletPool::AdvanceOne(std::int32_t slot, float dt, float low, float high, Exit& exit) {
    Affine2D m;
    if (!InPlay(slot) || !SpaceMatrix(m)) {
        return true;
    }
    const auto i = static_cast<std::size_t>(slot);
    Step(m, i, dt);
    const float y = Affine::Apply(m, {mX[i], mY[i], mZ[i]}).y;
    if (y > high + mMargin[i] || y < low - mMargin[i]) {
        exit = y > high + mMargin[i] ? Exit::Above : Exit::Below;
        Spend(slot);
        return false;
    }
    return true;
}

// Writes pool positions out to the objects. They are already local to the space, the objects'
// parent, so no conversion is needed.
void BulletPool::SyncTransforms() {
    if (!mSpace) {
        return;
    }
    for (std::size_t i = 0; i < mInPlay.size(); ++i) {
        Component* owner = mOwner[i].Get();
        if (!owner || !Holds(static_cast<std::int32_t>(i))) {
            continue;
        }
        // Adopt made sure that the owner sits on the area's own object, so this is the transform
        // that places the area.
        Transform& t = owner->GetTransform();
        if (mInPlay[i]) {
            t.SetLocalPosition({mX[i], mY[i], mZ[i]});
        } else if (!mParked[i]) {
            // A bullet out of play is moved away once, not in each sync, until Fire or Adopt
            // clears the mark. One adopted but not yet fired is parked too.
            mParked[i] = 1;
            t.SetPosition(parkedAt);
        }
    }
}

}  // namespace Engine

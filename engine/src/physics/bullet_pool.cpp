// A pool of bullets kept as data (engine/physics.h); the trigger world places their areas
// from these arrays (PhysicsWorld::PlacePools).

#include <engine/physics.h>
#include <engine/transform.h>

#include <algorithm>

#include "physics_world.h"

namespace Engine {

BulletPool::BulletPool(GameObject& space)
    : mSpace(&space),
      mWorld(&PhysicsWorld::Get()),
      mDepartures(&mWorld->PooledDepartures()),
      mDeparturesSeen(*mDepartures) {
    mWorld->AddPool(*this);
}

BulletPool::~BulletPool() {
    // Its bullets go back to their transforms, placed where the pool had them; a spent
    // one out of sight.
    Prune();
    SyncTransforms();
    for (std::size_t i = 0; i < mHeld.size(); ++i) {
        if (mHeld[i]) {
            mWorld->UnpoolArea(mAreaSlot[i], mAreaSerial[i]);
        }
    }
    mWorld->RemovePool(*this);
}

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
    if (!mWorld->PoolArea(area, areaSlot, serial)) {
        return -1;
    }
    const Vec3 p = t.GetLocalPosition();
    if (reuse >= 0 && static_cast<std::size_t>(reuse) < mInPlay.size() && !Holds(reuse) &&
        mOwner[static_cast<std::size_t>(reuse)].Get() == &owner) {
        const auto i = static_cast<std::size_t>(reuse);
        mX[i] = p.x;
        mY[i] = p.y;
        mZ[i] = p.z;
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

bool BulletPool::HeldNow(std::size_t i) const { return mWorld->SerialAt(mAreaSlot[i]) == mAreaSerial[i]; }

void BulletPool::Prune() {
    const std::uint64_t departures = mWorld->PooledDepartures();
    if (departures == mDeparturesSeen) {
        return;
    }
    mDeparturesSeen = departures;
    for (std::size_t i = 0; i < mInPlay.size(); ++i) {
        if (mHeld[i] && !HeldNow(i)) {
            mHeld[i] = 0;
            mInPlay[i] = 0;
        }
    }
}

bool BulletPool::SpaceMatrix(Affine2D& m) const {
    const GameObject* space = mSpace.Get();
    if (!space) {
        return false;
    }
    m = space->GetTransform().WorldMatrix();
    return true;
}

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
    mGlideTime[i] = mGlideDuration[i] = 0;
    mInPlay[i] = 1;
    mParked[i] = 0;
    mWorld->SetSpent(mAreaSlot[i], false);
}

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

void BulletPool::Spend(std::int32_t slot) {
    if (!Holds(slot)) {
        return;
    }
    const auto i = static_cast<std::size_t>(slot);
    mInPlay[i] = 0;
    mWorld->SetSpent(mAreaSlot[i], true);
}

Vec3 BulletPool::Position(std::int32_t slot) const {
    Affine2D m;
    if (slot < 0 || static_cast<std::size_t>(slot) >= mInPlay.size() || !SpaceMatrix(m)) {
        return {};
    }
    const auto i = static_cast<std::size_t>(slot);
    return Affine::Apply(m, {mX[i], mY[i], mZ[i]});
}

[[gnu::always_inline]] inline void BulletPool::Step(const Affine2D& m, std::size_t i, float dt) {
    // What a transform would do: read the world position, glide, fly, place it back in
    // the space.
    Vec3 p = Affine::Apply(m, {mX[i], mY[i], mZ[i]});
    if (mGlideTime[i] < mGlideDuration[i]) {
        const float t = std::clamp(mGlideTime[i] + dt, 0.0f, mGlideDuration[i]);
        mGlideTime[i] = t;
        p.x = mGlideX0[i] + mGlideV0[i] * t + 0.5f * mGlideA[i] * t * t;
    }
    const float step = mSpeed[i] * dt;
    p = p + Vec3{mDirX[i], mDirY[i], mDirZ[i]} * step;
    const Vec3 q = Affine::ApplyInverse(m, p);
    mX[i] = q.x;
    mY[i] = q.y;
    mZ[i] = q.z;
}

void BulletPool::Advance(float dt, float low, float high, std::vector<Left>& left) {
    Prune();
    Affine2D m;
    if (!SpaceMatrix(m)) {
        return;
    }
    const std::size_t n = mInPlay.size();
    for (std::size_t i = 0; i < n; ++i) {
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

void BulletPool::SyncTransforms() {
    if (!mSpace) {
        return;
    }
    for (std::size_t i = 0; i < mInPlay.size(); ++i) {
        Component* owner = mOwner[i].Get();
        if (!owner || !Holds(static_cast<std::int32_t>(i))) {
            continue;
        }
        Transform& t = owner->GetTransform();
        if (mInPlay[i]) {
            t.SetLocalPosition({mX[i], mY[i], mZ[i]});
        } else if (!mParked[i]) {
            mParked[i] = 1;
            t.SetPosition(parkedAt);
        }
    }
}

}  // namespace Engine

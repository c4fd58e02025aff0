#pragma once
// Placement of a scene object in its parent's space: position, rotation about the up
// (screen-facing z) axis in degrees, and scale; plus the parent/child tree.

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include <engine/math.h>

namespace Engine {

class GameObject;

// A 2D affine placement, world = M * local with M = T * R * S: [a c; b d] plus the
// translation; depth is carried along unchanged by rotation.
struct Affine2D {
    float a = 1, b = 0, c = 0, d = 1;
    float tx = 0, ty = 0;
    float z = 0;
    float sz = 1;
};

// The placement arithmetic every transform uses, for code that keeps placements as data
// (a pool of bullets) and must land on the same floats as a transform would.
namespace Affine {

inline Affine2D FromTRS(Vec3 t, float degrees, Vec3 s) {
    float r = degrees * kDegToRad;
    // Most objects are not rotated; cos(+-0) is 1 and sin(+-0) is +-0 exactly.
    float cs = r == 0 ? 1.0f : std::cos(r);
    float sn = r == 0 ? r : std::sin(r);
    return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y, t.z, s.z};
}

inline Affine2D Multiply(const Affine2D& m, const Affine2D& o) {
    return {
        m.a * o.a + m.c * o.b,          m.b * o.a + m.d * o.b,          m.a * o.c + m.c * o.d, m.b * o.c + m.d * o.d,
        m.a * o.tx + m.c * o.ty + m.tx, m.b * o.tx + m.d * o.ty + m.ty, m.z + m.sz * o.z,      m.sz * o.sz};
}

inline Vec3 Apply(const Affine2D& m, Vec3 p) {
    return {m.a * p.x + m.c * p.y + m.tx, m.b * p.x + m.d * p.y + m.ty, m.z + m.sz * p.z};
}

inline Vec3 ApplyInverse(const Affine2D& m, Vec3 p) {
    float det = m.a * m.d - m.b * m.c;
    if (det == 0) {
        return {0, 0, 0};
    }
    float x = p.x - m.tx;
    float y = p.y - m.ty;
    float ix = m.d * x - m.c * y;
    float iy = -m.b * x + m.a * y;
    float iz = p.z - m.z;
    // Parents that neither scale nor mirror (most of them, and every pool of bullets)
    // have a determinant and a depth scale of 1: a division by 1 changes nothing, and
    // it is the dearest step of placing a child in world space.
    if (det != 1) {
        ix /= det;
        iy /= det;
    }
    if (m.sz != 1) {
        iz = m.sz != 0 ? iz / m.sz : 0;
    }
    return {ix, iy, iz};
}

}  // namespace Affine

class Transform {
public:
    explicit Transform(GameObject& owner) : mOwner(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& GetGameObject() const { return *mOwner; }

    Vec3 GetLocalPosition() const { return mLocalPosition; }
    void SetLocalPosition(Vec3 position) {
        mLocalPosition = position;
        Invalidate();
    }
    float GetLocalRotation() const { return mLocalRotation; }
    void SetLocalRotation(float degrees) {
        mLocalRotation = degrees;
        Invalidate();
    }
    Vec3 GetLocalScale() const { return mLocalScale; }
    void SetLocalScale(Vec3 scale) {
        mLocalScale = scale;
        Invalidate();
    }

    Vec3 GetPosition() const;
    void SetPosition(Vec3 world);
    float GetRotation() const;
    void SetRotation(float worldDegrees);
    // The product of the scales up the tree (exact without rotated non-uniform parents).
    Vec3 GetLossyScale() const;

    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;

    Transform* GetParent() const { return mParent; }
    // Keeping the world placement recomputes the local values so the object stays where
    // it is on screen; otherwise the local values are kept and it moves with the parent.
    void SetParent(Transform* parent, bool keepWorldPlacement = true);

    int ChildCount() const { return static_cast<int>(mChildren.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& Children() const { return mChildren; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // A descendant by a path of child names, "a/b/c"; nullptr when any step is missing.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& ancestor) const;

    // A number that changes whenever the world placement of this transform may have
    // changed (its own local values, or those of an ancestor, or its parent). Equal
    // stamps mean the world placement is the same as when the stamp was read.
    // The world placement (world = M * local).
    const Affine2D& WorldMatrix() const { return World(); }

    std::uint64_t WorldStamp() const {
        World();
        return mWorldStamp;
    }

private:
    friend class Scene;
    void DetachFromParent();

    // The cached world matrix, computed from the parent's when it is stale. A valid
    // cache implies a valid cache in every ancestor, so invalidation stops at the first
    // stale transform of a subtree.
    const Affine2D& World() const {
        if (!mWorldValid) {
            ComputeWorld();
        }
        return mWorld;
    }
    void ComputeWorld() const;
    void Invalidate() {
        if (mWorldValid) {
            InvalidateSubtree();
        }
    }
    void InvalidateSubtree();

    GameObject* mOwner;
    Transform* mParent = nullptr;
    std::vector<Transform*> mChildren;
    Vec3 mLocalPosition;
    float mLocalRotation = 0;
    Vec3 mLocalScale{1, 1, 1};
    mutable Affine2D mWorld;
    mutable bool mWorldValid = false;
    mutable std::uint64_t mWorldStamp = 0;
};

}  // namespace Engine

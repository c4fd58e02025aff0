#pragma once
// Placement of a scene object in its parent's space: position, rotation about the up
// (screen-facing z) axis in degrees, and scale; plus the parent/child tree.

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

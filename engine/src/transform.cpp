/*
 * Keeps a tree of 2D placements, each stored relative to its parent, with a cached world matrix.
 * Setters write local values and mark the cache stale for the subtree; ComputeWorld rebuilds it
 * from the parent's matrix. Reparenting and sibling order edit the parent's child list, which must
 * stay in step with each child's parent pointer.
 */
#include <algorithm>
#include <cmath>

#include <engine/game_object.h>
#include <engine/scene.h>
#include <engine/transform.h>

namespace Engine {
namespace {

using Affine::Apply;
using Affine::ApplyInverse;
using Affine::FromTRS;
using Affine::Multiply;

// Every change of placement gets a new stamp, process-wide, so a stamp never comes back.
std::uint64_t gNextWorldStamp = 1;

}  // namespace

void Transform::ComputeWorld() const {
    Affine2D local = FromTRS(mLocalPosition, mLocalRotation, mLocalScale);
    mWorld = mParent ? Multiply(mParent->World(), local) : local;
    mWorldValid = true;
}

void Transform::InvalidateSubtree() {
    // Only valid transforms are visited: below a stale one everything is stale already.
    mWorldValid = false;
    mWorldStamp = gNextWorldStamp++;
    // Skipping stale children relies on ComputeWorld going through the parent's World(): a matrix
    // marked valid by another route could be left out of date here.
    for (Transform* child : mChildren) {
        if (child->mWorldValid) {
            child->InvalidateSubtree();
        }
    }
}

Vec3 Transform::GetPosition() const { return mParent ? mParent->TransformPoint(mLocalPosition) : mLocalPosition; }

void Transform::SetPosition(Vec3 world) {
    mLocalPosition = mParent ? mParent->InverseTransformPoint(world) : world;
    Invalidate();
}

// Angles are summed up the parent chain and not wrapped, so 340 under a parent at 30 reads 370.
float Transform::GetRotation() const { return mParent ? mParent->GetRotation() + mLocalRotation : mLocalRotation; }

void Transform::SetRotation(float worldDegrees) {
    mLocalRotation = mParent ? worldDegrees - mParent->GetRotation() : worldDegrees;
    Invalidate();
}

Vec3 Transform::GetLossyScale() const {
    Vec3 scale = mLocalScale;
    for (const Transform* p = mParent; p; p = p->mParent) {
        scale = {scale.x * p->mLocalScale.x, scale.y * p->mLocalScale.y, scale.z * p->mLocalScale.z};
    }
    return scale;
}

Vec3 Transform::TransformPoint(Vec3 local) const { return Apply(World(), local); }

Vec3 Transform::InverseTransformPoint(Vec3 world) const { return ApplyInverse(World(), world); }

void Transform::SetParent(Transform* parent, bool keepWorldPlacement) {
    if (parent == mParent) {
        return;
    }
    // A cycle would make the loops that walk up the parents run forever.
    if (parent && (parent == this || parent->IsChildOf(*this))) {
        throw InvalidOperationError("A transform cannot become a child of itself or of its own descendant");
    }
    // These are read before detaching because they all depend on the old parent.
    bool wasActive = mOwner->ActiveInHierarchy();
    Vec3 worldPosition = GetPosition();
    float worldRotation = GetRotation();
    Vec3 worldScale = GetLossyScale();

    DetachFromParent();
    mParent = parent;
    detail::HierarchyChanged();
    if (parent) {
        parent->mChildren.push_back(this);
    }
    Invalidate();
    // The setters convert through the new parent, so mParent must be set by now. Without this
    // branch the local values stay and the object moves to wherever the new parent puts it.
    if (keepWorldPlacement) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        Vec3 parentScale = parent ? parent->GetLossyScale() : Vec3{1, 1, 1};
        // World scale 6 under parent scale 2 gives local 3. A zero parent scale can't be divided
        // out, so the world value is stored as it is.
        auto divide = [](float v, float by) { return by != 0 ? v / by : v; };
        mLocalScale = {divide(worldScale.x, parentScale.x), divide(worldScale.y, parentScale.y),
                       divide(worldScale.z, parentScale.z)};
        Invalidate();
    }
    bool nowActive = mOwner->ActiveInHierarchy();
    if (wasActive != nowActive) {
        mOwner->GetScene().PropagateActivation(*mOwner, nowActive);
    }
}

void Transform::DetachFromParent() {
    if (mParent) {
        auto& siblings = mParent->mChildren;
        // The erase relies on this transform being in its parent's list, since erasing the end
        // iterator is undefined.
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
        mParent = nullptr;
        Invalidate();
    }
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= ChildCount()) {
        throw ArgumentOutOfRangeError("Child index " + std::to_string(index) + " is out of range [0, " +
                                      std::to_string(ChildCount()) + ")");
    }
    return mChildren[static_cast<std::size_t>(index)];
}

int Transform::GetSiblingIndex() const {
    if (!mParent) {
        return 0;
    }
    const auto& siblings = mParent->mChildren;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!mParent) {
        return;
    }
    auto& siblings = mParent->mChildren;
    // Removing first makes the index a position among the other siblings. In A, B, C, moving A to
    // 5 leaves B, C, clamps to 2 and gives B, C, A.
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    if (mParent) {
        SetSiblingIndex(static_cast<int>(mParent->mChildren.size()));
    }
}

// Follows child names separated by slashes. Empty segments are skipped, so "a//b" equals "a/b",
// and an empty path returns this transform. Only the first child with a matching name is followed,
// with no return to later ones of the same name.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (name.empty()) {
            continue;
        }
        const Transform* next = nullptr;
        for (const Transform* child : current->mChildren) {
            if (child->mOwner->GetName() == name) {
                next = child;
                break;
            }
        }
        if (!next) {
            return nullptr;
        }
        current = next;
    }
    return const_cast<Transform*>(current);
}

// A transform does not count as its own child, which is why SetParent tests that case separately.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* p = mParent; p; p = p->mParent) {
        if (p == &ancestor) {
            return true;
        }
    }
    return false;
}

}  // namespace Engine

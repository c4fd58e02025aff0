#include <engine/game_object.h>
#include <engine/scene.h>
#include <engine/transform.h>

#include <algorithm>
#include <cmath>

namespace Engine {
namespace {

// 2D affine placement: world = M * local, with M = T * R * S.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1;  // [a c; b d]
    float tx = 0, ty = 0;
    float z = 0;  // depth carried along unchanged by rotation
    float sz = 1;

    static Affine FromTRS(Vec3 t, float degrees, Vec3 s) {
        float r = degrees * kDegToRad;
        float cs = std::cos(r);
        float sn = std::sin(r);
        return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y, t.z, s.z};
    }
    Affine operator*(const Affine& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
                a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty, z + sz * o.z, sz * o.sz};
    }
    Vec3 Apply(Vec3 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty, z + sz * p.z}; }
    Vec3 ApplyInverse(Vec3 p) const {
        float det = a * d - b * c;
        if (det == 0) {
            return {0, 0, 0};
        }
        float x = p.x - tx;
        float y = p.y - ty;
        return {(d * x - c * y) / det, (-b * x + a * y) / det, sz != 0 ? (p.z - z) / sz : 0};
    }
};

Affine WorldMatrix(const Transform& t) {
    Affine local = Affine::FromTRS(t.GetLocalPosition(), t.GetLocalRotation(), t.GetLocalScale());
    return t.GetParent() ? WorldMatrix(*t.GetParent()) * local : local;
}

}  // namespace

Vec3 Transform::GetPosition() const { return mParent ? mParent->TransformPoint(mLocalPosition) : mLocalPosition; }

void Transform::SetPosition(Vec3 world) {
    mLocalPosition = mParent ? mParent->InverseTransformPoint(world) : world;
}

float Transform::GetRotation() const {
    return mParent ? mParent->GetRotation() + mLocalRotation : mLocalRotation;
}

void Transform::SetRotation(float worldDegrees) {
    mLocalRotation = mParent ? worldDegrees - mParent->GetRotation() : worldDegrees;
}

Vec3 Transform::GetLossyScale() const {
    Vec3 scale = mLocalScale;
    for (const Transform* p = mParent; p; p = p->mParent) {
        scale = {scale.x * p->mLocalScale.x, scale.y * p->mLocalScale.y, scale.z * p->mLocalScale.z};
    }
    return scale;
}

Vec3 Transform::TransformPoint(Vec3 local) const { return WorldMatrix(*this).Apply(local); }

Vec3 Transform::InverseTransformPoint(Vec3 world) const { return WorldMatrix(*this).ApplyInverse(world); }

void Transform::SetParent(Transform* parent, bool keepWorldPlacement) {
    if (parent == mParent) {
        return;
    }
    if (parent && (parent == this || parent->IsChildOf(*this))) {
        throw InvalidOperationError("A transform cannot become a child of itself or of its own descendant");
    }
    bool wasActive = mOwner->ActiveInHierarchy();
    Vec3 worldPosition = GetPosition();
    float worldRotation = GetRotation();
    Vec3 worldScale = GetLossyScale();

    DetachFromParent();
    mParent = parent;
    if (parent) {
        parent->mChildren.push_back(this);
    }
    if (keepWorldPlacement) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        Vec3 parentScale = parent ? parent->GetLossyScale() : Vec3{1, 1, 1};
        auto divide = [](float v, float by) { return by != 0 ? v / by : v; };
        mLocalScale = {divide(worldScale.x, parentScale.x), divide(worldScale.y, parentScale.y),
                       divide(worldScale.z, parentScale.z)};
    }
    bool nowActive = mOwner->ActiveInHierarchy();
    if (wasActive != nowActive) {
        Scene::Get().PropagateActivation(*mOwner, nowActive);
    }
}

void Transform::DetachFromParent() {
    if (mParent) {
        auto& siblings = mParent->mChildren;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
        mParent = nullptr;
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
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    if (mParent) {
        SetSiblingIndex(static_cast<int>(mParent->mChildren.size()));
    }
}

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

bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* p = mParent; p; p = p->mParent) {
        if (p == &ancestor) {
            return true;
        }
    }
    return false;
}

}  // namespace Engine

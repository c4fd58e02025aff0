/*
 * Works out whether an object is active from its own state and that of its ancestors, and tells
 * the scene when this changes or a component is attached.
 */
#include <engine/game_object.h>
#include <engine/scene.h>

namespace Engine {

GameObject::GameObject(std::string name, World& world) : mWorld(&world), mName(std::move(name)), mTransform(*this) {}

Scene& GameObject::GetScene() const { return mWorld->GetScene(); }

GameObject::~GameObject() = default;

bool GameObject::ActiveInHierarchy() const {
    for (const Transform* t = &mTransform; t; t = t->GetParent()) {
        const GameObject& object = t->GetGameObject();
        if (!object.mActiveSelf || object.mBuilding || object.mDestroying) {
            return false;
        }
    }
    return IsAlive();
}

void GameObject::SetActive(bool active) {
    if (mActiveSelf == active) {
        return;
    }
    // Switching on a child of an inactive parent changes its flag but not this result, so nothing
    // is propagated.
    bool was = ActiveInHierarchy();
    mActiveSelf = active;
    bool now = ActiveInHierarchy();
    if (was != now) {
        GetScene().PropagateActivation(*this, now);
    }
}

Component& GameObject::AttachComponent(std::unique_ptr<Component> component) {
    if (!component) {
        throw ArgumentNullError("AttachComponent needs a component");
    }
    // Taken before the move below empties the pointer. Owner and contact hooks are set before the
    // scene hears of the component.
    Component& ref = *component;
    ref.mGameObject = this;
    mContactHooks |= ref.mContactHooks;
    mComponents.push_back(std::move(component));
    detail::HierarchyChanged();
    GetScene().OnComponentAttached(ref);
    return ref;
}

}  // namespace Engine

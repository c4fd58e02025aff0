#pragma once
// Scene objects: a name, an active flag, a layer and tag, a transform and components.
// Objects are created and destroyed through the Scene; code keeps Ref<GameObject>.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <engine/component.h>
#include <engine/object.h>
#include <engine/transform.h>

namespace Engine {

class Scene;
class World;

class GameObject final : public Object {
public:
    ~GameObject() override;

    const std::string& GetName() const { return mName; }
    void SetName(std::string name) { mName = std::move(name); }
    int GetLayer() const { return mLayer; }
    void SetLayer(int layer) { mLayer = layer; }
    const std::string& GetTag() const { return mTag; }
    void SetTag(std::string tag) { mTag = std::move(tag); }

    bool ActiveSelf() const { return mActiveSelf; }
    // Active itself and all its parents, and not being built or destroyed.
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    // Roots marked this way are kept when the scene changes.
    bool SurvivesSceneChange() const { return mSurvivesSceneChange; }

    Transform& GetTransform() { return mTransform; }
    const Transform& GetTransform() const { return mTransform; }

    // The world the object lives in, and its scene.
    World& GetWorld() const { return *mWorld; }
    Scene& GetScene() const;

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        ref.mContactHooks = ContactHooksOf<T>();
        AttachComponent(std::move(component));
        return ref;
    }
    Component& AttachComponent(std::unique_ptr<Component> component);

    template <class T>
    T* GetComponent() const {
        for (const auto& component : mComponents) {
            if (auto* found = dynamic_cast<T*>(component.get()); found && found->Object::IsAlive()) {
                return found;
            }
        }
        return nullptr;
    }
    template <class T>
    T& GetOrAddComponent() {
        T* found = GetComponent<T>();
        return found ? *found : AddComponent<T>();
    }
    // This object first, then its descendants depth first.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) {
            return nullptr;
        }
        if (T* found = GetComponent<T>()) {
            return found;
        }
        for (Transform* child : mTransform.Children()) {
            if (T* found = child->GetGameObject().GetComponentInChildren<T>(includeInactive)) {
                return found;
            }
        }
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) {
            return;
        }
        for (const auto& component : mComponents) {
            if (auto* found = dynamic_cast<T*>(component.get()); found && found->Object::IsAlive()) {
                out.push_back(found);
            }
        }
        for (Transform* child : mTransform.Children()) {
            child->GetGameObject().GetComponentsInChildren<T>(out, includeInactive);
        }
    }
    // This object first, then its parents.
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &mTransform; t; t = t->GetParent()) {
            if (T* found = t->GetGameObject().GetComponent<T>()) {
                return found;
            }
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return mComponents; }
    // The contact hooks of every component attached so far (ContactHook bits); a hook no
    // component overrides has nothing to hear on this object.
    std::uint8_t ContactHooks() const { return mContactHooks; }

private:
    friend class Scene;
    friend class Transform;
    GameObject(std::string name, World& world);

    World* mWorld;
    std::string mName;
    std::string mTag;
    int mLayer = 0;
    bool mActiveSelf = true;
    bool mSurvivesSceneChange = false;
    bool mBuilding = false;
    bool mDestroying = false;
    std::uint8_t mContactHooks = kNoContactHooks;
    Transform mTransform;
    std::vector<std::unique_ptr<Component>> mComponents;
    std::size_t mSceneSlot = 0;  // where the scene's list of live objects holds this one
};

}  // namespace Engine

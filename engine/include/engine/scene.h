#pragma once
// The scene: it owns every scene object, runs the component hooks and routines, and
// destroys objects at once or at the end of the frame. Main thread only.
//
// Destroying at once runs OnDeactivated/OnDestroyed down the tree, then every handle to
// the objects reads as empty and they leave the hierarchy; their memory is released at
// the end of the frame, so a component may destroy its own object from its own hook.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <engine/component.h>
#include <engine/game_object.h>
#include <engine/object.h>
#include <engine/world.h>

namespace Engine {

class Template;

// A world's scene (engine/world.h): reach it through an object (GameObject::GetScene) or
// the world that owns it.
class Scene {
public:
    World& GetWorld() const { return mWorld; }

    GameObject& CreateGameObject(std::string name, Transform* parent = nullptr);
    void Destroy(GameObject* object);
    void Destroy(Component* component);
    void DestroyAtFrameEnd(GameObject* object);
    // Runs `release` at the end of this frame, after the frame's destruction: for what
    // must outlive a call that is still running (a closure that released its owner).
    void ReleaseAtFrameEnd(std::function<void()> release);
    void SurviveSceneChange(GameObject& object);
    // Destroys every root object that is not marked to survive a scene change.
    void ChangeScene();
    // Destroys everything, survivors included, and frees it; for tests and shutdown.
    void Reset();

    // Scenes. The active scene has a name ("" until one is loaded). Loading a scene
    // changes the scene (survivors stay), instantiates the scene's contents as a root
    // object, names the scene and tells the scene-loaded listeners.
    const std::string& ActiveSceneName() const { return mActiveSceneName; }
    void LoadScene(const std::string& name, const std::shared_ptr<const Template>& contents);
    // The same at the start of the next frame (RunPendingSceneLoad); a second request
    // before then replaces the first.
    void LoadSceneNextFrame(const std::string& name, std::shared_ptr<const Template> contents);
    bool HasPendingSceneLoad() const { return mPendingScene.has_value(); }
    void RunPendingSceneLoad();
    using SceneLoadedListener = std::function<void(const std::string& name)>;
    // A token for RemoveSceneLoadedListener; a listener may remove itself when called.
    int AddSceneLoadedListener(SceneLoadedListener listener);
    void RemoveSceneLoadedListener(int token);

    // A root object by name, or a path "root/child/grandchild"; nullptr when missing.
    GameObject* Find(std::string_view path) const;
    std::vector<GameObject*> Roots() const;
    std::size_t ObjectCount() const { return mObjects.size(); }

    // Frame phases, run by the Runtime in this order.
    void RunStarts();
    void RunFrameHooks(FrameHook hook);
    void RunRoutines();
    void EndOfFrame();
    // Recomputes which components with kVisibilityHook are seen by the main camera and
    // tells those whose state changed.
    void UpdateVisibility();

    // Application events, to every enabled component of an active object.
    void BroadcastApplicationFocus(bool focused);
    void BroadcastApplicationPause(bool paused);
    void BroadcastApplicationQuit();

    // Routines (used by Component).
    RoutineId StartRoutine(Component& owner, Routine routine);
    void StopRoutine(RoutineId id);
    void StopRoutines(const Component& owner);
    std::size_t RoutineCount() const { return mRoutines.size(); }

    // Object building: templates build a tree with hooks held back, then release it.
    void BeginBuild(GameObject& root);
    void EndBuild(GameObject& root);

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    friend struct World::Parts;
    explicit Scene(World& world) : mWorld(world) {}

    struct RoutineEntry {
        RoutineId id;
        Ref<Component> owner;
        Routine::Handle handle;
    };

    void OnComponentAttached(Component& component);
    void OnFrameHooksChanged(Component& component);
    void PropagateActivation(GameObject& object, bool active);
    void ActivateComponent(Component& component);
    void DeactivateComponent(Component& component);
    void SetComponentEnabled(Component& component, bool enabled);
    template <class Call>
    void Broadcast(const char* hook, Call&& call);
    void DestroyTree(GameObject& object);
    void RetireTree(GameObject& object, std::vector<std::unique_ptr<Object>>& graveyard);
    // Resumes a routine; false once it has ended (returned or failed).
    bool Resume(RoutineEntry& entry);
    bool IsDue(const Routine::promise_type& promise) const;
    void Guard(const char* hook, Component& component, void (Component::*call)());

    World& mWorld;
    std::vector<std::unique_ptr<GameObject>> mObjects;  // every live object
    std::vector<std::unique_ptr<Object>> mGraveyard;    // destroyed, freed at frame end
    std::vector<Ref<GameObject>> mDestroyQueue;
    std::vector<std::function<void()>> mFrameEndReleases;
    std::vector<Ref<Component>> mHookLists[5];
    std::vector<Ref<Component>> mStartQueue;
    std::vector<RoutineEntry> mRoutines;
    RoutineId mNextRoutineId = 1;

    struct PendingScene {
        std::string name;
        std::shared_ptr<const Template> contents;
    };
    std::string mActiveSceneName;
    std::optional<PendingScene> mPendingScene;
    std::vector<std::pair<int, SceneLoadedListener>> mSceneLoadedListeners;
    int mNextListenerToken = 1;
};

// A new object in the parent's scene, or at the root of the current world's scene.
GameObject& CreateGameObject(std::string name, Transform* parent = nullptr);
// Destroying through the object's own scene; nothing for nullptr.
void Destroy(GameObject* object);
void Destroy(Component* component);
void DestroyAtFrameEnd(GameObject* object);
// Keeps a root object when its scene changes (Scene::SurviveSceneChange).
void SurviveSceneChange(GameObject& object);
// A root object by name or path in the current world's scene (Scene::Find).
GameObject* FindGameObject(std::string_view path);

}  // namespace Engine

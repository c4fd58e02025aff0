/*
 * Owns a world's game objects and takes their components through creation, activation, frame
 * hooks, routines and destruction. Attaching a component enters it in its hook lists and the start
 * queue, and RunStarts then lets it into the passes of RunFrameHooks. Destroying runs the hooks at
 * once but only moves the objects to mGraveyard, which EndOfFrame empties after the queued
 * destructions and releases. Hooks may create, destroy or switch objects in the middle of a pass,
 * so the passes work on handles or indices and check again before each call.
 */
#include <algorithm>
#include <iterator>
#include <string>

#include <engine/display.h>
#include <engine/errors.h>
#include <engine/graphic.h>
#include <engine/platform_log.h>
#include <engine/render.h>
#include <engine/scene.h>
#include <engine/templates.h>
#include <engine/time.h>

#include "world_parts.h"

// The scene's objects' hooks and routines run with the scene's world current (a Scope in
// each pass), so what they make or ask for without naming a world is their own world's.

namespace Engine {
namespace {

// Maps a single hook bit to its list in mHookLists. A mask of several bits matches no case and
// gives -1, so callers that index with the result must pass one bit.
int HookIndex(FrameHook hook) {
    switch (hook) {
        case kFrameHook: return 0;
        case kFixedStepHook: return 1;
        case kLateFrameHook: return 2;
        case kGuiHook: return 3;
        case kVisibilityHook: return 4;
        default: return -1;
    }
}

}  // namespace

// A child joins its parent's scene, which need not be the current one; only an object without a
// parent goes to the current scene.
GameObject& CreateGameObject(std::string name, Transform* parent) {
    Scene& scene = parent ? parent->GetGameObject().GetScene() : CurrentScene();
    return scene.CreateGameObject(std::move(name), parent);
}

void Destroy(GameObject* object) {
    if (object) {
        object->GetScene().Destroy(object);
    }
}

void Destroy(Component* component) {
    if (component) {
        component->GetGameObject().GetScene().Destroy(component);
    }
}

void DestroyAtFrameEnd(GameObject* object) {
    if (object) {
        object->GetScene().DestroyAtFrameEnd(object);
    }
}

void SurviveSceneChange(GameObject& object) { object.GetScene().SurviveSceneChange(object); }

GameObject* FindGameObject(std::string_view path) { return CurrentScene().Find(path); }

GameObject& Scene::CreateGameObject(std::string name, Transform* parent) {
    mObjects.push_back(std::unique_ptr<GameObject>(new GameObject(std::move(name), mWorld)));
    GameObject& object = *mObjects.back();
    // The slot must stay equal to the object's index in mObjects, because RetireTree uses it to
    // remove the object without a search.
    object.mSceneSlot = mObjects.size() - 1;
    if (parent) {
        object.mTransform.SetParent(parent, false);
    }
    return object;
}

// Runs one hook and logs whatever it throws, so a failing component does not stop the pass for
// those after it.
void Scene::Guard(const char* hook, Component& component, void (Component::*call)()) {
    try {
        (component.*call)();
    } catch (const std::exception& e) {
        PlatformLog::Write(LogCategory::Exception, std::string(hook) + " of '" + component.GetGameObject().GetName() +
                                                       "' failed: " + DescribeException(e));
    } catch (...) {
        PlatformLog::Write(LogCategory::Exception,
                           std::string(hook) + " of '" + component.GetGameObject().GetName() + "' failed");
    }
}

// The component is listed and queued before it is activated, so its OnCreated already finds it
// registered. On an inactive object OnCreated waits until the object is activated.
void Scene::OnComponentAttached(Component& component) {
    OnFrameHooksChanged(component);
    mStartQueue.emplace_back(&component);
    if (component.GetGameObject().ActiveInHierarchy()) {
        ActivateComponent(component);
    }
}

void Scene::OnFrameHooksChanged(Component& component) {
    for (FrameHook hook : {kFrameHook, kFixedStepHook, kLateFrameHook, kGuiHook, kVisibilityHook}) {
        if (!(component.mFrameHooks & hook)) {
            continue;  // a cleared hook is dropped from its list at its next pass
        }
        auto& list = mHookLists[HookIndex(hook)];
        // A second entry in the list would run the hook twice in each pass.
        if (std::find(list.begin(), list.end(), Ref<Component>(&component)) == list.end()) {
            list.emplace_back(&component);
        }
    }
}

// OnCreated runs once in a component's life, even when the component is disabled; OnActivated runs
// on each activation while it is enabled. The flag is set before the call, so a hook that switches
// the object off and on again does not run OnCreated twice.
void Scene::ActivateComponent(Component& component) {
    if (!component.mCreatedCalled) {
        component.mCreatedCalled = true;
        Guard("OnCreated", component, &Component::OnCreated);
    }
    // Checked after OnCreated, which may itself have disabled the component or deactivated its
    // object.
    if (component.IsActive() && component.mEnabled) {
        Guard("OnActivated", component, &Component::OnActivated);
    }
}

void Scene::DeactivateComponent(Component& component) {
    if (component.mCreatedCalled && component.mEnabled) {
        Guard("OnDeactivated", component, &Component::OnDeactivated);
    }
}

void Scene::SetComponentEnabled(Component& component, bool enabled) {
    // Called for a component of an active object whose flag changes.
    if (enabled) {
        component.mEnabled = true;
        ActivateComponent(component);
    } else {
        // DeactivateComponent skips disabled components, so the flag may only be cleared after it;
        // otherwise OnDeactivated would not run. Enabling goes the other way round for the same
        // reason.
        DeactivateComponent(component);
        component.mEnabled = false;
        if (component.mVisible) {
            // Clearing the flag directly means no OnBecameInvisible follows, since
            // UpdateVisibility then sees no change. A component whose object is deactivated keeps
            // its flag and does get that call.
            component.mVisible = false;  // seen again only once enabled
        }
    }
}

// Collects the receivers first and calls them second, so components added by a handler do not get
// this broadcast, and those destroyed or disabled by an earlier handler are left out.
template <class Call>
void Scene::Broadcast(const char* hook, Call&& call) {
    World::Scope scope(mWorld);
    // Handlers may create or destroy objects: take handles first, re-check each.
    std::vector<Ref<Component>> receivers;
    for (const auto& object : mObjects) {
        if (!object->ActiveInHierarchy()) {
            continue;
        }
        for (const auto& component : object->mComponents) {
            if (component->IsAlive() && component->mEnabled && component->mCreatedCalled) {
                receivers.emplace_back(component.get());
            }
        }
    }
    for (const Ref<Component>& ref : receivers) {
        Component* component = ref.Get();
        if (!component || !component->IsActiveAndEnabled()) {
            continue;
        }
        try {
            call(*component);
        } catch (const std::exception& e) {
            PlatformLog::Write(LogCategory::Exception, std::string(hook) + " of '" +
                                                           component->GetGameObject().GetName() +
                                                           "' failed: " + DescribeException(e));
        } catch (...) {
            PlatformLog::Write(LogCategory::Exception,
                               std::string(hook) + " of '" + component->GetGameObject().GetName() + "' failed");
        }
    }
}

void Scene::BroadcastApplicationFocus(bool focused) {
    Broadcast("OnApplicationFocus", [focused](Component& c) { c.OnApplicationFocus(focused); });
}

void Scene::BroadcastApplicationPause(bool paused) {
    Broadcast("OnApplicationPause", [paused](Component& c) { c.OnApplicationPause(paused); });
}

void Scene::BroadcastApplicationQuit() {
    Broadcast("OnApplicationQuit", [](Component& c) { c.OnApplicationQuit(); });
}

// Activates or deactivates the object's own components, then goes down into its children. A child
// that is switched off itself is skipped with everything below it, because its state does not
// change with its parent's.
void Scene::PropagateActivation(GameObject& object, bool active) {
    // Hooks may add components or children; walk by index and re-check the sizes.
    for (std::size_t i = 0; i < object.mComponents.size(); ++i) {
        Component& component = *object.mComponents[i];
        if (!component.IsAlive()) {
            continue;
        }
        if (active) {
            ActivateComponent(component);
        } else {
            DeactivateComponent(component);
        }
        if (active != object.ActiveInHierarchy()) {
            return;  // a hook switched the object back; its own SetActive handled the rest
        }
    }
    for (std::size_t i = 0; i < object.mTransform.mChildren.size(); ++i) {
        GameObject& child = object.mTransform.mChildren[i]->GetGameObject();
        if (child.mActiveSelf && !child.mDestroying) {
            PropagateActivation(child, active);
        }
    }
}

void Scene::Destroy(GameObject* object) {
    // The mDestroying test ends a nested call, as when an OnDestroyed hook destroys its own object
    // again.
    if (!object || !object->IsAlive() || object->mDestroying) {
        return;
    }
    DestroyTree(*object);
}

// Works in three steps: the hooks of the whole tree run, the root leaves its parent, and the tree
// is retired. Retiring earlier would break the handles that the hooks of other objects in the tree
// may still use.
void Scene::DestroyTree(GameObject& object) {
    bool wasActive = object.ActiveInHierarchy();
    object.mDestroying = true;
    // Hooks run while every handle still works, children after their parent.
    std::vector<GameObject*> tree;
    std::vector<GameObject*> pending{&object};
    // A stack gives each parent before its children, with the last child first. A root with
    // children A and B is visited as root, B and all below B, then A.
    while (!pending.empty()) {
        GameObject* current = pending.back();
        pending.pop_back();
        tree.push_back(current);
        for (Transform* child : current->mTransform.mChildren) {
            pending.push_back(&child->GetGameObject());
        }
    }
    // A hook may destroy other parts of the tree, so the raw pointers are turned into handles
    // before the first hook runs.
    std::vector<Ref<GameObject>> handles(tree.begin(), tree.end());
    for (auto& handle : handles) {
        GameObject* current = handle.Get();
        if (!current) {
            continue;
        }
        bool currentActive = wasActive && (current == &object || current->mActiveSelf);
        for (std::size_t i = 0; i < current->mComponents.size(); ++i) {
            Component& component = *current->mComponents[i];
            if (!component.IsAlive()) {
                continue;
            }
            if (currentActive) {
                DeactivateComponent(component);
            }
            // Stopping the routines first destroys their locals while the component is still
            // whole, before OnDestroyed takes it apart.
            StopRoutines(component);
            if (component.mCreatedCalled) {
                Guard("OnDestroyed", component, &Component::OnDestroyed);
            }
        }
    }
    object.mTransform.DetachFromParent();
    RetireTree(object, mGraveyard);
}

// Ends the life of the tree's objects but not their memory: ownership moves to the graveyard, so a
// raw pointer used earlier in the frame still points at an object, now marked as retired.
void Scene::RetireTree(GameObject& object, std::vector<std::unique_ptr<Object>>& graveyard) {
    // Children first, so that a parent's transform outlives its children's links to it.
    while (!object.mTransform.mChildren.empty()) {
        Transform* child = object.mTransform.mChildren.back();
        // The link is removed before the recursion, which makes the loop end and leaves no retired
        // child in the list.
        object.mTransform.mChildren.pop_back();
        child->mParent = nullptr;
        child->Invalidate();
        RetireTree(child->GetGameObject(), graveyard);
    }
    for (auto& component : object.mComponents) {
        component->Retire();
    }
    object.Retire();
    // Each object knows its slot, so leaving the list is a swap with the last one.
    const std::size_t slot = object.mSceneSlot;
    if (slot < mObjects.size() && mObjects[slot].get() == &object) {
        graveyard.push_back(std::move(mObjects[slot]));
        // With A, B, C, D in the list, retiring B moves D to slot 1 and gives A, D, C. The order
        // of mObjects therefore changes with destruction. The last object needs no move and is
        // simply popped.
        if (slot + 1 != mObjects.size()) {
            mObjects[slot] = std::move(mObjects.back());
            mObjects[slot]->mSceneSlot = slot;
        }
        mObjects.pop_back();
    }
}

void Scene::Destroy(Component* component) {
    if (!component || !component->IsAlive()) {
        return;
    }
    GameObject& owner = component->GetGameObject();
    // OnDeactivated comes only for a component of an active object, and OnDestroyed only for one
    // that had its OnCreated, so each ending call matches a beginning one.
    if (component->IsActive()) {
        DeactivateComponent(*component);
    }
    StopRoutines(*component);
    if (component->mCreatedCalled) {
        Guard("OnDestroyed", *component, &Component::OnDestroyed);
    }
    component->Retire();
    auto& list = owner.mComponents;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == component; });
    if (it != list.end()) {
        // The component may be the one whose hook is running now, so it is parked in the graveyard
        // instead of being freed here.
        mGraveyard.push_back(std::move(*it));
        list.erase(it);
    }
}

void Scene::DestroyAtFrameEnd(GameObject* object) {
    if (object && object->IsAlive()) {
        // Queuing an object twice does no harm, because the second Destroy finds nothing alive and
        // returns.
        mDestroyQueue.emplace_back(object);
    }
}

void Scene::SurviveSceneChange(GameObject& object) {
    // Only roots survive on their own; a child goes with its root.
    if (object.mTransform.GetParent()) {
        // Calling this on a child therefore takes it away from its parent for good, not just
        // during the change.
        object.mTransform.SetParent(nullptr, true);
    }
    object.mSurvivesSceneChange = true;
}

void Scene::ChangeScene() {
    // Roots() is a copy, so the loop can go on while Destroy reorders mObjects. A root that a hook
    // has already destroyed is still in the graveyard and is skipped by Destroy.
    for (GameObject* root : Roots()) {
        if (!root->mSurvivesSceneChange) {
            Destroy(root);
        }
    }
}

// The old roots go first, then the contents are made, and only then does the name change. Hooks
// that run during the destruction or the building still see the previous scene's name.
void Scene::LoadScene(const std::string& name, const std::shared_ptr<const Template>& contents) {
    ChangeScene();
    if (contents) {
        contents->Instantiate();
    }
    mActiveSceneName = name;
    // Listeners may add or remove listeners, so a copy is walked. The token is looked up again
    // before each call, so one removed by an earlier listener is not called.
    std::vector<std::pair<int, SceneLoadedListener>> listeners = mSceneLoadedListeners;
    for (auto& [token, listener] : listeners) {
        bool stillListed = std::any_of(mSceneLoadedListeners.begin(), mSceneLoadedListeners.end(),
                                       [token = token](const auto& item) { return item.first == token; });
        if (stillListed && listener) {
            listener(name);
        }
    }
}

void Scene::LoadSceneNextFrame(const std::string& name, std::shared_ptr<const Template> contents) {
    // Only one load can be pending; a later request replaces an earlier one.
    mPendingScene = PendingScene{name, std::move(contents)};
}

void Scene::RunPendingSceneLoad() {
    World::Scope scope(mWorld);
    if (!mPendingScene) {
        return;
    }
    PendingScene pending = std::move(*mPendingScene);
    // Cleared before the load, so a scene change asked for by a hook or listener during it stays
    // queued for the next frame.
    mPendingScene.reset();
    LoadScene(pending.name, pending.contents);
}

int Scene::AddSceneLoadedListener(SceneLoadedListener listener) {
    int token = mNextListenerToken++;
    mSceneLoadedListeners.emplace_back(token, std::move(listener));
    return token;
}

void Scene::RemoveSceneLoadedListener(int token) {
    std::erase_if(mSceneLoadedListeners, [token](const auto& item) { return item.first == token; });
}

// Empties the scene for good. The pending load and the listeners go first, so nothing new is
// loaded or announced, and the routines end before the objects that own them. Unlike ChangeScene,
// this also destroys roots marked to survive.
void Scene::Reset() {
    World::Scope scope(mWorld);
    mActiveSceneName.clear();
    mPendingScene.reset();
    mSceneLoadedListeners.clear();
    for (auto& entry : mRoutines) {
        if (entry.handle) {
            entry.handle.destroy();
        }
    }
    mRoutines.clear();
    for (GameObject* root : Roots()) {
        Destroy(root);
    }
    mDestroyQueue.clear();
    {
        std::vector<std::function<void()>> releases;
        releases.swap(mFrameEndReleases);
        for (auto& release : releases) {
            release();
        }
    }
    mStartQueue.clear();
    for (auto& list : mHookLists) {
        list.clear();
    }
    // Comes last, so the releases above ran while the memory of the destroyed objects was still
    // there.
    mGraveyard.clear();
}

// For "Hud/Score" this takes the first root named Hud and looks for Score below it. If that root
// has no such child the result is nullptr, even when a second root of the same name has one.
GameObject* Scene::Find(std::string_view path) const {
    std::size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    for (const auto& object : mObjects) {
        if (!object->mTransform.GetParent() && object->mName == rootName && !object->mDestroying) {
            if (slash == std::string_view::npos) {
                return object.get();
            }
            Transform* found = object->mTransform.Find(path.substr(slash + 1));
            return found ? &found->GetGameObject() : nullptr;
        }
    }
    return nullptr;
}

std::vector<GameObject*> Scene::Roots() const {
    std::vector<GameObject*> roots;
    for (const auto& object : mObjects) {
        if (!object->mTransform.GetParent()) {
            roots.push_back(object.get());
        }
    }
    return roots;
}

// Starts what is ready and moves the rest to the front of the queue in their old order. With A, B,
// C queued, B inactive and A's OnStarted adding D, B moves to slot 0, slots 1 and 2 are erased,
// and B, D remain.
void Scene::RunStarts() {
    World::Scope scope(mWorld);
    // Components created by an OnStarted start in the next frame.
    std::size_t count = mStartQueue.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Copied instead of referenced, because a hook that adds a component can reallocate the
        // queue.
        Ref<Component> handle = mStartQueue[i];
        Component* component = handle.Get();
        if (!component) {
            continue;
        }
        if (!component->IsActive() || !component->mCreatedCalled || !component->mEnabled) {
            mStartQueue[kept++] = handle;  // starts once its object is active and it is enabled
            continue;
        }
        // From here on RunFrameHooks calls the component. The flag is cleared before OnStarted, so
        // a start that throws is not repeated.
        component->mStartPending = false;
        Guard("OnStarted", *component, &Component::OnStarted);
    }
    mStartQueue.erase(mStartQueue.begin() + static_cast<std::ptrdiff_t>(kept),
                      mStartQueue.begin() + static_cast<std::ptrdiff_t>(count));
}

void Scene::RunFrameHooks(FrameHook hook) {
    static constexpr void (Component::*kCalls[4])() = {&Component::OnFrame, &Component::OnFixedStep,
                                                       &Component::OnLateFrame, &Component::OnGui};
    static constexpr const char* kNames[4] = {"OnFrame", "OnFixedStep", "OnLateFrame", "OnGui"};
    // Visibility has a list but no call of its own (UpdateVisibility walks it), and a mask of
    // several hooks or of none names no list at all.
    int index = HookIndex(hook);
    if (index < 0 || index >= static_cast<int>(std::size(kCalls))) {
        throw ArgumentError("RunFrameHooks runs one of OnFrame, OnFixedStep, OnLateFrame and OnGui, not hook mask " +
                            std::to_string(static_cast<std::uint32_t>(hook)));
    }
    World::Scope scope(mWorld);
    auto& list = mHookLists[index];
    bool stale = false;
    // The size is read on each turn because a hook may append to the list. A component that has
    // already started and adds this hook during the pass is still called in it.
    for (std::size_t i = 0; i < list.size(); ++i) {
        Component* component = list[i].Get();
        if (!component || !(component->mFrameHooks & hook)) {
            stale = true;
            continue;
        }
        if (component->IsActive() && component->mEnabled && !component->mStartPending) {
            Guard(kNames[index], *component, kCalls[index]);
        }
    }
    // Entries are removed only after the loop; erasing inside it would shift the later ones and
    // skip a component.
    if (stale) {
        std::erase_if(list, [hook](const Ref<Component>& ref) {
            Component* component = ref.Get();
            return !component || !(component->mFrameHooks & hook);
        });
    }
}

// Runs the routine at once, up to its first wait, before returning. One that finishes in that
// first run is not stored, so its id matches no entry and StopRoutine does nothing with it.
RoutineId Scene::StartRoutine(Component& owner, Routine routine) {
    if (!routine.Valid()) {
        throw ArgumentNullError("StartRoutine needs a routine");
    }
    if (!owner.IsActive()) {
        throw InvalidOperationError("A routine cannot start on the inactive object '" +
                                    owner.GetGameObject().GetName() + "'");
    }
    // Release hands the coroutine over to the scene, which from now on has to destroy it.
    RoutineEntry entry{mNextRoutineId++, Ref<Component>(&owner), routine.Release()};
    RoutineId id = entry.id;
    if (Resume(entry)) {
        mRoutines.push_back(entry);
    }
    return id;
}

// Returns false when the routine has ended. Its coroutine is destroyed by then, so the caller must
// drop every copy of the handle it still holds.
bool Scene::Resume(RoutineEntry& entry) {
    // Reset so that a suspension which names no wait counts as due in the next pass, instead of
    // reusing the old condition.
    entry.handle.promise().wait = Routine::promise_type::Wait::None;
    entry.handle.resume();
    if (entry.handle.done()) {
        if (std::exception_ptr error = entry.handle.promise().error) {
            PlatformLog::Write(LogCategory::Exception, "A routine failed: " + DescribeException(error));
        }
        entry.handle.destroy();
        return false;
    }
    return true;
}

bool Scene::IsDue(const Routine::promise_type& promise) const {
    using Wait = Routine::promise_type::Wait;
    const Time::Clock& clock = mWorld.GetParts().clock;
    switch (promise.wait) {
        case Wait::GameTime: return clock.game >= promise.resumeAt;
        case Wait::RealTime: return clock.real >= promise.resumeAt;
        // A strict comparison: a routine that waits in frame 10 is due from frame 11, not again in
        // the same frame.
        case Wait::Frame: return clock.frames > promise.frame;
        case Wait::None: return true;
    }
    return true;
}

// Leaves an empty entry instead of erasing it, because RunRoutines may be walking the list by
// index.
void Scene::StopRoutine(RoutineId id) {
    for (auto& entry : mRoutines) {
        if (entry.id == id && entry.handle) {
            entry.handle.destroy();
            entry.handle = {};  // swept by the next routine pass
        }
    }
}

void Scene::StopRoutines(const Component& owner) {
    for (auto& entry : mRoutines) {
        if (entry.handle && entry.owner.SameAs(&owner)) {
            entry.handle.destroy();
            entry.handle = {};
        }
    }
}

void Scene::RunRoutines() {
    World::Scope scope(mWorld);
    // Routines started during this pass first run at their own start and then next frame.
    std::size_t count = mRoutines.size();
    for (std::size_t i = 0; i < count && i < mRoutines.size(); ++i) {
        // A copy, since resuming may start other routines and reallocate mRoutines, which would
        // leave a reference dangling.
        RoutineEntry entry = mRoutines[i];
        if (!entry.handle) {
            continue;
        }
        Component* owner = entry.owner.Get();
        if (!owner) {
            entry.handle.destroy();
            mRoutines[i].handle = {};
            continue;
        }
        // An inactive owner only holds the routine back; its deadline keeps running, so it may be
        // due as soon as the owner is active again. Disabling the component alone does not hold it
        // back.
        if (!owner->IsActive() || !IsDue(entry.handle.promise())) {
            continue;
        }
        if (!Resume(entry)) {
            // The entry may have moved if the routine started others; find it by id.
            for (auto& e : mRoutines) {
                if (e.id == entry.id) {
                    e.handle = {};
                }
            }
        }
    }
    std::erase_if(mRoutines, [](const RoutineEntry& e) { return !e.handle; });
}

// The order matters: queued objects are destroyed first, then the releases run, and the graveyard
// is freed last. What a hook or release queues in the meantime stays for the next frame's end.
void Scene::EndOfFrame() {
    World::Scope scope(mWorld);
    // Destruction may queue more destruction; take the queue as it is now.
    std::vector<Ref<GameObject>> queue;
    queue.swap(mDestroyQueue);
    for (auto& handle : queue) {
        Destroy(handle.Get());
    }
    std::vector<std::function<void()>> releases;
    releases.swap(mFrameEndReleases);
    for (auto& release : releases) {
        try {
            release();
        } catch (const std::exception& e) {
            PlatformLog::Write(LogCategory::Exception,
                               "A release at the end of the frame failed: " + DescribeException(e));
        }
    }
    // Drops the functions and whatever they captured before the destroyed objects are freed.
    releases.clear();
    mGraveyard.clear();
}

void Scene::ReleaseAtFrameEnd(std::function<void()> release) {
    if (release) {
        mFrameEndReleases.push_back(std::move(release));
    }
}

namespace {

// The comparisons are inclusive, so rectangles that only touch count as overlapping: 0 to 10 meets
// 10 to 20.
bool Overlaps(const Rect& a, const Rect& b) {
    return a.XMin() <= b.XMax() && b.XMin() <= a.XMax() && a.YMin() <= b.YMax() && b.YMin() <= a.YMax();
}

// Whether any active graphic of the object (or below it) lies in the view: world graphics
// against the main camera's rectangle, UI graphics against the design screen.
bool SeenByCamera(const GameObject& object, const Camera* camera) {
    std::vector<Graphic*> graphics;
    // The answer covers the children's graphics too. Without a main camera no world graphic counts
    // as seen, while UI graphics are still tested against the screen.
    object.GetComponentsInChildren<Graphic>(graphics);
    const Display::Settings& d = Display::Current();
    Rect screen{0, 0, static_cast<float>(d.width), static_cast<float>(d.height)};
    for (const Graphic* g : graphics) {
        if (!g->IsActiveAndEnabled()) {
            continue;
        }
        if (g->IsUI()) {
            if (Overlaps(g->GetRect(), screen)) {
                return true;
            }
        } else if (camera && Overlaps(g->GetRect(), camera->WorldRect())) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Compares each listed component's visibility with what it was last told and calls a hook only on
// a change, so an object that stays in view gets one OnBecameVisible.
void Scene::UpdateVisibility() {
    auto& list = mHookLists[HookIndex(kVisibilityHook)];
    if (list.empty()) {
        return;
    }
    std::erase_if(list, [](const Ref<Component>& ref) {
        Component* c = ref.Get();
        return !c || !(c->mFrameHooks & kVisibilityHook);
    });
    World::Scope scope(mWorld);
    const Camera* camera = Presentation::MainCamera(mWorld);
    // Walks a copy, because a hook may add components and so reallocate the list.
    std::vector<Ref<Component>> handles = list;
    for (const Ref<Component>& ref : handles) {
        Component* component = ref.Get();
        if (!component) {
            continue;
        }
        bool seen = component->IsActiveAndEnabled() && SeenByCamera(component->GetGameObject(), camera);
        if (seen == component->mVisible) {
            continue;
        }
        // Stored before the hook runs, so a hook that throws is not called again in the next frame
        // for the same change.
        component->mVisible = seen;
        Guard(seen ? "OnBecameVisible" : "OnBecameInvisible", *component,
              seen ? &Component::OnBecameVisible : &Component::OnBecameInvisible);
    }
}

void Scene::BeginBuild(GameObject& root) { root.mBuilding = true; }

// Clears the mark first and then activates the finished tree in one pass from the root, a parent's
// components before its children's. If the root is not active then, no hook runs here.
void Scene::EndBuild(GameObject& root) {
    root.mBuilding = false;
    if (root.ActiveInHierarchy()) {
        PropagateActivation(root, true);
    }
}

}  // namespace Engine

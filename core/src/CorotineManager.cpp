/*
 * Gives coroutines a place to run. One manager per world owns a root object with the shared
 * runner, and a map from a target's instance id to the runner made for that target. Start and
 * GetCorotineObjectForTarget go through Instance(), which builds the manager on demand; the
 * stopping and removing calls go through Live() and do nothing without one. A disposed manager
 * stays in the world as a marker until Instance() replaces it. Runners are held by Ref and checked
 * at each use, since their objects can be destroyed elsewhere.
 */
#include <memory>

#include <corvantis/core/CorotineManager.h>
#include <engine/game_object.h>
#include <engine/scene.h>
#include <engine/world.h>

namespace Corvantis {

CorotineManager::CorotineManager() {
    Engine::GameObject& self = Engine::CreateGameObject("CorotineManager");
    Engine::SurviveSceneChange(self);
    mSelfObject = &self;
    CorotineObject& root = self.AddComponent<CorotineObject>();
    root.Target = Engine::Ref<Engine::Object>(&self);
    mRoot = &root;
}

CorotineManager::~CorotineManager() { Dispose(); }

CorotineManager& CorotineManager::Instance() {
    Engine::World& world = Engine::World::Current();
    // A disposed manager has to be dropped before Own is asked for one; otherwise Start would go
    // on reaching for a root that Dispose has destroyed.
    if (CorotineManager* owned = world.FindOwned<CorotineManager>(); owned && owned->mDisposed) {
        world.DropOwned<CorotineManager>();
    }
    // The constructor is private, so make_unique cannot reach it.
    return world.Own<CorotineManager>([] {
        return std::unique_ptr<CorotineManager>(new CorotineManager());
    });  // NOLINT(cppcoreguidelines-owning-memory)
}

CorotineManager* CorotineManager::Live() {
    CorotineManager* owned = Engine::World::Current().FindOwned<CorotineManager>();
    return owned && !owned->mDisposed ? owned : nullptr;
}

bool CorotineManager::IsDispose() {
    CorotineManager* owned = Engine::World::Current().FindOwned<CorotineManager>();
    return owned && owned->mDisposed;
}

Engine::RoutineId CorotineManager::Start(Engine::Routine routine) {
    CorotineObject* root = Instance().mRoot.Get();
    // A root that is already gone gives 0 in place of a routine id.
    return root ? root->StartRoutine(std::move(routine)) : 0;
}

void CorotineManager::Stop(Engine::RoutineId routine) {
    CorotineManager* live = Live();
    if (!live) {
        return;
    }
    if (CorotineObject* root = live->mRoot.Get()) {
        root->StopRoutine(routine);
    }
}

void CorotineManager::StopAll() {
    CorotineManager* live = Live();
    if (!live) {
        return;
    }
    // Reaches the routines on the shared root; those on runners made for a target are not touched.
    if (CorotineObject* root = live->mRoot.Get()) {
        root->StopAllRoutines();
    }
}

namespace {
std::string TargetName(Engine::Object& target) {
    if (auto* object = dynamic_cast<Engine::GameObject*>(&target)) {
        return object->GetName();
    }
    if (auto* component = dynamic_cast<Engine::Component*>(&target)) {
        return component->GetGameObject().GetName() + " (" + Engine::DemangledName(typeid(*component)) + ")";
    }
    return "Object " + std::to_string(target.GetInstanceId());
}
}  // namespace

CorotineObject* CorotineManager::GetCorotineObjectForTarget(Engine::Object* target) {
    if (!target) {
        return nullptr;
    }
    CorotineManager& manager = Instance();
    auto it = manager.CorotineDic.find(target->GetInstanceId());
    if (it != manager.CorotineDic.end()) {
        if (CorotineObject* live = it->second.Get()) {
            return live;
        }
        // The entry has outlived its runner. It must go before the emplace below, which leaves an
        // existing key as it is and would keep the dead Ref.
        manager.CorotineDic.erase(it);
    }
    Engine::GameObject& object = Engine::CreateGameObject(TargetName(*target));
    if (Engine::GameObject* self = manager.mSelfObject.Get()) {
        object.GetTransform().SetParent(&self->GetTransform(), true);
    }
    CorotineObject& runner = object.AddComponent<CorotineObject>();
    runner.Target = Engine::Ref<Engine::Object>(target);
    manager.CorotineDic.emplace(target->GetInstanceId(), Engine::Ref<CorotineObject>(&runner));
    return &runner;
}

void CorotineManager::RemoveCorotineObjectByTarget(Engine::Object* target) {
    CorotineManager* manager = target ? Live() : nullptr;
    if (!manager) {
        return;
    }
    auto it = manager->CorotineDic.find(target->GetInstanceId());
    if (it == manager->CorotineDic.end()) {
        return;
    }
    // Copied out first, because erase ends the life of the entry that `it` points to.
    Engine::Ref<CorotineObject> runner = it->second;
    manager->CorotineDic.erase(it);
    if (CorotineObject* live = runner.Get()) {
        Engine::Destroy(&live->GetGameObject());
    }
}

// With disposing false the root object is left alone, and just the map and the flag change.
// mDisposed makes a second call, such as the destructor's after DisposeInstance, return at once.
void CorotineManager::Dispose(bool disposing) {
    if (mDisposed) {
        return;
    }
    if (disposing) {
        if (Engine::GameObject* self = mSelfObject.Get()) {
            Engine::Destroy(self);
        }
    }
    CorotineDic.clear();
    mDisposed = true;
}

void CorotineManager::DisposeInstance() {
    // The disposed manager stays with its world until the next Instance() or the world's end,
    // so IsDispose() can tell.
    if (CorotineManager* live = Live()) {
        live->Dispose();
    }
}

}  // namespace Corvantis

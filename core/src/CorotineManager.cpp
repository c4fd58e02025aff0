/*
 * Runs engine routines for callers that hand over a routine or a target object. One lazily created
 * singleton owns a game object that outlives scene changes; its root CorotineObject carries the
 * routines given to Start, and CorotineDic maps a target's instance id to a separate runner for
 * that target. Start and GetCorotineObjectForTarget create the singleton on demand, while the stop
 * and remove calls do nothing without one. Engine objects are held through Ref and tested with
 * Get() before use, since the engine can destroy them first.
 */
#include <corvantis/core/CorotineManager.h>
#include <engine/game_object.h>
#include <engine/scene.h>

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
    if (!sInstance) {
        sInstance = new CorotineManager();  // NOLINT(cppcoreguidelines-owning-memory): owned by DisposeInstance
        sIsDispose = false;
    }
    return *sInstance;
}

Engine::RoutineId CorotineManager::Start(Engine::Routine routine) {
    CorotineObject* root = Instance().mRoot.Get();
    // Id 0 tells the caller that nothing was started, because the root component is gone.
    return root ? root->StartRoutine(std::move(routine)) : 0;
}

void CorotineManager::Stop(Engine::RoutineId routine) {
    if (!sInstance || sIsDispose) {
        return;
    }
    if (CorotineObject* root = sInstance->mRoot.Get()) {
        root->StopRoutine(routine);
    }
}

void CorotineManager::StopAll() {
    if (!sInstance || sIsDispose) {
        return;
    }
    if (CorotineObject* root = sInstance->mRoot.Get()) {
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
        // The runner is gone but its entry is still here; it must be erased, as the emplace below
        // would not replace an existing key.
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
    if (!target || !sInstance || sIsDispose) {
        return;
    }
    auto it = sInstance->CorotineDic.find(target->GetInstanceId());
    if (it == sInstance->CorotineDic.end()) {
        return;
    }
    // Copying the Ref keeps the runner reachable after the erase has invalidated `it`.
    Engine::Ref<CorotineObject> runner = it->second;
    sInstance->CorotineDic.erase(it);
    if (CorotineObject* live = runner.Get()) {
        Engine::Destroy(&live->GetGameObject());
    }
}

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
    sIsDispose = true;
    // DisposeInstance holds its own pointer, so clearing sInstance here lets a later Instance()
    // build a fresh manager.
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

void CorotineManager::DisposeInstance() {
    if (CorotineManager* live = sInstance) {
        live->Dispose();
        // The destructor calls Dispose again, which mDisposed turns into a no-op.
        delete live;  // NOLINT(cppcoreguidelines-owning-memory)
    }
}

}  // namespace Corvantis

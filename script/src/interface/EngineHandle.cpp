/*
 * Lets scripts reach engine objects through handles and reports 2D contacts to them as records.
 * The handle methods here resolve the held reference on each call, most through GetGameObjectPtr,
 * so a handle whose object is gone answers with an empty name, id 0 or inactive. Both Make
 * functions see to it that the script classes are registered before they build anything.
 */
#include <mutex>

#include <corvantis/script/Module.h>
#include <corvantis/script/interface/EngineHandle.h>
#include <engine/component.h>
#include <engine/physics.h>

namespace Corvantis::ScriptInterface {

// Registers once per process, whichever thread comes first; others wait until it is done. If the
// lambda throws, the flag stays unset and the next call tries again.
void EnsureBridgeClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto module = std::make_unique<Script::Module>("Corvantis.ScriptInterface");
        Script::DefineClass<EngineHandle>(*module, "Corvantis.ScriptInterface", "EngineHandle")
            .Method("IsAlive", &EngineHandle::IsAlive)
            .Method("GetName", &EngineHandle::GetName)
            .Method("GetInstanceId", &EngineHandle::GetInstanceId)
            .Method("GetGameObject", &EngineHandle::GetGameObject)
            .Method("IsActive", &EngineHandle::IsActive)
            .Method("SetActive", &EngineHandle::SetActive);
        Script::DefineClass<ContactRecord>(*module, "Corvantis.ScriptInterface", "ContactRecord")
            .Field("own", &ContactRecord::own)
            .Field("other", &ContactRecord::other)
            .Field("pointX", &ContactRecord::pointX)
            .Field("pointY", &ContactRecord::pointY)
            .Method("GetOwn", &ContactRecord::GetOwn)
            .Method("GetOther", &ContactRecord::GetOther);
        Script::AddLoadedModule(std::move(module));
    });
}

std::shared_ptr<EngineHandle> EngineHandle::Make(Engine::Object* object) {
    EnsureBridgeClasses();
    return std::make_shared<EngineHandle>(object);
}

// A handle may hold a game object or a component, and both lead to the game object. A dynamic_cast
// of null gives null, so an empty reference falls through both tests.
Engine::GameObject* EngineHandle::GetGameObjectPtr() const {
    Engine::Object* object = mRef.Get();
    if (auto* go = dynamic_cast<Engine::GameObject*>(object)) {
        return go;
    }
    if (auto* component = dynamic_cast<Engine::Component*>(object)) {
        return &component->GetGameObject();
    }
    return nullptr;
}

std::string EngineHandle::GetName() const {
    Engine::GameObject* go = GetGameObjectPtr();
    return go ? go->GetName() : std::string();
}

// The id belongs to the held object itself: for a component it is the component's id, although
// GetName gives the game object's name.
std::int32_t EngineHandle::GetInstanceId() const {
    Engine::Object* object = mRef.Get();
    return object ? object->GetInstanceId() : 0;
}

// Without a game object the result is a handle around null, not a null pointer.
std::shared_ptr<EngineHandle> EngineHandle::GetGameObject() const { return Make(GetGameObjectPtr()); }

bool EngineHandle::IsActive() const {
    Engine::Object* object = mRef.Get();
    if (auto* component = dynamic_cast<Engine::Component*>(object)) {
        return component->IsActiveAndEnabled();
    }
    Engine::GameObject* go = GetGameObjectPtr();
    return go && go->ActiveInHierarchy();
}

// On a component this switches its whole game object, so IsActive can stay false afterwards when
// the component itself is disabled.
void EngineHandle::SetActive(bool active) {
    if (Engine::GameObject* go = GetGameObjectPtr()) {
        go->SetActive(active);
    }
}

std::string EngineHandle::ToString() const {
    Engine::GameObject* go = GetGameObjectPtr();
    return go ? go->GetName() : std::string("null");
}

std::shared_ptr<ContactRecord> ContactRecord::Make(const Engine::Contact2D& contact) {
    EnsureBridgeClasses();
    auto record = std::make_shared<ContactRecord>();
    record->own = EngineHandle::Make(contact.own.Get());
    record->other = EngineHandle::Make(contact.other.Get());
    record->pointX = contact.point.x;
    record->pointY = contact.point.y;
    return record;
}

}  // namespace Corvantis::ScriptInterface

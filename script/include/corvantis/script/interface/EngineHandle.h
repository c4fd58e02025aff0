#pragma once
// Script values for engine objects. A script holds engine objects only by weak handle: an
// EngineHandle names a scene object, a component or a trigger area and reads as dead
// once it is destroyed; a ContactRecord is one contact between two solid areas (own area,
// other area, point). Every component script gets the handle of its component as its
// one constructor argument.
//
// The two classes live in the bridge's own module "Corvantis.ScriptInterface", made on
// first use (EnsureBridgeClasses); code tools find them under "Corvantis.ScriptInterface.
// EngineHandle" and "Corvantis.ScriptInterface.ContactRecord".

#include <cstdint>
#include <memory>
#include <string>

#include <corvantis/script/Reflect.h>
#include <engine/game_object.h>
#include <engine/object.h>

namespace Engine {
struct Contact2D;
}

namespace Corvantis::ScriptInterface {

// Defines the bridge classes once; script modules that name them in fields or parameters
// call it before defining their own classes (the script manager does so when it starts).
void EnsureBridgeClasses();

class EngineHandle final : public Script::ScriptClass<EngineHandle> {
public:
    EngineHandle() = default;
    explicit EngineHandle(Engine::Object* object) : mRef(object) {}
    static std::shared_ptr<EngineHandle> Make(Engine::Object* object);

    Engine::Object* Get() const { return mRef.Get(); }
    // The object as T, or nullptr when it is gone or of another kind.
    template <class T>
    T* As() const {
        return dynamic_cast<T*>(mRef.Get());
    }
    // The scene object itself, or the one the component sits on.
    Engine::GameObject* GetGameObjectPtr() const;

    // Script-visible operations.
    bool IsAlive() const { return mRef.Get() != nullptr; }
    std::string GetName() const;
    std::int32_t GetInstanceId() const;
    std::shared_ptr<EngineHandle> GetGameObject() const;
    bool IsActive() const;
    void SetActive(bool active);
    std::string ToString() const override;

private:
    Engine::Ref<Engine::Object> mRef;
};
using EngineHandlePtr = std::shared_ptr<EngineHandle>;

class ContactRecord final : public Script::ScriptClass<ContactRecord> {
public:
    ContactRecord() = default;
    static std::shared_ptr<ContactRecord> Make(const Engine::Contact2D& contact);

    EngineHandlePtr own;    // this side's area
    EngineHandlePtr other;  // the other side's area
    float pointX = 0;
    float pointY = 0;

    EngineHandlePtr GetOwn() const { return own; }
    EngineHandlePtr GetOther() const { return other; }
};
using ContactRecordPtr = std::shared_ptr<ContactRecord>;

}  // namespace Corvantis::ScriptInterface

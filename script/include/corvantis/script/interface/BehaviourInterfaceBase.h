#pragma once
// Script interface components: scene components that bind their object to a script object
// of the script bridge. The template names a script class ("mScriptClass"); when the
// component is created it asks the core's code tool for the class, creates the script
// object with the component's weak handle as the one constructor argument, and forwards
// its hooks, its per-frame calls and (by kind) contact, trigger, pointer, visibility and
// application events to script methods found by name:
//
//   OnCreated OnStarted OnActivated OnDeactivated OnDestroyed     life cycle
//   OnFrame OnFixedStep OnLateFrame OnGuiEvent                    update objects
//   OnContactBegin/OnContactEnd (ContactRecord)                   solid contacts
//   OnAreaEnter/OnAreaLeave (EngineHandle of the other area)      trigger areas
//   OnPointerDown/Drag/Enter/Exit/Over                            the first touch
//   OnBecameShown/OnBecameHidden                                  the main camera
//   OnAppFocus(bool) OnAppPause(bool) OnAppQuit                   the application
//
// Every forwarded call is guarded: a throwing script method is logged with its class,
// method and object, and the component goes on. A component whose script object could not
// be made (no code tool, unknown class, failing constructor) logs that once and forwards
// nothing. A script may destroy its own object from any forwarded call: the script object,
// its bound callbacks and its update objects are released at the end of the frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <corvantis/core/UpdateObjects.h>
#include <corvantis/script/CodeTool.h>
#include <corvantis/script/interface/EngineHandle.h>
#include <engine/audio.h>
#include <engine/component.h>
#include <engine/fwd.h>
#include <engine/physics.h>
#include <engine/transform.h>
#include <engine/ui.h>

namespace Corvantis::ScriptInterface {

// UI bindings of templates reach the script through the component:
//   { "method": "CallFunVoid", "arg": "OnPlay" }                  OnPlay()
//   { "method": "CallFunVoidStringPams", "arg": "OnPick|red" }    OnPick("red")
class BehaviourInterfaceBase : public Engine::Component, public Engine::UIEventReceiver {
public:
    using Value = Script::Value;
    using ObjectPtr = Script::ObjectPtr;
    using Params = std::span<const Value>;
    using UpdatePtr = std::shared_ptr<UpdateSpace::UpdateBase>;

    ~BehaviourInterfaceBase() override;

    bool mIsDestory = false;
    bool mInitScript = false;
    CodeToolBase* mCodeTool = nullptr;
    std::string mScriptClass;
    IType* mScriptType = nullptr;
    ObjectPtr mObject;
    std::unordered_map<std::string, std::shared_ptr<MethodBase>> mMethodCache;
    UpdatePtr mUpdateDelegate;
    UpdatePtr mFixedUpdateDelegate;
    UpdatePtr mLateUpdateDelegate;
    UpdatePtr mOnGUIDelegate;

    const ObjectPtr& ScriptObject() const { return mObject; }
    // How many method look-ups went to the code tool (cache misses), for tests.
    int MethodLookups() const { return mMethodLookups; }

    virtual void SetUpdateInterval(float time);
    virtual void SetFixedUpdateInterval(float time);
    virtual void SetLateUpdateInterval(float time);
    virtual void SetOnGUIInterval(float time);
    virtual void ClearScriptObject();
    virtual void InitParamList();
    virtual void InitScript(const std::string& scriptClass);
    virtual void InitScriptOnAwake();
    virtual void InitInterface() {}
    virtual void CallFunVoidStringPams(const std::string& text);
    virtual void CallFunVoid(const std::string& name);
    virtual Value CallScriptFunctionByNameStringPam(const std::string& name, const std::string& text);
    virtual Value CallScriptFunctionByName(const std::string& name);
    virtual Value CallScriptFunctionByNameUObject(const std::string& name, Engine::GameObject* obj);
    virtual Value CallScriptFunctionByNamePram(const std::string& name, const Value& value);
    virtual Value CallScriptFunctionByNameParams(const std::string& name, Params params);
    virtual void SetActive(bool active);
    virtual void PlaySound(const Engine::AudioClipRef& clip);
    virtual void PlayAnimation(const std::string& state);

    bool OnUIEvent(const std::string& method, const std::string& arg, Engine::GameObject& sender) override;

    void OnCreated() override;
    void OnStarted() override;
    void OnDestroyed() override;
    void OnDeactivated() override;
    void OnActivated() override;

    virtual void UnRegAll();
    virtual void RegAll();

    void CallAction(const std::function<void()>& callback);
    template <class A>
    void CallAction(const std::function<void(A)>& callback, A argument) {
        if (!callback) {
            return;
        }
        auto keep = callback;  // the call may release the component's copy
        Guard([&] { keep(std::move(argument)); });
    }

protected:
    // Binds a typed callback to the script method `key`; empty when there is none.
    template <class K>
    K Bind(const std::string& key) {
        if (!mCodeTool || !mScriptType || !mObject) {
            return K();
        }
        return mCodeTool->GetCSLEDelegate<K>(key, mScriptType, mObject);
    }
    // Drops the kind's bound callbacks into `keep`, which lives until the frame ends.
    virtual void DropCallbacks(std::vector<std::shared_ptr<void>>& keep) { (void)keep; }
    template <class K>
    static void Drop(K& callback, std::vector<std::shared_ptr<void>>& keep) {
        if (callback) {
            keep.push_back(std::make_shared<K>(std::move(callback)));
            callback = K();
        }
    }
    // Runs `call`, logging what it raises as "[{class}] Error:{text}".
    void Guard(const std::function<void()>& call);
    // The script's life-cycle method `name` (no arguments), if the script object exists.
    void CallHook(const char* name);

private:
    void ReleaseScript(bool callOnDestroyed);
    UpdatePtr MakeUpdateObject(const char* key, UpdateSpace::UpdateObjectVector& owner);

    bool mInitFailed = false;
    int mMethodLookups = 0;
};

// Forwards the application's focus, pause and quit.
class ScriptInterfaceApplication : public BehaviourInterfaceBase {
public:
    void OnApplicationFocus(bool focused) override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
};

// Forwards becoming visible or invisible to the main camera.
class ScriptInterfaceBecame : public BehaviourInterfaceBase {
public:
    ScriptInterfaceBecame();
    void OnBecameVisible() override;
    void OnBecameInvisible() override;
};

// The filters shared by the contact and trigger kinds; no events of its own.
class ScriptInterfaceCETBase : public BehaviourInterfaceBase {
public:
    std::vector<std::string> mCollIsionObjectTagList;
    int mCollListTagCount = 0;
    double mCollEnterTimer = 0;
    float mCollEnterInterval = 1;
    double mTriggerEnterTimer = 0;
    float mTriggerEnterInterval = 1;
    // The placement of this object is the trigger target (held by its object: a weak handle).
    Engine::Ref<Engine::GameObject> mTriggerTarget;
    std::string mTriggerTargetName;

    const std::string& TriggerTargetName() const { return mTriggerTargetName; }
    void SetTriggerTargetName(std::string name) { mTriggerTargetName = std::move(name); }
    Engine::Transform* TriggerTarget() const {
        Engine::GameObject* target = mTriggerTarget.Get();
        return target ? &target->GetTransform() : nullptr;
    }
    void SetTriggerTarget(Engine::Transform* target) { mTriggerTarget = target ? &target->GetGameObject() : nullptr; }
    float CollEnterInterval() const { return mCollEnterInterval; }
    void SetCollEnterInterval(float seconds) { mCollEnterInterval = seconds; }
    float TriggerEnterInterval() const { return mTriggerEnterInterval; }
    void SetTriggerEnterInterval(float seconds) { mTriggerEnterInterval = seconds; }

    virtual bool IsInTagList(const Engine::GameObject& other) const;
    virtual void AddCollIsionTag(const std::string& tag);

    void ClearScriptObject() override;

protected:
    using AreaCallback = std::function<void(EngineHandlePtr)>;
    using ContactCallback = std::function<void(ContactRecordPtr)>;
    // The enter throttles: true (and the next time moved on) when the interval has passed.
    bool CollisionThrottle();
    bool TriggerThrottle();
    // The other area is the trigger target, when one is set.
    bool TargetMatches(const Engine::TriggerArea& other) const;
    bool NameMatches(const Engine::TriggerArea& other) const;
};

// Activation hooks only.
class ScriptInterfaceOnEnable : public ScriptInterfaceCETBase {};

// Contact begin and end, trigger begin and end.
class ScriptInterfaceCET : public ScriptInterfaceCETBase {
public:
    void InitParamList() override;
    void OnContactBegin(const Engine::Contact2D& contact) override;
    void OnContactEnd(const Engine::Contact2D& contact) override;
    void OnTriggerEnteredBy(Engine::TriggerArea& own, Engine::TriggerArea& other) override;
    void OnTriggerExited(Engine::TriggerArea& own, Engine::TriggerArea& other) override;

protected:
    void DropCallbacks(std::vector<std::shared_ptr<void>>& keep) override;
    ContactCallback mContactBegin, mContactEnd;
    AreaCallback mAreaEnter, mAreaLeave;
};

// Contact begin and end, optionally only for one own area (AptCol).
class ScriptInterfaceCollision : public ScriptInterfaceCETBase {
public:
    Engine::Ref<Engine::TriggerArea> AptCol;
    void InitParamList() override;
    void OnContactBegin(const Engine::Contact2D& contact) override;
    void OnContactEnd(const Engine::Contact2D& contact) override;

protected:
    void DropCallbacks(std::vector<std::shared_ptr<void>>& keep) override;
    ContactCallback mContactBegin, mContactEnd;
};

// Trigger begin and end, with an on/off switch.
class ScriptInterfaceTrigger : public ScriptInterfaceCETBase {
public:
    bool CanEnter() const { return mCanEnter; }
    // Also switches its own area and the component on or off.
    void SetCanEnter(bool canEnter);
    Engine::Ref<Engine::TriggerArea> SelfCollider;

    void OnCreated() override;
    void InitParamList() override;
    void OnTriggerEnteredBy(Engine::TriggerArea& own, Engine::TriggerArea& other) override;
    void OnTriggerExited(Engine::TriggerArea& own, Engine::TriggerArea& other) override;
    virtual void OnTriggerBegin(Engine::TriggerArea& own, Engine::TriggerArea& other);
    virtual void OnTriggerEnd(Engine::TriggerArea& own, Engine::TriggerArea& other);

    bool mCanEnter = true;  // template value; use SetCanEnter at run time

protected:
    void DropCallbacks(std::vector<std::shared_ptr<void>>& keep) override;
    AreaCallback mAreaEnter, mAreaLeave;
};

// The five pointer events.
class ScriptInterfaceMouse : public BehaviourInterfaceBase {
public:
    void InitParamList() override;
    void OnPointerDown() override;
    void OnPointerDrag() override;
    void OnPointerEnter() override;
    void OnPointerExit() override;
    void OnPointerOver() override;

protected:
    void DropCallbacks(std::vector<std::shared_ptr<void>>& keep) override;
    std::function<void()> mDown, mDrag, mEnter, mExit, mOver;
};

// Registers every script interface component, the animators and the object events with
// the template component registry.
void RegisterComponentTypes(Engine::ComponentRegistry& registry);

}  // namespace Corvantis::ScriptInterface

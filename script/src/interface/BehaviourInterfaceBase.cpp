/*
 * Ties an engine component to an object of a script class: it creates the object, binds its
 * methods, forwards engine callbacks to them and releases everything again. InitScriptOnAwake does
 * the set-up and ReleaseScript undoes it, holding on to whatever may still be running until the
 * frame ends. Derived classes add contact, trigger or pointer callbacks by extending InitParamList
 * and DropCallbacks, which must cover the same members. Script calls go either through such bound
 * callbacks or by name through a method cache, and in both cases a std::exception is logged and
 * does not reach the engine.
 */
#include <algorithm>

#include <corvantis/assets/PlayAudioManager.h>
#include <corvantis/core/DLog.h>
#include <corvantis/core/GameCore.h>
#include <corvantis/core/Text.h>
#include <corvantis/core/UpdateManagers.h>
#include <corvantis/script/interface/BehaviourInterfaceBase.h>
#include <engine/errors.h>
#include <engine/game_object.h>
#include <engine/scene.h>
#include <engine/time.h>

namespace Corvantis::ScriptInterface {

using UpdateSpace::UpdateObject;

BehaviourInterfaceBase::~BehaviourInterfaceBase() = default;

// ---- creating and releasing the script object

void BehaviourInterfaceBase::InitScriptOnAwake() {
    // Does nothing without a class name, when the object already exists, or after a failure;
    // mInitFailed keeps a broken class from being tried and logged again until InitScript clears
    // it.
    if (mScriptClass.empty() || mObject || mInitFailed) {
        return;
    }
    try {
        // Before InitGameCore this raises: there is no script manager yet.
        CodeToolBase* tool = GameCore::CodeTool();
        if (!tool) {
            throw Engine::NullReferenceError("the script bridge has no code tool");
        }
        mCodeTool = tool;
        mScriptType = tool->GetLType(mScriptClass);
        // The script constructor receives one argument, a handle to this component.
        Value argument(EngineHandle::Make(this));
        mObject = tool->GetCSLEObjectParmasByType(mScriptType, Params(&argument, 1));
        if (!mObject) {
            throw Engine::NullReferenceError("the script class made no object");
        }
        // Virtual, so derived classes bind their own callbacks here as well.
        InitParamList();
        InitInterface();
        mInitScript = true;
    } catch (const std::exception& e) {
        // Remembers the failure before cleaning up. The release below skips the script's
        // OnDestroyed, because set-up never finished.
        mInitFailed = true;
        DLog::LogError(Format("Script initialisation failed: class {0}, object {1}: {2}", mScriptClass,
                              GetGameObject().GetName(), Engine::DescribeException(e)));
        // Nothing more reaches a script that could not be set up.
        ReleaseScript(false);
    }
}

// Attaches a script class at run time, if none is attached yet. Both flags are reset so that a
// component whose earlier script failed or was released can be used again.
void BehaviourInterfaceBase::InitScript(const std::string& scriptClass) {
    if (scriptClass.empty() || mObject) {
        return;
    }
    mScriptClass = scriptClass;
    mInitFailed = false;
    mIsDestory = false;
    InitScriptOnAwake();
    // The engine's own creation and activation calls may have passed already, so on an active
    // object they are repeated by hand: first the OnCreated hook, then OnActivated, which also
    // registers the update objects.
    if (mObject && GetGameObject().ActiveInHierarchy()) {
        CallHook("OnCreated");
        OnActivated();
    }
}

BehaviourInterfaceBase::UpdatePtr BehaviourInterfaceBase::MakeUpdateObject(const char* key,
                                                                           UpdateSpace::UpdateObjectVector& owner) {
    // The code tool's update object runs the script unguarded, and a failure would drop it
    // from the dispatcher; this one is keyed the same way and goes through the guard.
    auto callback = Bind<std::function<void()>>(key);
    // A script without this method gets no update object. The slot stays null, and the code that
    // uses the slots checks for that.
    if (!callback) {
        return nullptr;
    }
    // The closure may outlive the component, so it holds a reference that can be tested instead of
    // a bare this pointer.
    Engine::Ref<BehaviourInterfaceBase> self(this);
    std::string method = key;
    auto update = std::make_shared<UpdateObject>(
        Format("{0}->{1}", mScriptClass, method), [self, callback = std::move(callback), method] {
            BehaviourInterfaceBase* component = self.Get();
            // Checked on every tick: the component may be gone, released or disabled while the
            // update object is still in the list.
            if (!component || component->mIsDestory || !component->IsActiveAndEnabled()) {
                return;
            }
            try {
                callback();
            } catch (const std::exception& e) {
                DLog::LogError(Format("[{0}->{1}] [{2}] {3}", component->mScriptClass, method,
                                      component->GetGameObject().GetName(), Engine::DescribeException(e)));
            }
        });
    // Only records which list the object belongs to; RegAll makes it join.
    update->SetOwner(&owner);
    return update;
}

void BehaviourInterfaceBase::InitParamList() {
    GameUpdateManager& manager = GameUpdateManager::Instance();
    mUpdateDelegate = MakeUpdateObject("OnFrame", manager.UpdateList);
    mFixedUpdateDelegate = MakeUpdateObject("OnFixedStep", manager.FixedUpdateList);
    mLateUpdateDelegate = MakeUpdateObject("OnLateFrame", manager.LateUpdateList);
    mOnGUIDelegate = MakeUpdateObject("OnGuiEvent", manager.OnGUIList);
    if (mOnGUIDelegate) {
        // The same setting that SetOnGUIInterval changes later.
        mOnGUIDelegate->SetMaxTime(0);
    }
}

void BehaviourInterfaceBase::ClearScriptObject() { ReleaseScript(true); }

// With true the release happens once and the script hears OnDestroyed; with false neither the flag
// nor the hook is touched, so InitScript can attach another class.
void BehaviourInterfaceBase::ReleaseScript(bool callOnDestroyed) {
    if (callOnDestroyed) {
        if (mIsDestory) {
            return;
        }
        // Set before the hook, so a script that destroys its own component from OnDestroyed
        // returns at the check above instead of releasing twice.
        mIsDestory = true;
        if (mObject) {
            CallHook("OnDestroyed");
        }
    }
    // What may be running right now (the script's own method, a bound callback, an update
    // object's closure) is kept until the frame ends; only then is it disposed and freed.
    auto keep = std::make_shared<std::vector<std::shared_ptr<void>>>();
    // The derived class hands over its bound callbacks, which still refer to the script object.
    DropCallbacks(*keep);
    auto updates = std::make_shared<std::vector<UpdatePtr>>();
    // Each update object leaves its list and is marked dead at once, so it gets no more ticks, but
    // its disposal waits. The emptied slots make the interval setters and RegAll skip it.
    for (UpdatePtr* slot : {&mOnGUIDelegate, &mLateUpdateDelegate, &mFixedUpdateDelegate, &mUpdateDelegate}) {
        if (*slot) {
            (*slot)->UnRegToOwner();
            (*slot)->SetDead(true);
            updates->push_back(std::move(*slot));
            slot->reset();
        }
    }
    for (auto& [key, method] : mMethodCache) {
        keep->push_back(method);
    }
    mMethodCache.clear();
    keep->push_back(mObject);
    // From here on calls by name return an empty value, since they test these three members first.
    mObject.reset();
    mScriptType = nullptr;
    mCodeTool = nullptr;
    // The closure shares ownership of both vectors, so their contents survive this component. The
    // update objects are disposed before the script object and methods are let go.
    GetGameObject().GetScene().ReleaseAtFrameEnd([keep, updates] {
        for (auto& update : *updates) {
            update->Dispose();
        }
        updates->clear();
        keep->clear();
    });
}

// ---- update objects

void BehaviourInterfaceBase::SetUpdateInterval(float time) {
    // Setting an interval has no effect if the script lacks the matching method or has been
    // released; the same holds for the three setters below.
    if (mUpdateDelegate) {
        mUpdateDelegate->SetMaxTime(time);
    }
}
void BehaviourInterfaceBase::SetFixedUpdateInterval(float time) {
    if (mFixedUpdateDelegate) {
        mFixedUpdateDelegate->SetMaxTime(time);
    }
}
void BehaviourInterfaceBase::SetLateUpdateInterval(float time) {
    if (mLateUpdateDelegate) {
        mLateUpdateDelegate->SetMaxTime(time);
    }
}
void BehaviourInterfaceBase::SetOnGUIInterval(float time) {
    if (mOnGUIDelegate) {
        mOnGUIDelegate->SetMaxTime(time);
    }
}

void BehaviourInterfaceBase::RegAll() {
    // The braced list copies the shared pointers, so the update objects stay alive during the loop
    // even if a slot is reset meanwhile.
    for (const UpdatePtr& update : {mUpdateDelegate, mFixedUpdateDelegate, mLateUpdateDelegate, mOnGUIDelegate}) {
        if (update) {
            update->RegToOwner();
        }
    }
}

void BehaviourInterfaceBase::UnRegAll() {
    for (const UpdatePtr& update : {mUpdateDelegate, mFixedUpdateDelegate, mLateUpdateDelegate, mOnGUIDelegate}) {
        if (update) {
            update->UnRegToOwner();
        }
    }
}

// ---- hooks

void BehaviourInterfaceBase::OnCreated() {
    // If creation fails there is no object, and the hook after it does nothing.
    InitScriptOnAwake();
    CallHook("OnCreated");
}

void BehaviourInterfaceBase::OnStarted() {
    CallHook("OnStarted");
    // The hook may have released the script, so this is checked before registering anything.
    if (!mIsDestory) {
        RegAll();
    }
}

void BehaviourInterfaceBase::OnActivated() {
    CallHook("OnActivated");
    if (!mIsDestory) {
        RegAll();
    }
}

void BehaviourInterfaceBase::OnDeactivated() {
    // The script hears of it first, while its update objects are still registered.
    CallHook("OnDeactivated");
    UnRegAll();
}

void BehaviourInterfaceBase::OnDestroyed() { ClearScriptObject(); }

// ---- calling the script

void BehaviourInterfaceBase::CallHook(const char* name) {
    if (mObject) {
        CallScriptFunctionByNameParams(name, {});
    }
}

BehaviourInterfaceBase::Value BehaviourInterfaceBase::CallScriptFunctionByNameParams(const std::string& name,
                                                                                     Params params) {
    if (!mObject || !mScriptType || !mCodeTool) {
        return Value();
    }
    // The argument count is part of the key, so overloads are cached apart: "OnHit" with one
    // argument is stored as "OnHit1".
    std::string key = name + std::to_string(params.size());
    auto it = mMethodCache.find(key);
    if (it == mMethodCache.end()) {
        // Counts real lookups only. A method that was not found is cached as null too, so a
        // missing hook costs one lookup and then returns at the check below.
        ++mMethodLookups;
        it = mMethodCache
                 .emplace(key, mCodeTool->GetLMethod(mScriptType, name, static_cast<std::int32_t>(params.size())))
                 .first;
    }
    if (!it->second) {
        return Value();
    }
    // Local copies: the call may release the script (it may destroy its own object).
    std::shared_ptr<MethodBase> method = it->second;
    ObjectPtr self = mObject;
    CodeToolBase* tool = mCodeTool;
    // Read before the call, because the game object may be gone by the time an error is logged.
    std::string objectName = GetGameObject().GetName();
    try {
        return tool->CallMethodNoTry(method.get(), self, params);
    } catch (const std::exception& e) {
        DLog::LogError(Format("[{0}->{1}] [{2}] {3}", mScriptClass, name, objectName, Engine::DescribeException(e)));
        // A failed call gives the same empty value as a missing method, so callers cannot tell
        // them apart.
        return Value();
    }
}

BehaviourInterfaceBase::Value BehaviourInterfaceBase::CallScriptFunctionByName(const std::string& name) {
    return CallScriptFunctionByNameParams(name, {});
}

void BehaviourInterfaceBase::CallFunVoid(const std::string& name) { CallScriptFunctionByNameParams(name, {}); }

BehaviourInterfaceBase::Value BehaviourInterfaceBase::CallScriptFunctionByNamePram(const std::string& name,
                                                                                   const Value& value) {
    // Wraps the single value as a span of length one without copying it; the value must live until
    // the call returns.
    return CallScriptFunctionByNameParams(name, Params(&value, 1));
}

BehaviourInterfaceBase::Value BehaviourInterfaceBase::CallScriptFunctionByNameUObject(const std::string& name,
                                                                                      Engine::GameObject* obj) {
    return CallScriptFunctionByNamePram(name, Value(EngineHandle::Make(obj)));
}

BehaviourInterfaceBase::Value BehaviourInterfaceBase::CallScriptFunctionByNameStringPam(const std::string& name,
                                                                                        const std::string& text) {
    return CallScriptFunctionByNamePram(name, Value(text));
}

// Splits at the first bar only: "SetTitle|a|b" calls SetTitle with the text "a|b". Text without a
// bar is ignored.
void BehaviourInterfaceBase::CallFunVoidStringPams(const std::string& text) {
    std::size_t bar = text.find('|');
    if (bar == std::string::npos) {
        return;
    }
    CallScriptFunctionByNameStringPam(text.substr(0, bar), text.substr(bar + 1));
}

// For the first two names, arg is the script method to call; for the third it holds both method
// and text. False tells the caller that the method is not handled here.
bool BehaviourInterfaceBase::OnUIEvent(const std::string& method, const std::string& arg, Engine::GameObject&) {
    if (method == "CallFunVoid" || method == "CallScriptFunctionByName") {
        CallFunVoid(arg);
        return true;
    }
    if (method == "CallFunVoidStringPams") {
        CallFunVoidStringPams(arg);
        return true;
    }
    return false;
}

void BehaviourInterfaceBase::Guard(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        DLog::LogErrorFormat("[{0}] Error:{1}", mScriptClass, Engine::DescribeException(e));
    }
}

void BehaviourInterfaceBase::CallAction(const std::function<void()>& callback) {
    if (!callback) {
        return;
    }
    // The callback may release the script and so empty the very member this reference points to;
    // the copy keeps the function alive while it runs.
    auto keep = callback;
    Guard(keep);
}

void BehaviourInterfaceBase::SetActive(bool active) {
    if (GetGameObject().ActiveInHierarchy() != active) {
        GetGameObject().SetActive(active);
    }
}

void BehaviourInterfaceBase::PlaySound(const Engine::AudioClipRef& clip) { PlayAudioManager::PlaySound(clip); }

void BehaviourInterfaceBase::PlayAnimation(const std::string&) {}

// ---- application and visibility

void ScriptInterfaceApplication::OnApplicationFocus(bool focused) {
    // The application and visibility events are called by name through the method cache rather
    // than bound in advance, so they need no entry in DropCallbacks.
    CallScriptFunctionByNamePram("OnAppFocus", Value(focused));
}
void ScriptInterfaceApplication::OnApplicationPause(bool paused) {
    CallScriptFunctionByNamePram("OnAppPause", Value(paused));
}
void ScriptInterfaceApplication::OnApplicationQuit() { CallScriptFunctionByName("OnAppQuit"); }

// Asks the engine for visibility callbacks as soon as the component is constructed.
ScriptInterfaceBecame::ScriptInterfaceBecame() { SetFrameHooks(Engine::kVisibilityHook); }
void ScriptInterfaceBecame::OnBecameVisible() { CallScriptFunctionByName("OnBecameShown"); }
void ScriptInterfaceBecame::OnBecameInvisible() { CallScriptFunctionByName("OnBecameHidden"); }

// ---- contact and trigger filters

bool ScriptInterfaceCETBase::IsInTagList(const Engine::GameObject& other) const {
    // An empty list lets every tag through; otherwise one exact match is enough.
    if (mCollIsionObjectTagList.empty()) {
        return true;
    }
    return std::find(mCollIsionObjectTagList.begin(), mCollIsionObjectTagList.end(), other.GetTag()) !=
           mCollIsionObjectTagList.end();
}

void ScriptInterfaceCETBase::AddCollIsionTag(const std::string& tag) {
    mCollIsionObjectTagList.push_back(tag);
    // The count mirrors the list size and has to be updated with every change to the list.
    mCollListTagCount = static_cast<int>(mCollIsionObjectTagList.size());
}

void ScriptInterfaceCETBase::ClearScriptObject() {
    // The filters are emptied before the base runs the script's OnDestroyed, so the script no
    // longer sees them there.
    mCollIsionObjectTagList.clear();
    mCollListTagCount = 0;
    mTriggerTarget.Reset();
    BehaviourInterfaceBase::ClearScriptObject();
}

// Changes state when it succeeds, so it must be the last condition tested. With an interval of
// 0.5, a contact accepted at 10.0 blocks others until 10.5, and one at exactly 10.5 passes. A
// refused contact does not extend the block.
bool ScriptInterfaceCETBase::CollisionThrottle() {
    double now = Engine::Time::RealTimeSinceStartup();
    if (now < mCollEnterTimer) {
        return false;
    }
    mCollEnterTimer = now + mCollEnterInterval;
    return true;
}

// Uses its own timer and interval, so contacts and trigger entries do not hold each other back.
bool ScriptInterfaceCETBase::TriggerThrottle() {
    double now = Engine::Time::RealTimeSinceStartup();
    if (now < mTriggerEnterTimer) {
        return false;
    }
    mTriggerEnterTimer = now + mTriggerEnterInterval;
    return true;
}

bool ScriptInterfaceCETBase::TargetMatches(const Engine::TriggerArea& other) const {
    // Without a target every area matches; with one, it must be the very same transform, not
    // merely one of equal name.
    Engine::Transform* target = TriggerTarget();
    return !target || target == &other.GetTransform();
}

bool ScriptInterfaceCETBase::NameMatches(const Engine::TriggerArea& other) const {
    return other.GetGameObject().GetName() == mTriggerTargetName;
}

// ScriptInterfaceCET

void ScriptInterfaceCET::InitParamList() {
    // The base creates the per-frame update objects, so leaving this call out would silence the
    // script's frame methods.
    BehaviourInterfaceBase::InitParamList();
    mContactBegin = Bind<ContactCallback>("OnContactBegin");
    mContactEnd = Bind<ContactCallback>("OnContactEnd");
    mAreaEnter = Bind<AreaCallback>("OnAreaEnter");
    mAreaLeave = Bind<AreaCallback>("OnAreaLeave");
}

// Has to name every callback bound in InitParamList; one left out would stay bound after the
// release.
void ScriptInterfaceCET::DropCallbacks(std::vector<std::shared_ptr<void>>& keep) {
    Drop(mContactBegin, keep);
    Drop(mContactEnd, keep);
    Drop(mAreaEnter, keep);
    Drop(mAreaLeave, keep);
}

void ScriptInterfaceCET::OnContactBegin(const Engine::Contact2D& contact) {
    Engine::TriggerArea* other = contact.other.Get();
    // The throttle stands last, so a contact without a callback, with a vanished partner or with a
    // wrong tag does not start a new interval.
    if (!mContactBegin || !other || !IsInTagList(other->GetGameObject()) || !CollisionThrottle()) {
        return;
    }
    CallAction(mContactBegin, ContactRecord::Make(contact));
}

// Ends are not throttled, so the script can receive an end whose beginning was held back.
void ScriptInterfaceCET::OnContactEnd(const Engine::Contact2D& contact) {
    Engine::TriggerArea* other = contact.other.Get();
    if (!mContactEnd || !other || !IsInTagList(other->GetGameObject())) {
        return;
    }
    CallAction(mContactEnd, ContactRecord::Make(contact));
}

void ScriptInterfaceCET::OnTriggerEnteredBy(Engine::TriggerArea&, Engine::TriggerArea& other) {
    // The name is compared even when empty: trigger events need a target name here.
    if (!mAreaEnter || !TargetMatches(other) || !NameMatches(other) || !TriggerThrottle()) {
        return;
    }
    CallAction(mAreaEnter, EngineHandle::Make(&other));
}

// Same filters as on entry but no throttle, so a quick departure is still reported.
void ScriptInterfaceCET::OnTriggerExited(Engine::TriggerArea&, Engine::TriggerArea& other) {
    if (!mAreaLeave || !TargetMatches(other) || !NameMatches(other)) {
        return;
    }
    CallAction(mAreaLeave, EngineHandle::Make(&other));
}

// ScriptInterfaceCollision

void ScriptInterfaceCollision::InitParamList() {
    BehaviourInterfaceBase::InitParamList();
    mContactBegin = Bind<ContactCallback>("OnContactBegin");
    mContactEnd = Bind<ContactCallback>("OnContactEnd");
}

void ScriptInterfaceCollision::DropCallbacks(std::vector<std::shared_ptr<void>>& keep) {
    Drop(mContactBegin, keep);
    Drop(mContactEnd, keep);
}

void ScriptInterfaceCollision::OnContactBegin(const Engine::Contact2D& contact) {
    Engine::TriggerArea* other = contact.other.Get();
    if (!mContactBegin || !other) {
        return;
    }
    // When AptCol is set, only contacts of that one area of this object count.
    if (AptCol && contact.own.Get() != AptCol.Get()) {
        return;
    }
    if (!IsInTagList(other->GetGameObject()) || !CollisionThrottle()) {
        return;
    }
    CallAction(mContactBegin, ContactRecord::Make(contact));
}

void ScriptInterfaceCollision::OnContactEnd(const Engine::Contact2D& contact) {
    Engine::TriggerArea* other = contact.other.Get();
    if (!mContactEnd || !other || !IsInTagList(other->GetGameObject())) {
        return;
    }
    CallAction(mContactEnd, ContactRecord::Make(contact));
}

// ScriptInterfaceTrigger

void ScriptInterfaceTrigger::OnCreated() {
    // Looked up before the base runs the script's OnCreated hook, because the script may call
    // SetCanEnter there and that needs the area.
    SelfCollider = GetGameObject().GetComponent<Engine::TriggerArea>();
    BehaviourInterfaceBase::OnCreated();
    // Applies a starting value of false to the area and the component, which until now was only
    // stored in the flag.
    if (!mCanEnter) {
        SetCanEnter(false);
    }
}

// Keeps the flag, the trigger area and the component's enabled state in step. Disabling the
// component also pauses the script's per-frame methods, since their closures test
// IsActiveAndEnabled.
void ScriptInterfaceTrigger::SetCanEnter(bool canEnter) {
    mCanEnter = canEnter;
    if (Engine::TriggerArea* area = SelfCollider.Get()) {
        area->SetEnabled(canEnter);
    }
    SetEnabled(canEnter);
}

void ScriptInterfaceTrigger::InitParamList() {
    BehaviourInterfaceBase::InitParamList();
    mAreaEnter = Bind<AreaCallback>("OnAreaEnter");
    mAreaLeave = Bind<AreaCallback>("OnAreaLeave");
}

void ScriptInterfaceTrigger::DropCallbacks(std::vector<std::shared_ptr<void>>& keep) {
    Drop(mAreaEnter, keep);
    Drop(mAreaLeave, keep);
}

// Passes the engine event on to OnTriggerBegin, the method that ScriptInterfaceTriggerEvent
// replaces with its own handling.
void ScriptInterfaceTrigger::OnTriggerEnteredBy(Engine::TriggerArea& own, Engine::TriggerArea& other) {
    OnTriggerBegin(own, other);
}

void ScriptInterfaceTrigger::OnTriggerExited(Engine::TriggerArea& own, Engine::TriggerArea& other) {
    OnTriggerEnd(own, other);
}

void ScriptInterfaceTrigger::OnTriggerBegin(Engine::TriggerArea&, Engine::TriggerArea& other) {
    if (!mCanEnter || !mAreaEnter || !TargetMatches(other)) {
        return;
    }
    // An empty target name means no name filter here, unlike in ScriptInterfaceCET, where the name
    // is always compared.
    if (!mTriggerTargetName.empty() && !NameMatches(other)) {
        return;
    }
    if (!TriggerThrottle()) {
        return;
    }
    CallAction(mAreaEnter, EngineHandle::Make(&other));
}

// Leaving depends neither on mCanEnter nor on the interval, only on the target and name filters.
void ScriptInterfaceTrigger::OnTriggerEnd(Engine::TriggerArea&, Engine::TriggerArea& other) {
    if (!mAreaLeave || !TargetMatches(other)) {
        return;
    }
    if (!mTriggerTargetName.empty() && !NameMatches(other)) {
        return;
    }
    CallAction(mAreaLeave, EngineHandle::Make(&other));
}

// ScriptInterfaceMouse

void ScriptInterfaceMouse::InitParamList() {
    BehaviourInterfaceBase::InitParamList();
    mDown = Bind<std::function<void()>>("OnPointerDown");
    mDrag = Bind<std::function<void()>>("OnPointerDrag");
    mEnter = Bind<std::function<void()>>("OnPointerEnter");
    mExit = Bind<std::function<void()>>("OnPointerExit");
    mOver = Bind<std::function<void()>>("OnPointerOver");
}

// Mirrors InitParamList, so all five pointer callbacks are let go together with the script.
void ScriptInterfaceMouse::DropCallbacks(std::vector<std::shared_ptr<void>>& keep) {
    Drop(mDown, keep);
    Drop(mDrag, keep);
    Drop(mEnter, keep);
    Drop(mExit, keep);
    Drop(mOver, keep);
}

// A script without the matching method leaves the callback empty, and CallAction then returns
// without doing anything; this holds for all five.
void ScriptInterfaceMouse::OnPointerDown() { CallAction(mDown); }
void ScriptInterfaceMouse::OnPointerDrag() { CallAction(mDrag); }
void ScriptInterfaceMouse::OnPointerEnter() { CallAction(mEnter); }
void ScriptInterfaceMouse::OnPointerExit() { CallAction(mExit); }
void ScriptInterfaceMouse::OnPointerOver() { CallAction(mOver); }

}  // namespace Corvantis::ScriptInterface

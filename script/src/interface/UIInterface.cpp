/*
 * Plays UI animations step by step and tells scripts when they end. CustomAnimator keeps the
 * engine's animation player disabled and advances it from a late update; when a state is done it
 * stops and runs its end callback. UIInterface collects the UIAnimators of its game object by
 * type, keeps the current one in mCurAni and turns their callbacks into script calls.
 * InitInterface has to run before an animation can be found, and mState holds back script calls
 * while the interface is being shown or hidden.
 */
#include <corvantis/core/UpdateManagers.h>
#include <corvantis/script/interface/UIInterface.h>
#include <engine/errors.h>
#include <engine/scene.h>
#include <engine/time.h>

namespace Corvantis::ScriptInterface {

// ---- CustomAnimator

CustomAnimator::~CustomAnimator() = default;

void CustomAnimator::OnCreated() {
    UnScaledTime = false;
    mAnimator = GetGameObject().GetComponent<Engine::AnimationPlayer>();
    if (Engine::AnimationPlayer* player = mAnimator.Get(); player && player->IsEnabled()) {
        player->SetEnabled(false);  // stepped by hand from here on
    }
    GetCanPlay();
    // The lambda asks this reference on each run instead of holding `this`, because OnDestroyed
    // keeps the update object until the end of the frame, when the component may be gone.
    Engine::Ref<CustomAnimator> self(this);
    lateUpdateobject = std::make_shared<UpdateSpace::UpdateObject>("CustomAnimator", [self] {
        if (CustomAnimator* animator = self.Get()) {
            animator->AniUpdate();
        }
    });
    lateUpdateobject->SetMaxTime(0);
    lateUpdateobject->SetOwner(&GameUpdateManager::Instance().LateUpdateList);
    SetEnabled(false);
}

// Returns nothing: it stores in CanPlay whether there is a player that knows State. The answer is
// a cached one, so it has to be renewed when State changes, as Play(state) does.
void CustomAnimator::GetCanPlay() {
    Engine::AnimationPlayer* player = mAnimator.Get();
    CanPlay = player && player->HasState(State);
}

// An empty `normalState` leaves State as it was, so a callback can be set without changing what is
// played.
void CustomAnimator::Init(std::function<void(const std::string&)> callback, const std::string& normalState) {
    mEndCallback = std::move(callback);
    if (!normalState.empty()) {
        State = normalState;
    }
}

// Asking for the state already playing lets it run on and returns true. When the player lacks a
// newly asked state, false comes back with the earlier animation already stopped.
bool CustomAnimator::Play(const std::string& state) {
    if (IsPlaying()) {
        if (State == state) {
            return true;
        }
        Stop();  // another state: start over with it
    }
    State = state;
    GetCanPlay();
    return Play();
}

bool CustomAnimator::Play() {
    if (!CanPlay) {
        return false;
    }
    if (IsPlaying()) {
        return true;
    }
    Engine::AnimationPlayer* player = mAnimator.Get();
    // CanPlay is only as fresh as the last lookup; the player may have gone since.
    if (!player) {
        CanPlay = false;
        return false;
    }
    // The player stays disabled while it plays. AniUpdate alone moves it on, or time would pass
    // twice per frame.
    player->SetEnabled(false);
    player->Rebind();
    player->Play(State);
    SetEnabled(true);
    return true;
}

// Does not run the end callback, so UIInterface can replace one animation by another without the
// first reporting an end.
void CustomAnimator::Stop() {
    if (!CanPlay) {
        return;
    }
    if (Engine::AnimationPlayer* player = mAnimator.Get()) {
        player->SetEnabled(false);
    }
    SetEnabled(false);
}

// Stop comes before the callback because the callback may start the next animation, which a later
// Stop would end at once.
void CustomAnimator::GoToEnd() {
    Stop();
    if (mEndCallback) {
        auto callback = mEndCallback;  // the callback may replace or release ours
        callback(State);
    }
}

// Without a player or controller this counts as done, so nothing waits for an end that cannot
// come. A looping state never finishes by itself. For others 1.0 is one full pass: 0.9 is still
// playing, and 1.2 after a long frame is done.
bool CustomAnimator::IsDone() const {
    Engine::AnimationPlayer* player = mAnimator.Get();
    if (!player || !player->HasController()) {
        return true;
    }
    // A state of duration 0 or less has nothing to play through: done at once.
    return !player->CurrentStateLoops() && player->NormalizedTime() >= 1.0f;
}

void CustomAnimator::AniUpdate() {
    if (!CanPlay || !mAnimator) {
        SetEnabled(false);
        return;
    }
    float dt = UnScaledTime ? Engine::Time::UnscaledDeltaTime() : Engine::Time::DeltaTime();
    mAnimator->Advance(dt);
    // Tested after the advance, so the callback runs in the same update that reaches the end.
    // GoToEnd comes last because its callback may destroy this object.
    if (IsDone()) {
        GoToEnd();
    }
}

void CustomAnimator::RegLateUpdate() {
    if (lateUpdateobject) {
        lateUpdateobject->RegToOwner();
    }
}

void CustomAnimator::UnRegLateUpdate() {
    if (lateUpdateobject) {
        lateUpdateobject->UnRegToOwner();
    }
}

void CustomAnimator::OnActivated() { RegLateUpdate(); }
void CustomAnimator::OnDeactivated() { UnRegLateUpdate(); }

void CustomAnimator::OnDestroyed() {
    UnRegLateUpdate();
    // This may run inside the late update itself (an end callback destroying the object).
    if (auto update = std::move(lateUpdateobject)) {
        // The lambda holds `callback` only to delay its destruction and never calls it. Moving
        // lateUpdateobject out leaves it null, so RegLateUpdate and UnRegLateUpdate do nothing
        // from then on.
        auto callback = std::make_shared<std::function<void(const std::string&)>>(std::move(mEndCallback));
        GetGameObject().GetScene().ReleaseAtFrameEnd([update, callback] { update->Dispose(); });
    }
}

// ---- UIAnimator

void UIAnimator::OnCreated() { CustomAnimator::OnCreated(); }

// Only an animator of type Custom plays states by name. The others play their own State through
// Play(), as PlayUIAni does.
bool UIAnimator::Play(const std::string& state) {
    if (Type != UIAniType::Custom) {
        return false;
    }
    return CustomAnimator::Play(state);
}

// ---- UIInterface

Engine::GameObject* UIInterface::Item(const std::string& key) const {
    auto it = objectDic.find(key);
    return it == objectDic.end() ? nullptr : it->second.Get();
}

void UIInterface::InitInterface() {
    if (auto* player = GetGameObject().GetComponent<Engine::AnimationPlayer>()) {
        player->SetEnabled(false);
        player->Rebind();
    }
    Engine::Ref<UIInterface> self(this);
    for (const auto& component : GetGameObject().Components()) {
        auto* animator = dynamic_cast<UIAnimator*>(component.get());
        if (!animator || !animator->Object::IsAlive()) {
            continue;
        }
        // PlayUIAni looks animators up by type, so a second one of the same type could not be
        // reached.
        if (mAniMap.count(animator->Type)) {
            throw Engine::InvalidOperationError("two UI animators of type " +
                                                std::to_string(static_cast<int>(animator->Type)) + " on '" +
                                                GetGameObject().GetName() + "'");
        }
        mAniMap[animator->Type] = animator;
        animator->SetEnabled(false);
        // The end handler is chosen by type. For None it stays null and the animator gets no
        // callback.
        void (UIInterface::*end)() = nullptr;
        switch (animator->Type) {
            case UIAniType::Show: end = &UIInterface::OnShowAnimationEnd; break;
            case UIAniType::Hide: end = &UIInterface::OnHideAnimationEnd; break;
            case UIAniType::Normal: end = &UIInterface::OnNormalAnimationEnd; break;
            case UIAniType::Custom: end = &UIInterface::OnCustomAnimationEnd; break;
            case UIAniType::None: break;
        }
        if (end) {
            animator->Init([self, end](const std::string&) {
                if (UIInterface* ui = self.Get()) {
                    (ui->*end)();
                }
            });
        }
    }
    for (const UIObject& entry : objects) {
        if (objectDic.count(entry.key)) {
            throw Engine::InvalidOperationError("two objects named '" + entry.key + "' on '" +
                                                GetGameObject().GetName() + "'");
        }
        objectDic[entry.key] = entry.gameobject;
        // The object also becomes a member of the script object, named after its key. Without a
        // script object only Item can find it.
        if (mObject && mCodeTool) {
            mCodeTool->SetTargetMember(mObject, entry.key, Value(EngineHandle::Make(entry.gameobject.Get())));
        }
    }
}

// While showing or hiding, calls are dropped and give an empty Value. The show and hide end
// handlers therefore set mState to Normal before they call the script.
BehaviourInterfaceBase::Value UIInterface::CallScriptFunctionByNameParams(const std::string& name, Params params) {
    if (mState != UISate::Normal) {
        return Value();
    }
    return BehaviourInterfaceBase::CallScriptFunctionByNameParams(name, params);
}

// False means that no animation was started; SetActive then runs the end handler itself, as no
// callback will come.
bool UIInterface::PlayUIAni(UIAniType type) {
    auto it = mAniMap.find(type);
    UIAnimator* animator = it == mAniMap.end() ? nullptr : it->second.Get();
    if (!animator || !animator->CanPlay) {
        return false;
    }
    if (mCurAni.Get() == animator && animator->IsPlaying()) {
        return true;
    }
    if (UIAnimator* current = mCurAni.Get()) {
        current->Stop();
    }
    mCurAni = animator;
    return animator->Play();
}

// Showing activates the object before its animation, while hiding leaves it active until the
// animation has ended. Hiding an object that is already inactive does nothing, so the script gets
// no OnHideAnimationEnd.
void UIInterface::SetActive(bool active) {
    if (active) {
        GetGameObject().SetActive(true);
        mState = UISate::Showing;
        if (!PlayUIAni(UIAniType::Show)) {
            OnShowAnimationEnd();
        }
        return;
    }
    if (!GetGameObject().ActiveInHierarchy()) {
        return;
    }
    mState = UISate::Hidden;
    if (!PlayUIAni(UIAniType::Hide)) {
        GetGameObject().SetActive(false);
        OnHideAnimationEnd();
    }
}

void UIInterface::PlayAnimation(const std::string& state) {
    auto it = mAniMap.find(UIAniType::Custom);
    UIAnimator* custom = it == mAniMap.end() ? nullptr : it->second.Get();
    if (!custom) {
        return;
    }
    // The custom animator is not stopped here when it is already current: its Play tells the same
    // state, which runs on, from another.
    if (UIAnimator* current = mCurAni.Get(); current && current != custom) {
        current->Stop();
    }
    mCurAni = custom;
    custom->Play(state);
}

void UIInterface::OnShowAnimationEnd() {
    // The result is ignored because an interface need not have a Normal animation.
    PlayUIAni(UIAniType::Normal);
    mState = UISate::Normal;
    CallScriptFunctionByName("OnShowAnimationEnd");
}

void UIInterface::OnHideAnimationEnd() {
    mState = UISate::Normal;
    GetGameObject().SetActive(false);
    CallScriptFunctionByName("OnHideAnimationEnd");
}

void UIInterface::OnNormalAnimationEnd() { CallScriptFunctionByName("OnNormalAnimationEnd"); }
void UIInterface::OnCustomAnimationEnd() { CallScriptFunctionByName("OnCustomAnimationEnd"); }

// After this PlayUIAni finds no animator and returns false until InitInterface has filled the map
// again.
void UIInterface::ClearScriptObject() {
    mCurAni.Reset();
    mAniMap.clear();
    BehaviourInterfaceBase::ClearScriptObject();
}

}  // namespace Corvantis::ScriptInterface

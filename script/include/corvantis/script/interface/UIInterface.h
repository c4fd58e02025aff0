#pragma once
// The animators of the script bridge and the screen-like script component.
//
// CustomAnimator drives the engine's animation player on its object by hand: it switches
// the player off (so it does not advance by itself), starts a state on it and steps it
// from a late update object while it plays, then calls its end callback with the state's
// name. It is enabled exactly while it plays. UIAnimator is one with a screen animation
// type (show, hide, normal, custom). UIInterface is a script component that shows and
// hides its object with those animations and hands named objects to its script.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <corvantis/core/UpdateObjects.h>
#include <corvantis/script/interface/BehaviourInterfaceBase.h>
#include <engine/animation.h>
#include <engine/component.h>
#include <engine/game_object.h>

namespace Corvantis::ScriptInterface {

enum class UIAniType : int { None = 0, Show = 1, Hide = 2, Normal = 3, Custom = 4 };
enum class UISate : int { Normal = 0, Showing = 1, Hidden = 2 };

class CustomAnimator : public Engine::Component {
public:
    std::string State;
    bool CanPlay = false;
    bool UnScaledTime = false;
    Engine::Ref<Engine::AnimationPlayer> mAnimator;
    std::function<void(const std::string&)> mEndCallback;
    std::shared_ptr<UpdateSpace::UpdateBase> lateUpdateobject;

    ~CustomAnimator() override;
    bool IsPlaying() const { return IsEnabled(); }
    virtual bool IsDone() const;
    void OnCreated() override;
    virtual void GetCanPlay();
    virtual void Init(std::function<void(const std::string&)> callback, const std::string& normalState = "");
    virtual bool Play(const std::string& state);
    virtual bool Play();
    virtual void Stop();
    virtual void GoToEnd();
    virtual void SetEnable(bool active) { SetEnabled(active); }
    virtual void RegLateUpdate();
    virtual void UnRegLateUpdate();
    void OnDestroyed() override;
    void OnDeactivated() override;
    void OnActivated() override;
    virtual void AniUpdate();
};

class UIAnimator : public CustomAnimator {
public:
    UIAniType Type = UIAniType::None;
    void OnCreated() override;
    // Only a Custom animator plays a state by name.
    bool Play(const std::string& state) override;
    using CustomAnimator::Play;
};

struct UIObject {
    std::string key;
    Engine::Ref<Engine::GameObject> gameobject;
};

class UIInterface : public BehaviourInterfaceBase {
public:
    std::int32_t Deep = 0;
    std::vector<UIObject> objects;
    std::map<std::string, Engine::Ref<Engine::GameObject>> objectDic;
    UISate mState = UISate::Normal;
    std::map<UIAniType, Engine::Ref<UIAnimator>> mAniMap;
    Engine::Ref<UIAnimator> mCurAni;

    // The object of that key, or nullptr.
    Engine::GameObject* Item(const std::string& key) const;
    bool PlayUIAni(UIAniType type);

    void InitInterface() override;
    Value CallScriptFunctionByNameParams(const std::string& name, Params params) override;
    void SetActive(bool active) override;
    void PlayAnimation(const std::string& state) override;
    void ClearScriptObject() override;

    virtual void OnShowAnimationEnd();
    virtual void OnHideAnimationEnd();
    virtual void OnNormalAnimationEnd();
    virtual void OnCustomAnimationEnd();
};

}  // namespace Corvantis::ScriptInterface

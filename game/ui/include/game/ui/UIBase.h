#pragma once
// The base of every screen component. A screen is a layout template under "UI/" whose
// root carries a UIBase; UIManager loads it once, then shows and hides it by activating
// and deactivating its object. The buttons of the layout reach the screen through their
// bindings: "BtnCall", "BtnPressDown" and "BtnPressUP" with a key string, and any other
// method name through OnObjectCall with the pressed object (list cells).

#include <any>
#include <cstdint>
#include <string>

#include <engine/audio.h>
#include <engine/component.h>
#include <engine/ui.h>

class UIBase : public Engine::Component, public Engine::UIEventReceiver {
public:
    // The depth, set in the screen's template: larger is drawn on top.
    std::int32_t deep = 0;

    const std::string& Key() const { return mKey; }
    void SetKey(std::string key) { mKey = std::move(key); }
    bool Actived() const { return mActived; }
    void SetActived(bool actived) { mActived = actived; }
    bool IsCanUpdate() const { return mIsCanUpdate; }
    void SetIsCanUpdate(bool canUpdate) { mIsCanUpdate = canUpdate; }
    bool IsDisposed() const { return isDisposed; }
    const std::any& Data() const { return mData; }

    void OnCreated() override {}
    void OnActivated() override;
    void OnDeactivated() override;
    void OnDestroyed() override {}
    virtual void Init(const std::string& newKey);
    virtual void SetData(std::any newData);
    // Shows or hides the screen through the manager's bookkeeping; autorelease is ignored.
    virtual void SetActive(bool active, bool autorelease);
    virtual void Dispose();
    virtual void Rest() {}
    virtual void PlayAudio(const Engine::AudioClipRef& clip);
    virtual void BtnCall(const std::string& /*key*/) {}
    virtual void BtnPressDown(const std::string& /*key*/) {}
    virtual void BtnPressUP(const std::string& /*key*/) {}
    virtual void UpdateUI(float /*dt*/) {}
    virtual void UpdateUIDate() {}
    // The button a pop-up focuses when it opens (Confirm then presses it), or nullptr for
    // a screen that leaves the focus where it is.
    virtual Engine::GameObject* DefaultButton() { return nullptr; }

    // A binding other than the three button calls, with the pressed object; false when the
    // screen has no such operation.
    virtual bool OnObjectCall(const std::string& /*method*/, Engine::GameObject& /*sender*/) { return false; }
    bool OnUIEvent(const std::string& method, const std::string& arg, Engine::GameObject& sender) override;
    // The buttons' click, through the audio manager (so the sound switch reaches it).
    static constexpr const char* kClickSound = "Sounds/click";
    static void PlayClick();

protected:
    std::string mKey;
    std::any mData;
    bool mActived = false;
    bool isDisposed = false;
    bool mIsCanUpdate = false;
};

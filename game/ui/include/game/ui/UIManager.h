#pragma once
// The screen manager: a component on the UI root object ("UI/UIRoot"). It loads a screen
// from "UI/<name>" the first time it is asked for and keeps it for the run, shows and
// hides screens, keeps their draw order by depth, and gives every shown screen a call per
// frame (UpdateUI) and a data refresh about five times a second (UpdateUIDate).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <corvantis/core/UpdateObjects.h>
#include <engine/component.h>
#include <engine/object.h>

#include "game/ui/UIBase.h"

class UIManager : public Engine::Component {
public:
    static constexpr const char* sRootPfbName = "UIRoot";
    static constexpr const char* sUIFolder = "UI/";

    // The manager, made on first use from the root template; nullptr when that template
    // is missing (the program then has no screens).
    static UIManager* Instance();

    static UIBase* Show(const std::string& name, bool addStack);
    static void Hide(const std::string& name);
    // Hides every shown screen except `exceptional` ("" hides them all).
    static void HideAll(const std::string& exceptional = "");
    static bool IsShow(const std::string& name);
    // The shown screen of that name as T, or nullptr when it is not shown.
    template <class T>
    static T* Get(const std::string& name) {
        UIManager* manager = Instance();
        return manager ? dynamic_cast<T*>(manager->_Get(name)) : nullptr;
    }
    static void AddShowCache(const std::string& name);
    static void AddHideCache(const std::string& name);
    static void RemoveFromAllCache(const std::string& name);
    static void ReleaseUI(const std::string& name);
    static void ReleaseAllHide();

    UIBase* _Show(const std::string& name, bool addStack);
    void _Hide(const std::string& name);
    void _HideAll(const std::string& exceptional);
    bool _IsShow(const std::string& name) const;
    UIBase* _Get(const std::string& name) const;
    void _AddShowCache(const std::string& name);
    void _AddHideCache(const std::string& name);
    void _RemoveFromAllCache(const std::string& name);
    void _ReleaseUI(const std::string& name);
    void _ReleaseAllHide();

    UIBase* LoadUI(const std::string& name);
    void ShortUI(UIBase* nowUI);
    static std::int32_t UIShortFun(const UIBase& a, const UIBase& b);
    UIBase* ShowStackUI();
    void ClearStack();
    void UIUpdate();

    void OnCreated() override;
    void OnDestroyed() override;

    const std::vector<std::string>& Stack() const { return UIStack; }
    float DataTimer() const { return dataTimer; }
    // The loaded screen of that name, shown or not.
    UIBase* Cached(const std::string& name) const;

    std::map<std::string, Engine::Ref<UIBase>> mUiCache;
    std::map<std::string, Engine::Ref<UIBase>> mShowList;
    std::map<std::string, Engine::Ref<UIBase>> mHideList;
    std::vector<Engine::Ref<UIBase>> updateList;
    std::vector<std::string> UIStack;
    float dataTimer = 0;

private:
    std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> mUpdate;
};

/*
 * Loads screens on demand, tracks which are shown or hidden, and drives their updates. _Show finds
 * or loads a screen and calls its SetActive, which comes back through AddShowCache to fill the
 * lists; hiding and disposal make the same round trip through the screen. The loaded-screen map is
 * what the other lists are filled from, so a name must be in it before it can be listed as shown
 * or hidden. The lists hold handles, which are checked again after calls into a screen because
 * such a call may destroy it.
 */
#include "game/ui/UIManager.h"

#include <algorithm>

#include <corvantis/core/DLog.h>
#include <corvantis/core/UpdateManagers.h>
#include <engine/game_object.h>
#include <engine/resources.h>
#include <engine/scene.h>
#include <engine/time.h>
#include <engine/transform.h>
#include <engine/world.h>

namespace {

// The world's screen manager: a handle, so a destroyed manager reads as none, in a slot the
// world owns, so a new world starts with none.
struct ManagerSlot {
    Engine::Ref<UIManager> manager;
};

constexpr float kDataInterval = 0.2f;

// A name that was never stored and a handle whose screen is gone both give nullptr, so callers
// need only one test.
UIBase* Live(const std::map<std::string, Engine::Ref<UIBase>>& map, const std::string& name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second.Get();
}

}  // namespace

UIManager* UIManager::Instance() {
    ManagerSlot& slot = Engine::World::Current().Own<ManagerSlot>();
    if (UIManager* live = slot.manager.Get()) {
        return live;
    }
    std::string path = std::string(sUIFolder) + sRootPfbName;
    Engine::GameObject* root = Engine::Resources::Instantiate(Engine::World::Current(), path);
    if (!root) {
        return nullptr;
    }
    // Loaded screens are parented below this root, so they outlast a scene change together with
    // it.
    root->GetScene().SurviveSceneChange(*root);
    root->SetName(sRootPfbName);
    UIManager& manager = root->AddComponent<UIManager>();
    slot.manager = Engine::Ref<UIManager>(&manager);
    return &manager;
}

void UIManager::OnCreated() {
    // The callback captures this, so OnDestroyed has to unregister and dispose of it before the
    // manager goes away.
    mUpdate = std::make_shared<Corvantis::UpdateSpace::UpdateObject>("UIManager", [this] { UIUpdate(); });
    mUpdate->SetMaxTime(0);
    Corvantis::GameUpdateManager::RegUpdate(mUpdate);
}

void UIManager::OnDestroyed() {
    if (mUpdate) {
        // The dispatcher may already be gone when the whole scene is torn down.
        if (Corvantis::GameUpdateManager::Existing()) {
            Corvantis::GameUpdateManager::UnRegUpdate(mUpdate);
        }
        mUpdate->Dispose();
        mUpdate.reset();
    }
    // The slot is cleared only if it refers to this manager; another manager's entry is left
    // alone.
    if (ManagerSlot* slot = GetGameObject().GetWorld().FindOwned<ManagerSlot>(); slot && slot->manager.SameAs(this)) {
        slot->manager.Reset();
    }
}

// ---- Static forwarding

UIBase* UIManager::Show(const std::string& name, bool addStack) {
    UIManager* m = Instance();
    return m ? m->_Show(name, addStack) : nullptr;
}
void UIManager::Hide(const std::string& name) {
    if (UIManager* m = Instance()) {
        m->_Hide(name);
    }
}
void UIManager::HideAll(const std::string& exceptional) {
    if (UIManager* m = Instance()) {
        m->_HideAll(exceptional);
    }
}
bool UIManager::IsShow(const std::string& name) {
    UIManager* m = Instance();
    return m && m->_IsShow(name);
}
void UIManager::AddShowCache(const std::string& name) {
    if (UIManager* m = Instance()) {
        m->_AddShowCache(name);
    }
}
void UIManager::AddHideCache(const std::string& name) {
    if (UIManager* m = Instance()) {
        m->_AddHideCache(name);
    }
}
void UIManager::RemoveFromAllCache(const std::string& name) {
    if (UIManager* m = Instance()) {
        m->_RemoveFromAllCache(name);
    }
}
void UIManager::ReleaseUI(const std::string& name) {
    if (UIManager* m = Instance()) {
        m->_ReleaseUI(name);
    }
}
void UIManager::ReleaseAllHide() {
    if (UIManager* m = Instance()) {
        m->_ReleaseAllHide();
    }
}

// ---- Loading and showing

UIBase* UIManager::Cached(const std::string& name) const { return Live(mUiCache, name); }

UIBase* UIManager::LoadUI(const std::string& name) {
    std::shared_ptr<const Engine::Template> source;
    try {
        source = Engine::Resources::LoadTemplate(GetGameObject().GetWorld(), std::string(sUIFolder) + name);
    } catch (const Engine::TemplateError& e) {
        // A screen whose template cannot be built (a component type this program does not
        // register, a malformed file) is reported and treated as missing: the game goes on.
        DLog::LogError(e.what());
        return nullptr;
    }
    if (!source) {
        return nullptr;
    }
    // Built below an inactive holder, so the copy starts inactive and none of its
    // activation hooks run until it is shown.
    Engine::GameObject& holder = GetGameObject().GetScene().CreateGameObject("loading");
    holder.SetActive(false);
    Engine::GameObject* copy = nullptr;
    try {
        copy = &source->Instantiate(&holder.GetTransform());
    } catch (const Engine::TemplateError& e) {
        holder.GetScene().Destroy(&holder);
        DLog::LogError(e.what());
        return nullptr;
    } catch (...) {
        holder.GetScene().Destroy(&holder);
        throw;
    }
    // The copy needs its own inactive flag before it leaves the inactive holder, or moving it
    // under the manager's root could activate it too early.
    copy->SetActive(false);
    std::string copyName = copy->GetName();
    // Removes every "(Clone)", 7 characters each: "UIDemo(Clone)" becomes "UIDemo". This affects
    // the object's name only; the cache uses the requested name.
    for (std::size_t at = copyName.find("(Clone)"); at != std::string::npos; at = copyName.find("(Clone)")) {
        copyName.erase(at, 7);
    }
    copy->SetName(copyName);
    // The copy must move out before the holder is destroyed, or it would be destroyed as the
    // holder's child.
    copy->GetTransform().SetParent(&GetTransform(), false);
    holder.GetScene().Destroy(&holder);

    UIBase* screen = copy->GetComponent<UIBase>();
    if (!screen) {
        DLog::LogError("UI未能找到 UIBase 接口.");
        copy->GetScene().Destroy(copy);
        return nullptr;
    }
    // The key must equal the cache name, since the screen later passes Key() back to have itself
    // listed, hidden or removed.
    screen->Init(name);
    mUiCache[name] = Engine::Ref<UIBase>(screen);
    return screen;
}

UIBase* UIManager::_Show(const std::string& name, bool addStack) {
    if (name.empty()) {
        return nullptr;
    }
    UIBase* screen = Cached(name);
    if (!screen) {
        screen = LoadUI(name);
        if (!screen) {
            return nullptr;
        }
    }
    // A screen already shown is returned as it is: no second stack entry, no new sorting and no
    // change of focus.
    if (screen->Actived()) {
        return screen;
    }
    Engine::Ref<UIBase> keep(screen);
    screen->SetActive(true, false);
    // The screen's own activation may have released it.
    screen = keep.Get();
    if (!screen) {
        return nullptr;
    }
    if (addStack) {
        UIStack.push_back(name);
    }
    ShortUI(screen);
    // A pop-up takes the keys' focus on its main button, so one Confirm acts on it and no
    // focus frame is left on the screen below.
    if (Engine::GameObject* button = screen->DefaultButton()) {
        Engine::UIFocus::SetFocus(button);
    }
    return screen;
}

void UIManager::_Hide(const std::string& name) {
    if (name.empty()) {
        return;
    }
    UIBase* screen = Cached(name);
    if (screen && screen->Actived()) {
        screen->SetActive(false, false);
    }
}

void UIManager::_HideAll(const std::string& exceptional) {
    // Names are copied first because hiding a screen erases its entry from mShowList, which would
    // upset a direct walk over the map.
    std::vector<std::string> names;
    for (const auto& [name, screen] : mShowList) {
        names.push_back(name);
    }
    for (std::size_t i = names.size(); i-- > 0;) {
        if (!exceptional.empty() && names[i] == exceptional) {
            continue;
        }
        _Hide(names[i]);
    }
}

bool UIManager::_IsShow(const std::string& name) const { return Live(mShowList, name) != nullptr; }

UIBase* UIManager::_Get(const std::string& name) const { return Live(mShowList, name); }

std::int32_t UIManager::UIShortFun(const UIBase& a, const UIBase& b) {
    return a.deep < b.deep ? -1 : (a.deep > b.deep ? 1 : 0);
}

// Orders all loaded screens, hidden ones included. Depths A=0, B=10, C=5 give sibling indexes A=0,
// C=1, B=2, so the deepest value comes last. Equal depths keep the map's name order, because the
// sort is stable.
void UIManager::ShortUI(UIBase* /*nowUI*/) {
    std::vector<UIBase*> screens;
    for (const auto& [name, ref] : mUiCache) {
        if (UIBase* screen = ref.Get()) {
            screens.push_back(screen);
        }
    }
    std::stable_sort(screens.begin(), screens.end(),
                     [](const UIBase* a, const UIBase* b) { return UIShortFun(*a, *b) < 0; });
    for (std::size_t i = 0; i < screens.size(); ++i) {
        screens[i]->GetTransform().SetSiblingIndex(static_cast<int>(i));
    }
}

// ---- Bookkeeping

void UIManager::_AddShowCache(const std::string& name) {
    UIBase* screen = Cached(name);
    if (!screen) {
        return;
    }
    if (!Live(mShowList, name)) {
        mShowList[name] = Engine::Ref<UIBase>(screen);
    }
    mHideList.erase(name);
    // One entry per screen, so repeated show calls do not make it update twice in a frame.
    if (std::find(updateList.begin(), updateList.end(), Engine::Ref<UIBase>(screen)) == updateList.end()) {
        updateList.emplace_back(screen);
    }
}

void UIManager::_AddHideCache(const std::string& name) {
    UIBase* screen = Cached(name);
    // Erased before the null test, so a stale entry disappears even when the screen itself no
    // longer exists.
    mShowList.erase(name);
    if (!screen) {
        return;
    }
    if (!Live(mHideList, name)) {
        mHideList[name] = Engine::Ref<UIBase>(screen);
    }
    std::erase(updateList, Engine::Ref<UIBase>(screen));
}

void UIManager::_RemoveFromAllCache(const std::string& name) {
    if (name.empty()) {
        return;
    }
    // The update list is searched by handle, so the screen must be looked up before its cache
    // entry is erased. UIStack keeps the name, and showing it from there loads the screen again.
    if (UIBase* screen = Cached(name)) {
        std::erase(updateList, Engine::Ref<UIBase>(screen));
    }
    mShowList.erase(name);
    mHideList.erase(name);
    mUiCache.erase(name);
}

void UIManager::_ReleaseUI(const std::string& name) {
    if (UIBase* screen = Cached(name)) {
        // Dispose calls back into _RemoveFromAllCache, so the lists need no cleaning here.
        screen->Dispose();
    }
}

void UIManager::_ReleaseAllHide() {
    // Copied for the same reason as in _HideAll: each release erases from mHideList.
    std::vector<std::string> names;
    for (const auto& [name, screen] : mHideList) {
        names.push_back(name);
    }
    for (std::size_t i = names.size(); i-- > 0;) {
        _ReleaseUI(names[i]);
    }
}

// ---- The stack and the frame

UIBase* UIManager::ShowStackUI() {
    if (UIStack.empty()) {
        return nullptr;
    }
    // Copied before pop_back destroys the string. With A then B on the stack, this shows B and
    // leaves A; passing false keeps B from being pushed again.
    std::string name = UIStack.back();
    UIStack.pop_back();
    return _Show(name, false);
}

void UIManager::ClearStack() { UIStack.clear(); }

void UIManager::UIUpdate() {
    // Screens run on real time: they stay alive while the game is paused.
    float dt = Engine::Time::UnscaledDeltaTime(GetGameObject().GetWorld());
    dataTimer += dt;
    bool refresh = dataTimer > kDataInterval;
    // A screen's call may show or hide screens: walk by index, re-checking the size.
    for (std::size_t i = updateList.size(); i-- > 0;) {
        // If three entries shrink to one during the call at index 2, index 1 is skipped here and
        // index 0 still runs.
        if (i >= updateList.size()) {
            continue;
        }
        UIBase* screen = updateList[i].Get();
        if (!screen || !screen->IsCanUpdate()) {
            continue;
        }
        Engine::Ref<UIBase> keep(screen);
        screen->UpdateUI(dt);
        // UpdateUI may have hidden or destroyed the screen, so the handle and the update
        // permission are both read again before the data refresh.
        if (refresh && (screen = keep.Get()) && screen->IsCanUpdate()) {
            screen->UpdateUIDate();
        }
    }
    // Drops handles left by screens destroyed without Dispose; doing it after the walk leaves the
    // indexes above undisturbed.
    std::erase_if(updateList, [](const Engine::Ref<UIBase>& s) { return s.IsEmpty(); });
    if (refresh) {
        // The excess is dropped, not carried over: with frames of 0.06 s the refresh comes on the
        // fourth, at 0.24, and counting restarts from 0.
        dataTimer = 0;
    }
}

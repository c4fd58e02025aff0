/*
 * Connects the engine's frame callbacks to lists of update objects. GameUpdateManager has four
 * lists, for the frame, fixed step, late frame and GUI hooks, each run only while its flag is on.
 * PublicUpdateManager has one list and switches its game object off once that list is empty;
 * AddUpdate switches it on again. The calls that remove or clear go through Existing(), so that
 * they need not create a manager just to take something out of it.
 */
#include <corvantis/core/UpdateManagers.h>

namespace Corvantis {

// ---- GameUpdateManager ----

GameUpdateManager::GameUpdateManager() {
    SetFrameHooks(Engine::kFrameHook | Engine::kFixedStepHook | Engine::kLateFrameHook | Engine::kGuiHook);
}

GameUpdateManager& GameUpdateManager::Instance() {
    return ManagerSingleton<GameUpdateManager>::Instance("GameUpdateManager");
}

void GameUpdateManager::UnRegUpdate(const std::shared_ptr<UpdateBase>& act) {
    if (auto* manager = Existing()) {
        manager->UpdateList.Remove(act);
    }
}
void GameUpdateManager::UnRegFixedUpdate(const std::shared_ptr<UpdateBase>& act) {
    if (auto* manager = Existing()) {
        manager->FixedUpdateList.Remove(act);
    }
}
void GameUpdateManager::UnRegLateUpdate(const std::shared_ptr<UpdateBase>& act) {
    if (auto* manager = Existing()) {
        manager->LateUpdateList.Remove(act);
    }
}
void GameUpdateManager::UnGUIUpdate(const std::shared_ptr<UpdateBase>& act) {
    if (auto* manager = Existing()) {
        manager->OnGUIList.Remove(act);
    }
}

void GameUpdateManager::Clear() {
    if (auto* manager = Existing()) {
        manager->ClearLists();
    }
}

void GameUpdateManager::ClearLists() {
    UpdateList.Clear();
    FixedUpdateList.Clear();
    LateUpdateList.Clear();
    OnGUIList.Clear();
}

// Disposes whatever is still registered, since Clear disposes each object it takes out.
void GameUpdateManager::OnDestroyed() { ClearLists(); }

void GameUpdateManager::OnFrame() {
    if (mIsUpdate) {
        UpdateList.Update();
    }
}
void GameUpdateManager::OnFixedStep() {
    if (mIsFixedUpdate) {
        FixedUpdateList.Update();
    }
}
void GameUpdateManager::OnLateFrame() {
    if (mIsLateUpdate) {
        LateUpdateList.Update();
    }
}
void GameUpdateManager::OnGui() {
    if (mIsGUIUpdate) {
        OnGUIList.Update();
    }
}

// ---- PublicUpdateManager ----

PublicUpdateManager::PublicUpdateManager() { SetFrameHooks(Engine::kFrameHook); }

PublicUpdateManager& PublicUpdateManager::Instance() {
    return ManagerSingleton<PublicUpdateManager>::Instance("PublicUpdateManager");
}

void PublicUpdateManager::AddUpdate(const std::shared_ptr<UpdateBase>& obj) {
    Instance().mUpdateList.Add(obj);
    // OnFrame may have switched the manager off; the object is added first so that the list is not
    // empty when it wakes.
    SetActive(true);
}

void PublicUpdateManager::RemoveUpdate(const std::shared_ptr<UpdateBase>& obj) {
    if (auto* manager = Existing()) {
        manager->mUpdateList.Remove(obj);
    }
}

void PublicUpdateManager::SetActive(bool active) {
    Engine::GameObject& object = Instance().GetGameObject();
    if (object.ActiveSelf() != active) {
        object.SetActive(active);
    }
}

void PublicUpdateManager::OnDestroyed() {
    // Comes before Clear, which runs the objects' release code; that code may call the static
    // methods of this class.
    ManagerSingleton<PublicUpdateManager>::Forget();
    mUpdateList.Clear();
}

void PublicUpdateManager::OnFrame() {
    mUpdateList.Update();
    // Checked after the pass, when objects added during it have joined the list and removed ones
    // have left.
    if (mUpdateList.Count() == 0) {
        GetGameObject().SetActive(false);
    }
}

}  // namespace Corvantis

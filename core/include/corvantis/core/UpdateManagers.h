/*
 * Static calls find the live manager through the shared singleton and pass shared update objects
 * into lists that are plain members of it. Registrations therefore belong to one instance: a
 * manager made after another was destroyed does not inherit them. The lists take no lock, so
 * registration and frame hooks must stay on the main thread.
 */
#pragma once
// The dispatchers that run the update lists from the engine's frame hooks.
//
// GameUpdateManager owns the game's four lists (per frame, fixed step, late, GUI).
// PublicUpdateManager owns one per-frame list of background jobs (HTTP requests,
// downloads, unzipping) and switches its object off while that list is empty.

#include <memory>

#include <corvantis/core/MonoManagerBase.h>
#include <corvantis/core/UpdateObjects.h>

namespace Corvantis {

class GameUpdateManager : public MonoManagerBase {
public:
    using UpdateBase = UpdateSpace::UpdateBase;

    GameUpdateManager();
    static GameUpdateManager& Instance();
    // Gives nullptr when no manager is live, so teardown code can look for one without bringing a
    // new scene object into being.
    static GameUpdateManager* Existing() { return ManagerSingleton<GameUpdateManager>::Existing(); }

    // Goes through Instance(), so registering may create the manager. An object registered from a
    // callback of the same list waits until that pass ends; after registering A, B, then C, a pass
    // runs C, B, A.
    static void RegUpdate(const std::shared_ptr<UpdateBase>& act) { Instance().UpdateList.Add(act); }
    static void RegFixedUpdate(const std::shared_ptr<UpdateBase>& act) { Instance().FixedUpdateList.Add(act); }
    static void RegLateUpdate(const std::shared_ptr<UpdateBase>& act) { Instance().LateUpdateList.Add(act); }
    static void RegGUIUpdate(const std::shared_ptr<UpdateBase>& act) { Instance().OnGUIList.Add(act); }
    static void UnRegUpdate(const std::shared_ptr<UpdateBase>& act);
    static void UnRegFixedUpdate(const std::shared_ptr<UpdateBase>& act);
    static void UnRegLateUpdate(const std::shared_ptr<UpdateBase>& act);
    static void UnGUIUpdate(const std::shared_ptr<UpdateBase>& act);
    static void Clear();

    void OnDestroyed() override;
    void OnFrame() override;
    void OnFixedStep() override;
    void OnLateFrame() override;
    void OnGui() override;

    bool mIsFixedUpdate = true;
    bool mIsUpdate = true;
    bool mIsLateUpdate = true;
    bool mIsGUIUpdate = true;
    UpdateSpace::UpdateObjectVector UpdateList{UpdateSpace::UpdateType::Update};
    UpdateSpace::UpdateObjectVector FixedUpdateList{UpdateSpace::UpdateType::Fixed};
    UpdateSpace::UpdateObjectVector LateUpdateList{UpdateSpace::UpdateType::Late};
    UpdateSpace::UpdateObjectVector OnGUIList{UpdateSpace::UpdateType::GUI};

private:
    void ClearLists();
};

class PublicUpdateManager : public MonoManagerBase {
public:
    using UpdateBase = UpdateSpace::UpdateBase;

    PublicUpdateManager();
    static PublicUpdateManager& Instance();
    static PublicUpdateManager* Existing() { return ManagerSingleton<PublicUpdateManager>::Existing(); }

    // The reference points into the live manager, so fetch it again rather than keep it beyond
    // that manager's destruction.
    static UpdateSpace::UpdateObjectVector& UpdateList() { return Instance().mUpdateList; }
    static void AddUpdate(const std::shared_ptr<UpdateBase>& obj);
    static void RemoveUpdate(const std::shared_ptr<UpdateBase>& obj);
    static void SetActive(bool active);

    void OnDestroyed() override;
    void OnFrame() override;

    // Has the same kind as the game's per-frame list, so Type() cannot tell the two apart; compare
    // an object's Owner() instead.
    UpdateSpace::UpdateObjectVector mUpdateList{UpdateSpace::UpdateType::Update};
};

}  // namespace Corvantis

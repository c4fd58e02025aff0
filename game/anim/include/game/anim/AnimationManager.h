#pragma once
// Advances every running tween step or combination once per frame, in the late phase of
// the update dispatcher. One per run, on a scene object "AnimationManager" that survives
// scene changes.

#include <cstdint>
#include <memory>
#include <vector>

#include <corvantis/core/MonoManagerBase.h>
#include <corvantis/core/UpdateObjects.h>

#include "game/anim/AnimationBase.h"

class AnimationManager : public Corvantis::MonoManagerBase {
public:
    // The manager, created on first use.
    static AnimationManager& Instance();
    static AnimationManager* Existing();

    // Appends unless already running.
    static void Add(const std::shared_ptr<Animation::AnimationBase>& ani);
    static void Remove(const Animation::AnimationBase* ani);
    static void RemoveAt(int index);

    // Once per frame: from the newest entry to the oldest, update each and let the dead
    // and the done go.
    void AniUpdate();

    void OnDestroyed() override;

    std::vector<std::shared_ptr<Animation::AnimationBase>> mAniList;
    int mAniCount = 0;

private:
    void Register();
    void TakeOut(const Animation::AnimationBase* ani, std::size_t hint);

    std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> mUpdate;
    std::vector<std::shared_ptr<Animation::AnimationBase>> mReleased;
    int mPassDepth = 0;
    std::uint32_t mPassCount = 0;
};

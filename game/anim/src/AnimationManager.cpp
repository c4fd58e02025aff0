#include "game/anim/AnimationManager.h"

#include <algorithm>

#include <corvantis/core/UpdateManagers.h>
#include <engine/time.h>

using Animation::AnimationBase;

namespace {
// How far ahead the walk fetches an entry.
constexpr std::size_t kPrefetchEntry = 12;
}  // namespace

AnimationManager& AnimationManager::Instance() {
    return Corvantis::ManagerSingleton<AnimationManager>::Instance("AnimationManager",
                                                                   [](AnimationManager& m) { m.Register(); });
}

AnimationManager* AnimationManager::Existing() { return Corvantis::ManagerSingleton<AnimationManager>::Existing(); }

void AnimationManager::Register() {
    // The key is the screen manager's: the dispatcher's reports name both the same way.
    Engine::Ref<AnimationManager> self(this);
    mUpdate = std::make_shared<Corvantis::UpdateSpace::UpdateObject>("UIManager", [self] {
        if (AnimationManager* manager = self.Get()) {
            manager->AniUpdate();
        }
    });
    mUpdate->SetMaxTime(0);
    Corvantis::GameUpdateManager::RegLateUpdate(mUpdate);
}

void AnimationManager::Add(const std::shared_ptr<AnimationBase>& ani) {
    if (!ani) {
        return;
    }
    AnimationManager& manager = Instance();
    if (ani->mListed) {
        return;
    }
    ani->mListed = true;
    manager.mAniList.push_back(ani);
    manager.mAniCount = static_cast<int>(manager.mAniList.size());
}

void AnimationManager::Remove(const AnimationBase* ani) {
    AnimationManager* manager = Existing();
    if (!manager || !ani || !ani->mListed) {
        return;
    }
    manager->TakeOut(ani, manager->mAniList.size());
}

void AnimationManager::RemoveAt(int index) {
    AnimationManager* manager = Existing();
    if (!manager || index < 0 || static_cast<std::size_t>(index) >= manager->mAniList.size()) {
        return;
    }
    auto at = static_cast<std::size_t>(index);
    manager->TakeOut(manager->mAniList[at].get(), at);
}

void AnimationManager::TakeOut(const AnimationBase* ani, std::size_t hint) {
    std::size_t index = hint;
    if (index >= mAniList.size() || mAniList[index].get() != ani) {
        auto found =
            std::find_if(mAniList.begin(), mAniList.end(), [ani](const auto& entry) { return entry.get() == ani; });
        if (found == mAniList.end()) {
            return;
        }
        index = static_cast<std::size_t>(found - mAniList.begin());
    }
    // Released after the list is consistent again: the last owner may be this entry.
    std::shared_ptr<AnimationBase> released = std::move(mAniList[index]);
    mAniList.erase(mAniList.begin() + static_cast<std::ptrdiff_t>(index));
    mAniCount = static_cast<int>(mAniList.size());
    released->mListed = false;
    if (mPassDepth > 0) {
        mReleased.push_back(std::move(released));
    }
}

void AnimationManager::AniUpdate() {
    if (mAniList.empty()) {
        return;
    }
    float dt = Engine::Time::DeltaTime(GetGameObject().GetWorld());
    // Entries taken out during the walk are released after it: a callback may stop the
    // very animation that is running it.
    struct Pass {
        AnimationManager& m;
        std::uint32_t id;
        explicit Pass(AnimationManager& manager) : m(manager), id(++manager.mPassCount) {
            if (id == 0) {
                id = ++m.mPassCount;  // 0 is the mark of a step never updated
            }
            ++m.mPassDepth;
        }
        ~Pass() {
            if (--m.mPassDepth == 0) {
                m.mReleased.clear();
            }
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
    } pass(*this);
    for (std::size_t i = mAniList.size(); i-- > 0;) {
        if (i >= mAniList.size()) {
            continue;  // a callback removed entries behind us
        }
        // The entries live apart on the heap; fetch the coming ones while this one runs.
        if (i >= kPrefetchEntry) {
            mAniList[i - kPrefetchEntry]->PrefetchSelf();
        }
        AnimationBase* ani = mAniList[i].get();
        if (ani->mPass == pass.id) {
            continue;  // moved down by a removal below it: already updated in this walk
        }
        ani->mPass = pass.id;
        ani->Update(dt);
        if (ani->IsDead) {
            ani->Dispose();
            TakeOut(ani, i);
        } else if (ani->IsDone) {
            TakeOut(ani, i);
        }
    }
}

void AnimationManager::OnDestroyed() {
    if (mUpdate) {
        Corvantis::GameUpdateManager::UnRegLateUpdate(mUpdate);
        mUpdate->Dispose();
    }
    for (auto& ani : mAniList) {
        ani->mListed = false;
    }
    mAniList.clear();
    mAniCount = 0;
}

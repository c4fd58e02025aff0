/*
 * Runs a list of animations as if it were one, either step after step or all side by side.
 * Starting or rewinding the whole rewinds each step first, and Update then hands the elapsed time
 * down to the steps. Finished steps stay in the list so that a looping run can rewind them, while
 * dead ones are dropped.
 */
#include "game/anim/AnimationCombin.h"

namespace Animation {

AnimationCombin::AnimationCombin(const AnimationList& anis) { AddRange(anis); }

void AnimationCombin::Add(std::shared_ptr<AnimationBase> ani) {
    if (!ani) {
        return;
    }
    aniList.push_back(std::move(ani));
    aniCount = static_cast<int>(aniList.size());
}

void AnimationCombin::AddRange(const AnimationList& anis) {
    for (const auto& ani : anis) {
        Add(ani);
    }
}

void AnimationCombin::Start() {
    if (IsDead) {
        return;
    }
    Rest();
    AnimationBase::Start();
}

void AnimationCombin::Rest() {
    // A step may restart or extend the list from its own Rest; index anew each time.
    for (std::size_t i = 0; i < aniList.size(); ++i) {
        std::shared_ptr<AnimationBase> ani = aniList[i];
        ani->Rest();
    }
    AnimationBase::Rest();
}

// The index must be below the list size; nothing checks it here. Later steps slide down one place,
// so a queue's curIndex already names the following step after a removal.
void AnimationCombin::RemoveStep(std::size_t index) {
    aniList.erase(aniList.begin() + static_cast<std::ptrdiff_t>(index));
    aniCount = static_cast<int>(aniList.size());
}

// ---- AnimationQueue ----

std::shared_ptr<AnimationQueue> AnimationQueue::RunQueue(const AnimationList& anis) {
    auto queue = std::make_shared<AnimationQueue>(anis);
    queue->Start();
    return queue;
}

void AnimationQueue::Rest() {
    AnimationCombin::Rest();
    curIndex = 0;
}

void AnimationQueue::Update(float dt) {
    if (IsDead || IsDone || IsPause) {
        return;
    }
    // Finishing takes one more Update: with three steps curIndex becomes 3 when the last is done,
    // and the next call rewinds or ends the queue here.
    if (curIndex < 0 || static_cast<std::size_t>(curIndex) >= aniList.size()) {
        if (Loop) {
            Rest();
        } else {
            Done();
        }
        return;
    }
    auto index = static_cast<std::size_t>(curIndex);
    // Held here: the step's callback may change the list.
    std::shared_ptr<AnimationBase> step = aniList[index];
    step->Update(dt);
    // Once a callback has moved the step, index names another step or none, and removing or
    // advancing by it would hit the wrong one.
    if (index >= aniList.size() || aniList[index] != step) {
        return;
    }
    if (step->IsDead) {
        RemoveStep(index);
        if (aniList.empty()) {
            Dispose();
        }
        return;
    }
    if (step->IsDone) {
        ++curIndex;
    }
}

// ---- AnimationParallel ----

std::shared_ptr<AnimationParallel> AnimationParallel::RunParallel(const AnimationList& anis) {
    auto group = std::make_shared<AnimationParallel>(anis);
    group->Start();
    return group;
}

void AnimationParallel::Rest() { AnimationCombin::Rest(); }

void AnimationParallel::Update(float dt) {
    if (IsDead || IsDone || IsPause) {
        return;
    }
    bool updated = false;
    // Walking backwards means a removal shifts only entries already visited.
    for (std::size_t i = aniList.size(); i-- > 0;) {
        if (i >= aniList.size()) {
            continue;  // a callback shortened the list
        }
        std::shared_ptr<AnimationBase> ani = aniList[i];
        if (ani->IsDead) {
            RemoveStep(i);
            continue;
        }
        if (!ani->IsDone) {
            ani->Update(dt);
            updated = true;
        }
    }
    if (aniList.empty()) {
        Dispose();
        return;
    }
    // A step that ran keeps the group open even if it finished just now, so the group ends on a
    // later Update.
    if (!updated) {
        if (Loop) {
            Rest();
        } else {
            Done();
        }
    }
}

}  // namespace Animation

#pragma once
// Combinations of tween steps: one after another (AnimationQueue) or all at once
// (AnimationParallel), optionally looping. A running combination is one entry of the
// manager; it drives its steps itself.

#include <memory>
#include <vector>

#include "game/anim/AnimationBase.h"

namespace Animation {

using AnimationList = std::vector<std::shared_ptr<AnimationBase>>;

class AnimationCombin : public AnimationBase {
public:
    explicit AnimationCombin(const AnimationList& anis = {});

    // Empty entries are left out.
    void Add(std::shared_ptr<AnimationBase> ani);
    void AddRange(const AnimationList& anis);

    void Start() override;
    // Rests every step, then the combination itself.
    void Rest() override;
    void Update(float dt) override = 0;

    AnimationList aniList;
    int aniCount = 0;
    bool Loop = false;
    // The combination's completion callback: the same member as endCall.
    AniCallBack& FinishedDelgate = endCall;

protected:
    void RemoveStep(std::size_t index);
};

class AnimationQueue : public AnimationCombin {
public:
    using AnimationCombin::AnimationCombin;

    // Builds a queue of the steps and starts it.
    static std::shared_ptr<AnimationQueue> RunQueue(const AnimationList& anis);

    void Rest() override;
    void Update(float dt) override;

    int curIndex = 0;
};

class AnimationParallel : public AnimationCombin {
public:
    using AnimationCombin::AnimationCombin;

    // Builds a group of the steps and starts it.
    static std::shared_ptr<AnimationParallel> RunParallel(const AnimationList& anis);

    void Rest() override;
    void Update(float dt) override;
};

}  // namespace Animation

#pragma once
// A combination configured as data: its kind, whether it loops and its step records. The
// combination is built by InitAniCombin; until then the other operations do nothing.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/anim/AnimationCombin.h"
#include "game/anim/AnimationDate.h"

namespace Animation {

enum class AniCombinType : std::int32_t { single = 0, queue = 1, parallel = 2 };

// Spelling of a combination kind in data, or nullptr for an unknown value.
const char* AniCombinTypeName(AniCombinType type);

struct AniCombinObject {
    AniCombinType type = AniCombinType::queue;
    bool loop = false;
    std::vector<AnimationDate> aniDataList;
    std::shared_ptr<AnimationCombin> aniCombin;
    // Given to the steps whose record asks for a callback.
    AniCallBack callBackDelgate;

    // Builds the combination from the records. Records of an unknown kind are reported
    // and left out; an unknown combination kind with nothing built yet builds nothing.
    void InitAniCombin(AniCallBack callBack);
    void Add(std::shared_ptr<AnimationBase> ani);
    void AddRange(const AnimationList& anis);
    void Start();
    void Rest();
    void Stop();
    void Pause(bool pause);
};

}  // namespace Animation

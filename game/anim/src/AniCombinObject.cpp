/*
 * Turns a list of animation records into one runnable queue or parallel group and forwards
 * playback control to it. InitAniCombin has to come first: until it has built something, the other
 * operations do nothing. Start rewinds the group before starting it, so a finished combination
 * plays again from its beginning.
 */
#include "game/anim/AniCombinObject.h"

#include <corvantis/core/DLog.h>

namespace Animation {

const char* AniCombinTypeName(AniCombinType type) {
    switch (type) {
        case AniCombinType::single: return "single";
        case AniCombinType::queue: return "queue";
        case AniCombinType::parallel: return "parallel";
    }
    // Reached by a value outside the enumeration, such as one cast from a number; a caller has to
    // test for null.
    return nullptr;
}

void AniCombinObject::InitAniCombin(AniCallBack callBack) {
    callBackDelgate = std::move(callBack);
    // An empty list leaves an earlier combination in place, although the new callback is already
    // stored.
    if (aniDataList.empty()) {
        return;
    }
    switch (type) {
        case AniCombinType::single:
        // A single is built as a queue too, and nothing here limits it to one record.
        case AniCombinType::queue: aniCombin = std::make_shared<AnimationQueue>(); break;
        case AniCombinType::parallel: aniCombin = std::make_shared<AnimationParallel>(); break;
        default:
            // Another kind keeps what was built before; with nothing built there is
            // nothing to fill.
            if (!aniCombin) {
                DLog::LogErrorFormat("Unknown combination type {0}: no combination is built",
                                     static_cast<std::int32_t>(type));
                return;
            }
            break;
    }
    aniCombin->Loop = loop;
    for (std::size_t i = 0; i < aniDataList.size(); ++i) {
        const AnimationDate& data = aniDataList[i];
        // Only a record that asks for it is given the callback. A type that GetAnimation does not
        // know yields null, and the records after it are still built.
        std::shared_ptr<AnimationBase> step =
            AnimationBase::GetAnimation(data, data.needCallBack ? callBackDelgate : AniCallBack());
        if (!step) {
            DLog::LogErrorFormat("Unknown animation type {0} in step {1}: the step is left out",
                                 static_cast<std::int32_t>(data.aniType), i);
            continue;
        }
        aniCombin->Add(std::move(step));
    }
}

void AniCombinObject::Add(std::shared_ptr<AnimationBase> ani) {
    if (aniCombin) {
        aniCombin->Add(std::move(ani));
    }
}

void AniCombinObject::AddRange(const AnimationList& anis) {
    if (aniCombin) {
        aniCombin->AddRange(anis);
    }
}

void AniCombinObject::Start() {
    if (aniCombin) {
        aniCombin->Rest();
        aniCombin->Start();
    }
}

void AniCombinObject::Rest() {
    if (aniCombin) {
        aniCombin->Rest();
    }
}

void AniCombinObject::Stop() {
    if (aniCombin) {
        aniCombin->Stop();
    }
}

void AniCombinObject::Pause(bool pause) {
    if (aniCombin) {
        aniCombin->Pause(pause);
    }
}

}  // namespace Animation

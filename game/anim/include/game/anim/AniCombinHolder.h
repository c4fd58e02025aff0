#pragma once
// A component that carries a combination configured in its template ("combin") and, with
// "playOnStart", builds and starts it on its first frame. Destroying the holder ends the
// combination without calling back.

#include <engine/component.h>

#include "game/anim/AniCombinObject.h"

class AniCombinHolder : public Engine::Component {
public:
    void OnStarted() override;
    void OnDestroyed() override;

    Animation::AniCombinObject combin;
    bool playOnStart = false;
};

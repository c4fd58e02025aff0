#pragma once
// The part of a test's fresh run that a world does not hold: the process-wide holders that
// stay process-wide (the profile's fields, the settings, the platform's stand-ins, the
// default world), each registered with Engine::Statics, back at their start-up state while
// it lives and after it goes. Everything else of a run (scene, managers, stores, the game's
// session) belongs to the world the test makes and goes with it, so a fixture that holds
// one of these and a world of its own calls no reset itself.

#include <engine/statics.h>

namespace TestSupport {

class FreshStatics {
public:
    FreshStatics() { Engine::Statics::ResetAll(); }
    ~FreshStatics() { Engine::Statics::ResetAll(); }
    FreshStatics(const FreshStatics&) = delete;
    FreshStatics& operator=(const FreshStatics&) = delete;
};

}  // namespace TestSupport

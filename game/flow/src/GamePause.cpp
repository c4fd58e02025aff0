#include "game/flow/GamePause.h"

#include <cstdint>

#include <engine/time.h>
#include <engine/world.h>

#include "game/flow/SceneMain.h"
#include "game/ui/UIManager.h"

namespace GamePause {
namespace {

constexpr const char* kPanel = "UIPause";

// The pause of a run belongs to its world, as the time scale it holds at 0 does.
struct State {
    unsigned reasons = 0;
    std::uint64_t keyFrame = ~std::uint64_t{0};  // the frame of the last pause key
    float runningScale = 1;                      // the time scale to go back to
};

State& Get() { return Engine::World::Current().Own<State>(); }

void Apply(unsigned before) {
    Engine::World& world = Engine::World::Current();
    State& s = Get();
    if (before == 0 && s.reasons != 0) {
        const float scale = Engine::Time::TimeScale(world);
        s.runningScale = scale > 0 ? scale : 1.0f;
        Engine::Time::SetTimeScale(world, 0);
    } else if (before != 0 && s.reasons == 0) {
        Engine::Time::SetTimeScale(world, s.runningScale);
    }
}

}  // namespace

void Hold(PauseReason reason, bool on) {
    State& s = Get();
    unsigned before = s.reasons;
    if (on) {
        s.reasons |= static_cast<unsigned>(reason);
    } else {
        s.reasons &= ~static_cast<unsigned>(reason);
    }
    Apply(before);
}

bool IsHeld(PauseReason reason) { return (Get().reasons & static_cast<unsigned>(reason)) != 0; }

bool IsPaused() { return Get().reasons != 0; }

bool InPlay() {
    SceneMain* main = SceneMain::Main();
    return main && !main->IsPause && !main->isDead && !main->isWaitRelife;
}

bool OpenPanel() {
    if (IsHeld(PauseReason::Panel)) {
        return true;
    }
    if (!InPlay()) {
        return false;
    }
    Hold(PauseReason::Panel, true);
    UIManager::Show(kPanel, true);
    return true;
}

void ClosePanel() {
    UIManager::Hide(kPanel);
    // A panel the player can press is not under an ad: resume always resumes, even when
    // an ad's close was lost.
    Hold(PauseReason::FullScreenAd, false);
    Hold(PauseReason::Panel, false);
}

void OnPauseKey() {
    State& s = Get();
    std::uint64_t frame = Engine::Time::FrameCount(Engine::World::Current());
    if (s.keyFrame == frame) {
        return;
    }
    s.keyFrame = frame;
    if (IsHeld(PauseReason::Panel)) {
        ClosePanel();
    } else {
        OpenPanel();
    }
}

void OnApplicationPause(bool paused) {
    if (paused) {
        // Coming back (paused is false) does nothing, so the panel stays up until it is closed.
        OpenPanel();
    }
}

void Reset() {
    State& s = Get();
    unsigned before = s.reasons;
    s.reasons = 0;
    s.keyFrame = ~std::uint64_t{0};
    Apply(before);
}

}  // namespace GamePause

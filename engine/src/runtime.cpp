#include <engine/display.h>
#include <engine/input.h>
#include <engine/platform_log.h>
#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/time.h>

#include <chrono>
#include <thread>

#include "render/gui_internal.h"
#include "ui/dev_overlay_internal.h"
#include "window_front_end.h"

namespace Engine {
namespace {

Runtime* gCurrent = nullptr;

class HeadlessFrontEnd final : public FrontEnd {
public:
    bool PumpEvents() override { return true; }
    void Render() override {}
};

double ClockSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A fixed step may not fall behind without bound after a stall (debugger, slow disk).
constexpr int kMaxFixedStepsPerFrame = 8;

}  // namespace

Runtime::Runtime(RuntimeOptions options) : mOptions(std::move(options)) {
    PlatformLog::MarkMainThread();
    Time::ResetClock();
    Input::Reset();
    if (mOptions.headless) {
        mFrontEnd = std::make_unique<HeadlessFrontEnd>();
    } else {
        mFrontEnd = CreateWindowFrontEnd(mOptions);
    }
    mLastClock = ClockSeconds();
    gCurrent = this;
}

Runtime::~Runtime() {
    if (gCurrent == this) {
        gCurrent = nullptr;
    }
}

Runtime* Runtime::Current() { return gCurrent; }

void Runtime::SetFrontEnd(std::unique_ptr<FrontEnd> frontEnd) {
    if (frontEnd) {
        mFrontEnd = std::move(frontEnd);
    }
}

void Runtime::RunFixedSteps(float realDelta) {
    float fixed = Time::FixedDeltaTime();
    mFixedAccumulator += static_cast<double>(realDelta) * Time::TimeScale();
    int steps = 0;
    Time::SetInFixedStep(true);
    while (mFixedAccumulator >= fixed && steps < kMaxFixedStepsPerFrame) {
        mFixedAccumulator -= fixed;
        ++steps;
        if (mPhysicsStep) {
            double start = ClockSeconds();
            mPhysicsStep(fixed);
            mPhysicsSeconds += ClockSeconds() - start;
        }
        Scene::Get().RunFrameHooks(kFixedStepHook);
    }
    if (steps == kMaxFixedStepsPerFrame) {
        mFixedAccumulator = 0;
    }
    Time::SetInFixedStep(false);
}

void Runtime::Step() {
    double stepStart = ClockSeconds();
    mPhysicsSeconds = 0;
    Scene& scene = Scene::Get();
    float realDelta = mOptions.frameTime;
    if (!mOptions.headless) {
        double now = ClockSeconds();
        realDelta = static_cast<float>(std::min(now - mLastClock, 0.25));
        mLastClock = now;
    }
    Time::AdvanceFrame(realDelta);

    // The window's events first, so this frame's touches already hold them.
    if (!mFrontEnd->PumpEvents()) {
        RequestQuit(0);
    }
    Input::BeginFrame();
    scene.RunPendingSceneLoad();
    scene.RunStarts();
    RunFixedSteps(realDelta);
    scene.RunFrameHooks(kFrameHook);
    scene.RunRoutines();
    scene.RunFrameHooks(kLateFrameHook);
    scene.RunFrameHooks(kGuiHook);
    scene.UpdateVisibility();
    DevOverlayInternal::Draw();
    double drawStart = ClockSeconds();
    mFrontEnd->Render();
    double drawEnd = ClockSeconds();
    if (mAfterRender) {
        mAfterRender();
    }
    GuiInternal::EndFrame();
    scene.EndOfFrame();
    ++mFrames;
    auto ms = [](double seconds) { return static_cast<float>(seconds * 1000.0); };
    DevOverlayInternal::RecordFrame({ms(ClockSeconds() - stepStart), ms(drawStart - stepStart - mPhysicsSeconds),
                                     ms(mPhysicsSeconds), ms(drawEnd - drawStart)});
}

int Runtime::Run() {
    while (!mQuit && (mOptions.maxFrames < 0 || mFrames < mOptions.maxFrames)) {
        double frameStart = ClockSeconds();
        Step();
        int target = Display::Current().targetFrameRate;
        if (!mOptions.headless && !mFrontEnd->PacesFrames()) {
            double budget = 1.0 / (target > 0 ? target : 60);
            double left = budget - (ClockSeconds() - frameStart);
            if (left > 0) {
                std::this_thread::sleep_for(std::chrono::duration<double>(left));
            }
        }
    }
    NotifyApplicationQuit();
    return mExitCode;
}

void Runtime::SetApplicationFocus(bool focused) {
    if (mFocused != focused) {
        mFocused = focused;
        Scene::Get().BroadcastApplicationFocus(focused);
    }
    UpdatePaused();
}

void Runtime::SetMinimized(bool minimized) {
    mMinimized = minimized;
    UpdatePaused();
}

void Runtime::UpdatePaused() {
    bool paused = mMinimized || !mFocused;
    if (paused != mPaused) {
        mPaused = paused;
        Scene::Get().BroadcastApplicationPause(paused);
    }
}

void Runtime::NotifyApplicationQuit() {
    if (!mQuitNotified) {
        mQuitNotified = true;
        Scene::Get().BroadcastApplicationQuit();
    }
}

void Runtime::RequestQuit(int exitCode) {
    if (!mQuit) {
        mQuit = true;
        mExitCode = exitCode;
    }
}

}  // namespace Engine

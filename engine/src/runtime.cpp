#include <algorithm>
#include <chrono>

#include <engine/background.h>
#include <engine/display.h>
#include <engine/errors.h>
#include <engine/input.h>
#include <engine/physics.h>
#include <engine/platform_log.h>
#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/time.h>

#include "frame_loop.h"
#include "render/gui_internal.h"
#include "ui/dev_overlay_internal.h"
#include "window_front_end.h"
#include "world_parts.h"

namespace Engine {
namespace {

Runtime* gCurrent = nullptr;

class HeadlessFrontEnd final : public FrontEnd {
public:
    bool PumpEvents() override { return true; }
    void Render() override {}
    bool Draws() const override { return false; }
};

double ClockSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A fixed step may not fall behind without bound after a stall (debugger, slow disk).
constexpr int kMaxFixedStepsPerFrame = 8;
// Logic frames one display frame may run to catch up (a 20 Hz display still plays at speed).
constexpr int kMaxLogicFramesPerDisplayFrame = 4;

}  // namespace

Runtime::Runtime(RuntimeOptions options)
    : mWorld(std::make_unique<World>()),
      mWorldScope(std::make_unique<World::Scope>(*mWorld)),
      mOptions(std::move(options)) {
    PlatformLog::MarkMainThread();
    mWorld->mRuntime = this;
    if (mOptions.headless) {
        mFrontEnd = std::make_unique<HeadlessFrontEnd>();
    } else {
        mFrontEnd = CreateWindowFrontEnd(mOptions);
    }
    mLastClock = ClockSeconds();
    GuiInternal::Forget();
    gCurrent = this;
}

Runtime::~Runtime() {
    // The world's objects go while the front end they may draw or sound through is here.
    mWorld->GetScene().Reset();
    if (gCurrent == this) {
        gCurrent = nullptr;
    }
}

Runtime* Runtime::Current() { return gCurrent; }

bool Runtime::HeadlessRunsHere() { return detail::HeadlessLoopAllowed(); }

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
        mWorld->GetScene().RunFrameHooks(kFixedStepHook);
    }
    if (steps == kMaxFixedStepsPerFrame) {
        mFixedAccumulator = 0;
    }
    Time::SetInFixedStep(false);
}

void Runtime::RunLogicFrame(float delta) {
    Scene& scene = mWorld->GetScene();
    // Work handed off earlier runs here where the platform has no threads for it.
    PumpBackgroundWork();
    Time::AdvanceFrame(delta);
    if (mInputHook) {
        mInputHook();
    }
    Input::BeginFrame();
    scene.RunPendingSceneLoad();
    scene.RunStarts();
    RunFixedSteps(delta);
    scene.RunFrameHooks(kFrameHook);
    scene.RunRoutines();
    scene.RunFrameHooks(kLateFrameHook);
    scene.RunFrameHooks(kGuiHook);
    scene.UpdateVisibility();
    DevOverlayInternal::Draw();
    GuiInternal::FinishFrame();
}

void Runtime::Present() {
    if (mFrontEnd->Draws()) {
        // Pooled bullets are data until something reads their transforms.
        Physics2D::SyncPoolTransforms();
    }
    mFrontEnd->Render();
    if (mAfterRender) {
        mAfterRender();
    }
}

void Runtime::Step() {
    double stepStart = ClockSeconds();
    mPhysicsSeconds = 0;
    // The window's events first, so this frame's touches already hold them.
    if (!mFrontEnd->PumpEvents()) {
        RequestQuit(0);
    }
    float delta = mOptions.frameTime;
    RunLogicFrame(delta);
    double drawStart = ClockSeconds();
    Present();
    double drawEnd = ClockSeconds();
    mWorld->GetScene().EndOfFrame();
    ++mFrames;
    RecordTimings(stepStart, drawStart, drawEnd, delta);
}

void Runtime::RunDisplayFrame(double elapsedSeconds) {
    double start = ClockSeconds();
    mPhysicsSeconds = 0;
    if (!mFrontEnd->PumpEvents()) {
        RequestQuit(0);
    }
    // Logic advances in the headless run's fixed frames whatever the display's rate; a
    // display slower than that runs several a frame, a faster one draws some frames
    // without logic. After a stall the backlog is dropped rather than run at once.
    const double step = mOptions.frameTime;
    mDisplayAccumulator += std::clamp(elapsedSeconds, 0.0, 0.25);
    // FramesRun() while drawing is the index of the frame drawn, as in Step: the last
    // logic frame is counted once it has been drawn.
    int frames = 0;
    while (mDisplayAccumulator >= step && frames < kMaxLogicFramesPerDisplayFrame && !mQuit &&
           (mOptions.maxFrames < 0 || mFrames + (frames > 0 ? 1 : 0) < mOptions.maxFrames)) {
        if (frames > 0) {
            ++mFrames;
        }
        mDisplayAccumulator -= step;
        ++frames;
        RunLogicFrame(static_cast<float>(step));
        mWorld->GetScene().EndOfFrame();
    }
    if (frames == kMaxLogicFramesPerDisplayFrame) {
        mDisplayAccumulator = std::min(mDisplayAccumulator, step);
    }
    double drawStart = ClockSeconds();
    Present();
    if (frames > 0) {
        ++mFrames;
    }
    RecordTimings(start, drawStart, ClockSeconds(), static_cast<float>(elapsedSeconds));
}

void Runtime::RecordTimings(double start, double drawStart, double drawEnd, float interval) {
    auto ms = [](double seconds) { return static_cast<float>(seconds * 1000.0); };
    DevOverlayInternal::RecordFrame({ms(ClockSeconds() - start), ms(drawStart - start - mPhysicsSeconds),
                                     ms(mPhysicsSeconds), ms(drawEnd - drawStart)},
                                    interval);
}

int Runtime::Run() {
    mLastClock = ClockSeconds();
    if (!mOptions.headless) {
        return detail::RunWindowedLoop(*this);
    }
    if (!detail::HeadlessLoopAllowed()) {
        throw InvalidOperationError(
            "A page cannot run the game's headless loop: it would never hand control back "
            "to the browser");
    }
    while (!RunOver()) {
        Step();
    }
    return EndRun();
}

bool Runtime::RunOver() const { return mQuit || (mOptions.maxFrames >= 0 && mFrames >= mOptions.maxFrames); }

bool Runtime::RunClockedFrame() {
    if (RunOver()) {
        return false;
    }
    double frameStart = ClockSeconds();
    RunDisplayFrame(frameStart - mLastClock);
    mLastClock = frameStart;
    return !RunOver();
}

double Runtime::FrameBudgetLeft() const {
    if (mFrontEnd->PacesFrames()) {
        return 0;
    }
    int target = Display::Current().targetFrameRate;
    double budget = 1.0 / (target > 0 ? target : 60);
    return budget - (ClockSeconds() - mLastClock);
}

int Runtime::EndRun() {
    mEnded = true;
    NotifyApplicationQuit();
    return mExitCode;
}

void Runtime::SetApplicationFocus(bool focused) {
    if (mFocused != focused) {
        mFocused = focused;
        mWorld->GetScene().BroadcastApplicationFocus(focused);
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
        mWorld->GetScene().BroadcastApplicationPause(paused);
    }
}

void Runtime::NotifyApplicationQuit() {
    if (!mQuitNotified) {
        mQuitNotified = true;
        mWorld->GetScene().BroadcastApplicationQuit();
    }
}

void Runtime::RequestQuit(int exitCode) {
    if (!mQuit) {
        mQuit = true;
        mExitCode = exitCode;
    }
}

}  // namespace Engine

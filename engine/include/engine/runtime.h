#pragma once
// The frame loop. One logic frame runs, in order:
//   input -> starts -> fixed steps (physics, then fixed hooks) -> per-frame hooks ->
//   routines -> late hooks -> GUI hooks -> visibility -> (render) -> end-of-frame destruction.
// Logic frames always last `frameTime`, so a run of N frames is exact and repeatable. A
// headless runtime runs one logic frame per step; a windowed one follows the clock: each
// display frame runs as many logic frames as the time since the last one holds (at most a
// few), then draws once, so a 144 Hz display plays at the speed of a 60 Hz one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <engine/world.h>

namespace Engine {

struct RuntimeOptions {
    bool headless = true;
    float frameTime = 1.0f / 60.0f;  // the fixed time of every logic frame
    std::int64_t maxFrames = -1;     // stop after this many frames; -1: until quit
    std::string title = "Skyblast";
    int windowWidth = 405;
    int windowHeight = 720;
    // Where the window keeps its size and fullscreen state between launches; "" for
    // nowhere (the window opens at windowWidth x windowHeight).
    std::string windowStateFile;
};

// What presents frames and gathers input: a window, an offscreen renderer or nothing.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Reads every queued event; false when the user asked to quit.
    virtual bool PumpEvents() = 0;
    virtual void Render() = 0;
    // False when Render draws nothing (what is drawn from data then need not be placed).
    virtual bool Draws() const { return true; }
    // True when presenting waits for the display, so the loop need not sleep itself.
    virtual bool PacesFrames() const { return false; }
};

class Runtime {
public:
    explicit Runtime(RuntimeOptions options);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The runtime that is running, or nullptr.
    static Runtime* Current();
    // Whether a headless runtime's Run can loop here. Not in a page: the loop runs every
    // frame before it returns, and a page that never gets control back stops answering
    // (Run throws InvalidOperationError there; a page may still step a headless runtime
    // from its own frame loop).
    static bool HeadlessRunsHere();

    // The runtime's world: made with it and current while it lives.
    World& GetWorld() { return *mWorld; }

    // One logic frame and its drawing.
    void Step();
    // One display frame `elapsedSeconds` after the last: events, the logic frames due,
    // then drawing. Run() calls it with the clock's time in a window; tests with any rate.
    void RunDisplayFrame(double elapsedSeconds);
    // Runs frames until quit or maxFrames; returns the process exit status. A windowed run
    // goes through the platform's frame loop: in a page Run returns at once, the browser
    // calls the frames, and the run is not ended (Ended()): the caller then keeps the
    // runtime and all it uses alive, and tears nothing down.
    int Run();
    // Whether the run is over (EndRun has been called).
    bool Ended() const { return mEnded; }
    // The pieces of a windowed run's loop: one display frame timed by the clock (false
    // once the run is over: quit or maxFrames); what is left of that frame's budget at the
    // display's target rate, in seconds (0 when presenting waits for the display); the end,
    // which tells OnApplicationQuit and returns the exit status.
    bool RunClockedFrame();
    double FrameBudgetLeft() const;
    int EndRun();
    void RequestQuit(int exitCode = 0);
    bool QuitRequested() const { return mQuit; }
    // Logic frames run so far.
    std::int64_t FramesRun() const { return mFrames; }
    const RuntimeOptions& Options() const { return mOptions; }

    // The application's state as the front end reports it. Focus changes reach every
    // component's OnApplicationFocus; the application counts as paused while minimised or
    // without focus, and each change of that reaches OnApplicationPause. Run tells
    // OnApplicationQuit once when it ends (before the caller empties the scene); a program
    // that steps frames itself calls NotifyApplicationQuit.
    void SetApplicationFocus(bool focused);
    void SetMinimized(bool minimized);
    bool HasFocus() const { return mFocused; }
    bool IsMinimized() const { return mMinimized; }
    bool IsApplicationPaused() const { return mPaused; }
    void NotifyApplicationQuit();

    // Replaces what presents frames (the presentation layer installs its window here).
    void SetFrontEnd(std::unique_ptr<FrontEnd> frontEnd);
    FrontEnd* GetFrontEnd() const { return mFrontEnd.get(); }
    // Runs between the fixed steps' physics and their fixed hooks.
    void SetPhysicsStep(std::function<void(float)> step) { mPhysicsStep = std::move(step); }
    // Runs in the render phase after the front end drew (screenshots, tools).
    void SetAfterRender(std::function<void()> hook) { mAfterRender = std::move(hook); }
    // Runs at the start of every logic frame, before its touches are formed: a recorder
    // reads the input there, a replay sets it.
    void SetInputHook(std::function<void()> hook) { mInputHook = std::move(hook); }

private:
    bool RunOver() const;
    void RunFixedSteps(float realDelta);
    void UpdatePaused();
    void RunLogicFrame(float delta);
    void Present();
    void RecordTimings(double start, double drawStart, double drawEnd, float interval);

    std::unique_ptr<World> mWorld;
    std::unique_ptr<World::Scope> mWorldScope;
    RuntimeOptions mOptions;
    std::unique_ptr<FrontEnd> mFrontEnd;
    std::function<void(float)> mPhysicsStep;
    std::function<void()> mAfterRender;
    std::function<void()> mInputHook;
    double mDisplayAccumulator = 0;
    double mFixedAccumulator = 0;
    double mPhysicsSeconds = 0;  // physics time of the frame being run
    double mLastClock = 0;
    std::int64_t mFrames = 0;
    bool mQuit = false;
    bool mFocused = true;
    bool mMinimized = false;
    bool mPaused = false;
    bool mQuitNotified = false;
    bool mEnded = false;
    int mExitCode = 0;
};

}  // namespace Engine

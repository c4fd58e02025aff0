#pragma once
// Wait-and-resume routines: C++20 coroutines that a component starts and the engine
// resumes in the routine phase of each frame.
//
//     Engine::Routine Blink(Lamp& lamp) {
//         for (;;) {
//             lamp.Toggle();
//             co_await Engine::WaitSeconds{0.5f};   // game time: stops while paused
//         }
//     }
//     component.StartRoutine(Blink(lamp));
//
// A routine runs at once up to its first wait. It belongs to the component that started
// it and ends when that component is destroyed, when it is stopped, or when it returns.
// An exception that escapes a routine ends it and is logged as an Exception.

#include <cstdint>
#include <exception>
#include <utility>

#include <engine/std_compat.h>

namespace Engine {

// Resume once this many seconds of game time have passed (scaled; stops at time scale 0).
struct WaitSeconds {
    float seconds = 0;
};
// Resume once this many seconds of real time have passed.
struct WaitRealSeconds {
    float seconds = 0;
};
// Resume in the next frame's routine phase.
struct NextFrame {};

class Routine {
public:
    struct promise_type {
        enum class Wait { None, GameTime, RealTime, Frame };
        Wait wait = Wait::None;
        double resumeAt = 0;
        std::uint64_t frame = 0;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Coro::coroutine_handle<promise_type>::from_promise(*this)); }
        // Suspended at first: the scheduler takes the routine and runs it to its first wait.
        Coro::suspend_always initial_suspend() noexcept { return {}; }
        Coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        Coro::suspend_always await_transform(WaitSeconds wait);
        Coro::suspend_always await_transform(WaitRealSeconds wait);
        Coro::suspend_always await_transform(NextFrame wait);
    };
    using Handle = Coro::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : mHandle(std::exchange(other.mHandle, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Destroy();
            mHandle = std::exchange(other.mHandle, {});
        }
        return *this;
    }
    ~Routine() { Destroy(); }

    // Hands the coroutine over to the scheduler.
    Handle Release() { return std::exchange(mHandle, {}); }
    bool Valid() const { return static_cast<bool>(mHandle); }

private:
    explicit Routine(Handle handle) : mHandle(handle) {}
    void Destroy() {
        if (mHandle) {
            mHandle.destroy();
            mHandle = {};
        }
    }
    Handle mHandle;
};

// Identifies a started routine so that it can be stopped; 0 is none.
using RoutineId = std::uint64_t;

}  // namespace Engine

/*
 * Each await_transform overload notes on the promise what the suspended routine waits for, a time
 * on the game or real clock or the current frame number, which Scene::IsDue later compares with
 * the world's clock.
 */
#include <engine/routine.h>
#include <engine/time.h>

namespace Engine {

Coro::suspend_always Routine::promise_type::await_transform(WaitSeconds w) {
    wait = Wait::GameTime;
    resumeAt = Time::GameTime() + static_cast<double>(w.seconds);
    return {};
}

Coro::suspend_always Routine::promise_type::await_transform(WaitRealSeconds w) {
    wait = Wait::RealTime;
    resumeAt = Time::RealTimeSinceStartup() + static_cast<double>(w.seconds);
    return {};
}

Coro::suspend_always Routine::promise_type::await_transform(NextFrame) {
    wait = Wait::Frame;
    frame = Time::FrameCount();
    return {};
}

}  // namespace Engine

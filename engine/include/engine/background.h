#pragma once
// Work that should not hold up the frame (a file read, a transfer): a BackgroundTask runs
// a function and hands its result, or what it threw, to whoever asks for it.
//
// Where the platform has threads the work runs on a thread of its own at once. Where it
// has none (the web build) it is queued and run between frames: the frame loop calls
// PumpBackgroundWork at the start of each logic frame, and Wait runs a task that has not
// run yet on the spot. Either way, Ready turns true once the work is over, and a task
// waits for its work before it goes (as a future of std::async does).
//
//     Engine::BackgroundTask<Bytes> read([path] { return Files::ReadAllBytes(path); });
//     ...
//     if (read.Ready()) { Bytes bytes = read.Get(); }

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace Engine {

// What a task shares with the place its work runs.
struct BackgroundJob {
    std::function<void()> work;  // runs once; it stores the result itself
    std::atomic<bool> done{false};
    std::atomic<bool> started{false};
    std::thread thread;  // where the platform runs jobs on threads
};

// Per platform: starts a job (a thread, or the queue); waits for it to be over.
void StartBackgroundJob(const std::shared_ptr<BackgroundJob>& job);
void FinishBackgroundJob(BackgroundJob& job);
// Runs the queued jobs (where the platform has no threads; else it does nothing).
void PumpBackgroundWork();

template <class R>
class BackgroundTask {
public:
    BackgroundTask() = default;
    explicit BackgroundTask(std::function<R()> work) : mState(std::make_shared<State>()) {
        mState->job = std::make_shared<BackgroundJob>();
        mState->job->work = [state = mState.get(), work = std::move(work)] {
            try {
                state->value.emplace(work());
            } catch (...) {
                state->error = std::current_exception();
            }
        };
        StartBackgroundJob(mState->job);
    }
    BackgroundTask(BackgroundTask&&) noexcept = default;
    BackgroundTask& operator=(BackgroundTask&& other) noexcept {
        if (this != &other) {
            Wait();
            mState = std::move(other.mState);
        }
        return *this;
    }
    ~BackgroundTask() { Wait(); }

    bool Valid() const { return mState != nullptr; }
    bool Ready() const { return mState && mState->job->done.load(std::memory_order_acquire); }
    void Wait() {
        if (mState) {
            FinishBackgroundJob(*mState->job);
        }
    }
    // The result (or what the work threw, thrown again); the task is empty after it.
    R Get() {
        Wait();
        std::shared_ptr<State> state = std::move(mState);
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        return std::move(*state->value);
    }

private:
    struct State {
        std::shared_ptr<BackgroundJob> job;
        std::optional<R> value;
        std::exception_ptr error;
    };
    std::shared_ptr<State> mState;
};

}  // namespace Engine

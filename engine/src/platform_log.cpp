#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <engine/errors.h>
#include <engine/platform_log.h>
#include <engine/stack_trace.h>
#include <engine/statics.h>

namespace Engine {

const char* LogCategoryName(LogCategory category) {
    switch (category) {
        case LogCategory::Error: return "Error";
        case LogCategory::Assert: return "Assert";
        case LogCategory::Warning: return "Warning";
        case LogCategory::Log: return "Log";
        case LogCategory::Exception: return "Exception";
    }
    return "Log";
}

namespace PlatformLog {
namespace {

struct State {
    std::mutex echoMutex;
    std::atomic<bool> echo{true};
    // Starts as the thread that first calls GetState; MarkMainThread replaces it.
    std::thread::id mainThread = std::this_thread::get_id();
    // Listeners are only touched on the main thread.
    std::vector<std::pair<ListenerId, Listener>> listeners;
    ListenerId nextId = 1;
    bool dispatching = false;
    std::mutex handlerMutex;
    UnhandledExceptionHandler unhandled;
};

State& GetState() {
    static State state;
    return state;
}

// Back to the start-up state with every other process-wide holder (Engine::Statics): no
// unhandled-exception handler (one a test set would call into what it has freed), this
// thread the main one. Listeners and the echo stay with whoever set them: each listener
// goes with its owner (the overlay with its world, the crash reporter and the log file
// with their own resets, a test's capture with the test).
void Reset() {
    State& state = GetState();
    state.mainThread = std::this_thread::get_id();
    std::lock_guard lock(state.handlerMutex);
    state.unhandled = nullptr;
}

const Statics::ResetHook kResetHook{"Engine::PlatformLog", Statics::ResetRank::Settings, &Reset};

bool WantsStack(LogCategory category) {
    return category == LogCategory::Error || category == LogCategory::Assert || category == LogCategory::Exception;
}

}  // namespace

void Write(LogCategory category, std::string_view text) {
    State& state = GetState();
    if (state.echo.load(std::memory_order_relaxed)) {
        std::lock_guard lock(state.echoMutex);
        // A string_view need not end in a null byte, so its length is passed along.
        std::fprintf(stderr, "[%s] %.*s\n", LogCategoryName(category), static_cast<int>(text.size()), text.data());
    }
    // A listener that logs would otherwise recurse without end.
    if (!IsMainThread() || state.listeners.empty() || state.dispatching) {
        // The thread is checked first, so the unlocked fields after it are read on the main thread
        // only. A message written during dispatch is still echoed but reaches no listener.
        return;
    }
    std::string stack = WantsStack(category) ? FormatStack(CaptureStack(1)) : std::string();
    std::string message(text);
    state.dispatching = true;
    // Iterating the copy means a listener added now first hears the next message, and one removed
    // now still hears this one.
    auto listeners = state.listeners;  // a listener may add or remove listeners
    for (auto& [id, listener] : listeners) {
        try {
            listener(message, stack, category);
        } catch (...) {
            // A failing listener must not take the caller down with it.
        }
    }
    state.dispatching = false;
}

ListenerId AddListener(Listener listener) {
    State& state = GetState();
    ListenerId id = state.nextId++;
    state.listeners.emplace_back(id, std::move(listener));
    return id;
}

void RemoveListener(ListenerId id) {
    auto& listeners = GetState().listeners;
    std::erase_if(listeners, [id](const auto& entry) { return entry.first == id; });
}

void MarkMainThread() { GetState().mainThread = std::this_thread::get_id(); }

bool IsMainThread() { return std::this_thread::get_id() == GetState().mainThread; }

void SetEcho(bool echo) { GetState().echo.store(echo); }

void SetUnhandledExceptionHandler(UnhandledExceptionHandler handler) {
    State& state = GetState();
    std::lock_guard lock(state.handlerMutex);
    state.unhandled = std::move(handler);
}

void ReportUnhandledException(const std::exception_ptr& error) {
    State& state = GetState();
    UnhandledExceptionHandler handler;
    {
        std::lock_guard lock(state.handlerMutex);
        handler = state.unhandled;
    }
    Write(LogCategory::Exception, "Unhandled exception: " + DescribeException(error));
    if (handler) {
        try {
            handler(error);
        } catch (...) {
        }
    }
}

// An empty function is reported too, since calling it throws std::bad_function_call.
void RunGuarded(const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        ReportUnhandledException(std::current_exception());
    }
}

void InstallTerminateHook() {
    // The static initialiser runs once, so a second call cannot store this hook as its own
    // predecessor and recurse.
    static std::terminate_handler previous = std::set_terminate([] {
        if (std::exception_ptr error = std::current_exception()) {
            ReportUnhandledException(error);
        }
        if (previous) {
            previous();
        }
        // Reached when there is no previous handler or it returns; a terminate handler must not
        // return.
        std::abort();
    });
}

}  // namespace PlatformLog
}  // namespace Engine

#pragma once
// The platform log: the lowest-level sink for messages. It accepts messages from any
// thread, echoes them to standard error, and tells its listeners about the messages of
// the main thread together with the stack of the place that logged them.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace Engine {

// The platform's own numbering of message categories.
enum class LogCategory : int { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

// "Error", "Assert", "Warning", "Log", "Exception".
const char* LogCategoryName(LogCategory category);

namespace PlatformLog {

// Receives main-thread messages: the text, its stack (empty for Log and Warning) and the
// category. Listeners run on the main thread, after the message was echoed.
using Listener = std::function<void(const std::string& text, const std::string& stack, LogCategory category)>;
using ListenerId = std::uint64_t;

// Called for an exception that nothing caught: on a worker thread started through
// RunGuarded, or just before the process terminates. Runs on the thread that failed.
using UnhandledExceptionHandler = std::function<void(std::exception_ptr error)>;

void Write(LogCategory category, std::string_view text);

ListenerId AddListener(Listener listener);
void RemoveListener(ListenerId id);

// The thread that called MarkMainThread (the engine does at boot) is the main thread.
void MarkMainThread();
bool IsMainThread();

// Echo to standard error (on by default); tests turn it off to keep their output clean.
void SetEcho(bool echo);

void SetUnhandledExceptionHandler(UnhandledExceptionHandler handler);
// Runs the handler for an exception that escaped; used by RunGuarded and the terminate hook.
void ReportUnhandledException(const std::exception_ptr& error);
// Runs `body`, handing any exception that escapes it to the unhandled-exception handler.
// Worker threads run their bodies through this.
void RunGuarded(const std::function<void()>& body);
// Installs a terminate hook that reports the exception in flight before the process ends.
void InstallTerminateHook();

}  // namespace PlatformLog
}  // namespace Engine

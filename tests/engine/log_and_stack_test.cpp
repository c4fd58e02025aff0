// The platform log's listeners, worker-thread messages, unhandled exceptions and stacks.

#include <thread>

#include <engine/errors.h>
#include <engine/platform_log.h>
#include <engine/stack_trace.h>

#include <gtest/gtest.h>

#include "fresh_statics.h"
#include "test_support.h"

namespace {

using Engine::LogCategory;
namespace PlatformLog = Engine::PlatformLog;

TEST(PlatformLogTest, ListenersHearOnlyTheMainThreadAndGetStacksForErrors) {
    TestSupport::LogCapture log;
    PlatformLog::Write(LogCategory::Error, "main error");
    PlatformLog::Write(LogCategory::Log, "main log");
    std::thread worker([] { PlatformLog::Write(LogCategory::Error, "worker error"); });
    // Joining before the check means the worker's message has been written by then, so its absence
    // from the log is a real result and not a matter of timing.
    worker.join();
    ASSERT_EQ(log.Texts(), (std::vector<std::string>{"main error", "main log"}));
    // The stack is looked up by this test's own name, so renaming the test means changing this
    // string too.
    EXPECT_NE(log.Entries()[0].stack.find("ListenersHearOnlyTheMainThread"), std::string::npos)
        << log.Entries()[0].stack;
    EXPECT_TRUE(log.Entries()[1].stack.empty());
}

TEST(PlatformLogTest, GuardedWorkerHandsEscapingExceptionToTheHandler) {
    TestSupport::LogCapture log;
    std::string seen;
    // The handler captures a local by reference. It may be called until it is cleared below, which
    // therefore has to happen before the test returns.
    PlatformLog::SetUnhandledExceptionHandler(
        [&](std::exception_ptr error) { seen = Engine::DescribeException(error); });
    // An exception leaving a std::thread's function would end the process through std::terminate;
    // RunGuarded catches it on the worker and passes it on.
    std::thread worker([] { PlatformLog::RunGuarded([] { throw Engine::OverflowError("too big"); }); });
    worker.join();
    PlatformLog::SetUnhandledExceptionHandler(nullptr);
    EXPECT_EQ(seen, "Engine::OverflowError: too big");
}

// A handler a test set and never cleared would be called, with whatever it captured gone,
// when a later test's worker throws: a fresh start has no handler.
TEST(PlatformLogTest, AFreshStartHasNoUnhandledExceptionHandler) {
    int calls = 0;
    {
        // The handler is still set when this scope closes; nothing here clears it by hand.
        TestSupport::FreshStatics statics;
        PlatformLog::SetUnhandledExceptionHandler([&calls](const std::exception_ptr&) { ++calls; });
    }
    TestSupport::FreshStatics statics;
    TestSupport::LogCapture log;
    // Run on the main thread, because the log capture would not hear a worker. With no handler
    // set, the exception ends up as a log message.
    PlatformLog::RunGuarded([] { throw Engine::OverflowError("after the reset"); });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Unhandled exception: Engine::OverflowError: after the reset"});
}

// Kept out of line so that it has a frame of its own; inlined, the name might not show up as the
// innermost function.
__attribute__((noinline)) void NamedFrameForTheStack(std::vector<Engine::StackFrame>& out) {
    out = Engine::CaptureStack();
}

TEST(StackTraceTest, FramesCarryFunctionFileAndLine) {
    std::vector<Engine::StackFrame> frames;
    NamedFrameForTheStack(frames);
    ASSERT_FALSE(frames.empty());
    // Frame 0 is the caller of CaptureStack, not CaptureStack itself.
    EXPECT_NE(frames[0].function.find("NamedFrameForTheStack"), std::string::npos) << frames[0].function;
    EXPECT_NE(frames[0].file.find("log_and_stack_test.cpp"), std::string::npos) << frames[0].file;
    EXPECT_GT(frames[0].line, 0);
}

TEST(StackTraceTest, ErrorsKeepTheStackOfWhereTheyWereRaised) {
    try {
        throw Engine::InvalidOperationError("x");
    } catch (const Engine::Error& e) {
        ASSERT_FALSE(e.Frames().empty());
        // By now the throw has unwound to this handler, so the frames must have been recorded when
        // the error was constructed.
        EXPECT_NE(e.Frames()[0].function.find("ErrorsKeepTheStack"), std::string::npos) << e.Frames()[0].function;
    }
}

TEST(StackTraceTest, SplitFunctionName) {
    struct Case {
        const char* demangled;
        const char* scope;
        const char* name;
        std::vector<std::string> parameters;
    };
    const Case cases[] = {
        {"Corvantis::DLog::Log(int)", "Corvantis::DLog", "Log", {"int"}},
        {"A::B::C(int, std::map<int, float>) const", "A::B", "C", {"int", "std::map<int, float>"}},
        {"main", "", "main", {}},
        {"Engine::Scene::RunRoutines()", "Engine::Scene", "RunRoutines", {}},
        {"std::vector<A::B, std::allocator<A::B> >::push_back(A::B const&)",
         "std::vector<A::B, std::allocator<A::B> >",
         "push_back",
         {"A::B const&"}},
    };
    // The scope ends at the last :: outside template brackets and the parameter list, and commas
    // inside brackets do not separate parameters: "int, std::map<int, float>" is two, not three. A
    // trailing const is dropped, and a name without parentheses has no parameters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.demangled);
        Engine::FunctionName name = Engine::SplitFunctionName(c.demangled);
        EXPECT_EQ(name.scope, c.scope);
        EXPECT_EQ(name.name, c.name);
        EXPECT_EQ(name.parameters, c.parameters);
    }
}

}  // namespace

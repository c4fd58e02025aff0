// The fuzzers' stand-in for the engine's stack capture: taking and looking up stacks is
// of no use to a fuzzer and would only slow down every rejected input.
#include <engine/stack_trace.h>

namespace Engine {

std::vector<std::uintptr_t> CaptureAddresses(int, int) { return {}; }

std::vector<StackFrame> ResolveAddresses(const std::vector<std::uintptr_t>&) { return {}; }

std::vector<StackFrame> CaptureStack(int, int) { return {}; }

std::string FormatStack(const std::vector<StackFrame>&) { return {}; }

FunctionName SplitFunctionName(const std::string& demangled) {
    FunctionName name;
    name.name = demangled;
    return name;
}

}  // namespace Engine

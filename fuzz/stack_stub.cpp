// The fuzzers' stand-in for the engine's stack capture: every error of a damaged input
// would otherwise resolve a whole stack of symbols, which slows fuzzing a hundredfold.
#include <engine/stack_trace.h>

namespace Engine {

std::vector<StackFrame> CaptureStack(int, int) { return {}; }

std::string FormatStack(const std::vector<StackFrame>&) { return {}; }

FunctionName SplitFunctionName(const std::string& demangled) {
    FunctionName name;
    name.name = demangled;
    return name;
}

}  // namespace Engine

#pragma once
// Call stacks of the running program with function names, files and lines where the
// build has debug information.

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

namespace Engine {

struct StackFrame {
    std::uintptr_t address = 0;
    std::string function;  // demangled, e.g. "Corvantis::DLog::Log(int)"; empty when unknown
    std::string file;      // source file; empty when unknown
    int line = 0;
};

// The current thread's frames, innermost first, leaving out this function and `skip`
// frames above it.
std::vector<StackFrame> CaptureStack(int skip = 0, int maxFrames = 64);

// The return addresses of the current thread's frames, innermost first: cheap, nothing
// is looked up yet.
std::vector<std::uintptr_t> CaptureAddresses(int skip = 0, int maxFrames = 64);
// Looks addresses up (each address once per process; later look-ups come from a cache).
std::vector<StackFrame> ResolveAddresses(const std::vector<std::uintptr_t>& addresses);

// One line per frame: "function (at file:line)".
std::string FormatStack(const std::vector<StackFrame>& frames);

// A demangled function name split into its parts:
// "A::B::C(int, float) const" -> scope "A::B", name "C", parameters {"int", "float"}.
struct FunctionName {
    std::string scope;
    std::string name;
    std::vector<std::string> parameters;
};
FunctionName SplitFunctionName(const std::string& demangled);

// The readable name of a type: "Corvantis::GameUpdateManager".
std::string DemangledName(const std::type_info& type);

}  // namespace Engine

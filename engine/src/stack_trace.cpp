/*
 * Turns captured return addresses into readable stack frames and text, and takes a demangled
 * function name apart. Capturing runs through CaptureAddresses, the platform's lookup and then a
 * trim of the capture's own leading frames. FormatStack and SplitFunctionName work on the finished
 * strings and keep no state.
 */
#include <cstdlib>
#include <memory>

#include <engine/stack_trace.h>

#include <cxxabi.h>

#include "stack_capture.h"

namespace Engine {

// The result can be shorter than the addresses given, so an index into one does not always fit the
// other.
std::vector<StackFrame> ResolveAddresses(const std::vector<std::uintptr_t>& addresses) {
    std::vector<StackFrame> frames = detail::LookUpFrames(addresses);
    // Without inlining the capture itself can show up as a frame; it is never wanted.
    while (!frames.empty() && (frames.front().function.rfind("Engine::CaptureStack", 0) == 0 ||
                               frames.front().function.rfind("Engine::CaptureAddresses", 0) == 0)) {
        // Trimming stops at the first other frame, so a capture function further down the stack
        // stays in.
        frames.erase(frames.begin());
    }
    return frames;
}

std::vector<StackFrame> CaptureStack(int skip, int maxFrames) {
    // The extra one accounts for this function's own frame, so callers count skip from themselves.
    return ResolveAddresses(CaptureAddresses(skip + 1, maxFrames));
}

std::string FormatStack(const std::vector<StackFrame>& frames) {
    std::string text;
    for (const StackFrame& frame : frames) {
        text += frame.function.empty() ? "??" : frame.function;
        if (!frame.file.empty()) {
            text += " (at " + frame.file + ":" + std::to_string(frame.line) + ")";
        }
        text += "\n";
    }
    return text;
}

// For "ns::f<int>(std::map<int, int>, char) const" the scope is "ns", the name "f<int>" and the
// parameters "std::map<int, int>" and "char".
FunctionName SplitFunctionName(const std::string& demangled) {
    FunctionName result;
    // The parameter list is the last top-level parenthesised group.
    std::size_t open = std::string::npos;
    std::size_t close = std::string::npos;
    int depth = 0;
    // Scanning from the end passes trailing qualifiers, and the depth pairs the outer parentheses
    // when a parameter holds its own, as in "f(void (*)(int))".
    for (std::size_t i = demangled.size(); i-- > 0;) {
        char c = demangled[i];
        if (c == ')') {
            if (depth++ == 0 && close == std::string::npos) {
                close = i;
            }
        } else if (c == '(') {
            if (--depth == 0 && close != std::string::npos) {
                open = i;
                break;
            }
        }
    }
    std::string qualified = open == std::string::npos ? demangled : demangled.substr(0, open);
    if (open != std::string::npos) {
        std::string params = demangled.substr(open + 1, close - open - 1);
        std::string current;
        int nesting = 0;
        for (char c : params) {
            if (c == '<' || c == '(') {
                ++nesting;
            } else if (c == '>' || c == ')') {
                --nesting;
            }
            // A comma inside template arguments or a nested parameter list belongs to the
            // parameter being read.
            if (c == ',' && nesting == 0) {
                result.parameters.push_back(current);
                current.clear();
                continue;
            }
            if (!(current.empty() && c == ' ')) {
                current += c;
            }
        }
        // Both "()" and "(void)" give an empty list.
        if (!current.empty() && current != "void") {
            result.parameters.push_back(current);
        }
    }
    // The scope ends at the last top-level "::" of the qualified name.
    std::size_t split = std::string::npos;
    depth = 0;
    // Colons inside angle brackets are passed over: "A<B::C>::f" splits into "A<B::C>" and "f".
    for (std::size_t i = 0; i + 1 < qualified.size(); ++i) {
        char c = qualified[i];
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            --depth;
        } else if (depth == 0 && c == ':' && qualified[i + 1] == ':') {
            split = i;
            ++i;
        }
    }
    if (split == std::string::npos) {
        result.name = qualified;
    } else {
        result.scope = qualified.substr(0, split);
        result.name = qualified.substr(split + 2);
    }
    return result;
}

}  // namespace Engine

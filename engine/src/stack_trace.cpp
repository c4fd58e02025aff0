/*
 * Captures the calling thread's return addresses, turns them into function, file and line, prints
 * them as text, and splits a demangled name into scope, name and parameters. Capturing and
 * resolving are separate steps: CaptureAddresses only walks the stack and yields integers, which
 * ResolveAddresses can look up later through one process-wide resolver with a cache. CaptureStack
 * does both at once. An address that cannot be resolved leaves function or file empty, and
 * FormatStack prints what is there.
 */
#include <engine/stack_trace.h>

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Engine {
namespace {

// One libdwfl session for the process, opened on first use. libdwfl is not thread-safe,
// so every look-up holds the mutex.
class SymbolResolver {
public:
    static SymbolResolver& Get() {
        static SymbolResolver resolver;
        return resolver;
    }

    // The caller sets only the address. A hit replaces the whole frame with the stored copy; a
    // miss is stored even when nothing was found, so an address is searched for once.
    void Resolve(StackFrame& frame) {
        std::lock_guard lock(mMutex);
        if (auto it = mCache.find(frame.address); it != mCache.end()) {
            frame = it->second;
            return;
        }
        Lookup(frame);
        mCache.emplace(frame.address, frame);
    }

private:
    // Runs with mMutex held. Function and file are filled independently, so a module without line
    // information still gives a name.
    void Lookup(StackFrame& frame) {
        if (!mDwfl) {
            return;
        }
        auto address = static_cast<Dwarf_Addr>(frame.address);
        Dwfl_Module* module = dwfl_addrmodule(mDwfl, address);
        if (!module) {
            return;
        }
        if (const char* symbol = dwfl_module_addrname(module, address)) {
            frame.function = Demangle(symbol);
        }
        if (Dwfl_Line* line = dwfl_module_getsrc(module, address)) {
            int lineNumber = 0;
            if (const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr)) {
                frame.file = file;
                frame.line = lineNumber;
            }
        }
    }

    SymbolResolver() {
        mCallbacks.find_elf = dwfl_linux_proc_find_elf;
        mCallbacks.find_debuginfo = dwfl_standard_find_debuginfo;
        mDwfl = dwfl_begin(&mCallbacks);
        // Both calls return 0 on success. The modules are those mapped at this moment; on failure
        // mDwfl becomes null and Lookup leaves frames untouched.
        if (mDwfl && (dwfl_linux_proc_report(mDwfl, getpid()) != 0 || dwfl_report_end(mDwfl, nullptr, nullptr) != 0)) {
            dwfl_end(mDwfl);
            mDwfl = nullptr;
        }
    }
    ~SymbolResolver() {
        if (mDwfl) {
            dwfl_end(mDwfl);
        }
    }

    static std::string Demangle(const char* symbol) {
        int status = 0;
        // The buffer comes from malloc, hence the free deleter. A plain C name such as "main"
        // gives a nonzero status and is returned unchanged.
        std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                              &std::free);
        return status == 0 && demangled ? std::string(demangled.get()) : std::string(symbol);
    }

    std::mutex mMutex;
    std::unordered_map<std::uintptr_t, StackFrame> mCache;
    // libdwfl keeps a pointer to this struct, so it must outlive the session.
    Dwfl_Callbacks mCallbacks{};
    Dwfl* mDwfl = nullptr;
};

}  // namespace

std::vector<std::uintptr_t> CaptureAddresses(int skip, int maxFrames) {
    constexpr int kLimit = 128;
    void* raw[kLimit];
    // Slot 0 is this function itself. With skip 2 and maxFrames 10, 13 slots are requested and
    // indices 3 to 12 give 10 addresses. The limit of 128 includes the skipped slots.
    int wanted = std::min(kLimit, maxFrames + skip + 1);
    int count = backtrace(raw, wanted);
    std::vector<std::uintptr_t> addresses;
    for (int i = skip + 1; i < count; ++i) {
        // A return address points after the call; look up the call instruction itself.
        addresses.push_back(reinterpret_cast<std::uintptr_t>(raw[i]) - 1);
    }
    return addresses;
}

std::vector<StackFrame> ResolveAddresses(const std::vector<std::uintptr_t>& addresses) {
    std::vector<StackFrame> frames;
    frames.reserve(addresses.size());
    for (std::uintptr_t address : addresses) {
        StackFrame frame;
        frame.address = address;
        SymbolResolver::Get().Resolve(frame);
        frames.push_back(std::move(frame));
    }
    // Without inlining the capture itself can show up as a frame; it is never wanted.
    while (!frames.empty() && (frames.front().function.rfind("Engine::CaptureStack", 0) == 0 ||
                               frames.front().function.rfind("Engine::CaptureAddresses", 0) == 0)) {
        frames.erase(frames.begin());
    }
    return frames;
}

std::vector<StackFrame> CaptureStack(int skip, int maxFrames) {
    // The extra skip drops CaptureStack's own frame.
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

FunctionName SplitFunctionName(const std::string& demangled) {
    FunctionName result;
    // The parameter list is the last top-level parenthesised group.
    std::size_t open = std::string::npos;
    std::size_t close = std::string::npos;
    int depth = 0;
    // Scanning from the right passes over suffixes such as " const" and keeps "operator()(int)"
    // whole up to its last group, so the name part is "operator()".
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
            // Only commas outside brackets separate: "std::map<int, int>, float" gives two
            // parameters, not three.
            if (c == ',' && nesting == 0) {
                result.parameters.push_back(current);
                current.clear();
                continue;
            }
            if (!(current.empty() && c == ' ')) {
                current += c;
            }
        }
        // Both "f()" and "f(void)" end with an empty parameter list.
        if (!current.empty() && current != "void") {
            result.parameters.push_back(current);
        }
    }
    // The scope ends at the last top-level "::" of the qualified name.
    std::size_t split = std::string::npos;
    depth = 0;
    // "Engine::Foo<A::B>::Bar" splits into "Engine::Foo<A::B>" and "Bar". Writing i + 1 on the
    // left keeps an empty name from wrapping around.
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

/*
 * Works in two steps of very different cost. CaptureAddresses only walks the stack and returns
 * plain numbers; LookUpFrames later turns them into functions, files and lines through the one
 * SymbolResolver, which remembers each address it has seen. Whatever can't be found leaves its
 * fields as they were, so a frame has at least its address.
 */
#include "stack_capture.h"

#include <engine/stack_trace.h>

// Stacks through glibc's backtrace and libdwfl (names, files and lines from the debug
// information of the running process).

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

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

    // Needs frame.address set; fills in the rest, from the cache when the address was looked up
    // before.
    void Resolve(StackFrame& frame) {
        std::lock_guard lock(mMutex);
        if (auto it = mCache.find(frame.address); it != mCache.end()) {
            frame = it->second;
            return;
        }
        Lookup(frame);
        // Stored even when nothing was found, so a failed look-up isn't tried again.
        mCache.emplace(frame.address, frame);
    }

private:
    void Lookup(StackFrame& frame) {
        if (!mDwfl) {
            return;
        }
        auto address = static_cast<Dwarf_Addr>(frame.address);
        // Null when the address lies in no reported module.
        Dwfl_Module* module = dwfl_addrmodule(mDwfl, address);
        if (!module) {
            return;
        }
        if (const char* symbol = dwfl_module_addrname(module, address)) {
            frame.function = Demangle(symbol);
        }
        // Name and line are looked up separately: without debug information a frame may have a
        // function but no file.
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
        // If the process's modules can't be listed, the session is closed and mDwfl stays null,
        // which makes each Lookup return at once.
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
        std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                              &std::free);
        // A name that isn't a mangled C++ one, such as "main", is returned as it is.
        return status == 0 && demangled ? std::string(demangled.get()) : std::string(symbol);
    }

    std::mutex mMutex;
    std::unordered_map<std::uintptr_t, StackFrame> mCache;
    // The session keeps a pointer to these callbacks, so they must live as long as mDwfl.
    Dwfl_Callbacks mCallbacks{};
    Dwfl* mDwfl = nullptr;
};

}  // namespace

std::vector<std::uintptr_t> CaptureAddresses(int skip, int maxFrames) {
    constexpr int kLimit = 128;
    void* raw[kLimit];
    // The extra one is this function's own frame. With skip 1 and maxFrames 10, 12 are asked for
    // and the loop starts at index 2, leaving at most 10. kLimit bounds the total, skipped frames
    // included.
    int wanted = std::min(kLimit, maxFrames + skip + 1);
    int count = backtrace(raw, wanted);
    std::vector<std::uintptr_t> addresses;
    for (int i = skip + 1; i < count; ++i) {
        // A return address points after the call; look up the call instruction itself.
        addresses.push_back(reinterpret_cast<std::uintptr_t>(raw[i]) - 1);
    }
    return addresses;
}

std::vector<StackFrame> detail::LookUpFrames(const std::vector<std::uintptr_t>& addresses) {
    std::vector<StackFrame> frames;
    frames.reserve(addresses.size());
    for (std::uintptr_t address : addresses) {
        StackFrame frame;
        frame.address = address;
        SymbolResolver::Get().Resolve(frame);
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace Engine

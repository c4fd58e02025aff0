/*
 * An Error records only raw return addresses when it is raised; names, files and lines are worked
 * out the first time Frames() is called, so an error that is caught and dropped costs no symbol
 * look-up. The describing functions put the demangled type name in front of the message.
 */
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

#include <engine/errors.h>

#include <cxxabi.h>

namespace Engine {

// Held through a pointer because a once_flag can't be copied, while a thrown error must be.
struct Error::LazyFrames {
    std::vector<std::uintptr_t> addresses;
    std::once_flag resolved;
    std::vector<StackFrame> frames;
};

Error::Error(const std::string& message) : std::runtime_error(message), mFrames(std::make_shared<LazyFrames>()) {
    // Skips this constructor's own frame; those of derived errors are still in the list and are
    // dropped in Frames().
    mFrames->addresses = CaptureAddresses(1);
}

const std::vector<StackFrame>& Error::Frames() const {
    std::call_once(mFrames->resolved, [this] {
        std::vector<StackFrame> frames = ResolveAddresses(mFrames->addresses);
        // The constructors of the error family are not where the error was raised.
        auto isConstructor = [](const StackFrame& frame) {
            // "Engine::IoError::IoError(...)" passes all three tests. Only frames at the front are
            // removed, so the trace starts at the code that raised the error.
            return frame.function.rfind("Engine::", 0) == 0 && frame.function.find("Error::") != std::string::npos &&
                   frame.function.find("Error(") != std::string::npos;
        };
        while (!frames.empty() && isConstructor(frames.front())) {
            frames.erase(frames.begin());
        }
        mFrames->frames = std::move(frames);
    });
    return mFrames->frames;
}

std::string DemangledName(const std::type_info& type) {
    const char* mangled = type.name();
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                          &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

std::string ExceptionTypeName(const std::exception& e) { return DemangledName(typeid(e)); }

std::string DescribeException(const std::exception& e) { return ExceptionTypeName(e) + ": " + e.what(); }

std::string DescribeException(const std::exception_ptr& e) {
    if (!e) {
        return "no exception";
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return DescribeException(ex);
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace Engine

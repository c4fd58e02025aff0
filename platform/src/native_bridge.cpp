/*
 * Routes calls made by class path and method name to C++ functions held in one registry.
 * NativeClass and NativeObject carry only a path and forward to NativeBridge::CallStatic, which
 * looks the method up, counts the call and runs the body. The built-in methods are added on first
 * use by EnsureBuiltins, and pass their arguments on to reporting, the ad consent flag and the
 * vibration counters. ResetBridge empties the registry so that the next use fills it afresh.
 */
#include <atomic>
#include <map>
#include <mutex>

#include <engine/platform_log.h>
#include <engine/statics.h>
#include <platform/native_bridge.h>
#include <platform/reporting.h>

namespace Platform {

namespace detail {
void SetAdConsentStatus(bool agreed);
}

namespace {

struct Registry {
    std::recursive_mutex mutex;
    std::map<std::string, std::map<std::string, NativeMethod>> classes;
    // Calls by class path and method, kept apart from classes so that replacing a method does not
    // restart its count.
    std::map<std::pair<std::string, std::string>, int> calls;
    bool builtins = false;
};

Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

// Atomic because the SetVibrator body and the Vibrator readers run without the registry lock.
std::atomic<int> gVibrations{0};
std::atomic<std::int32_t> gLastVibration{0};

// The caller must hold the registry lock. Entries are assigned, so a method already registered
// under the same path and name would be overwritten.
void RegisterBuiltins(Registry& registry) {
    auto add = [&](const char* path, const char* method, NativeMethod body) {
        registry.classes[path][method] = std::move(body);
    };
    add(ClassPaths::kReportUtils, "reportData", [](const BoxedArgs& args) -> Boxed {
        Reporting::PostRow(BoxedArg<std::string>(args, 0, "reportData"), BoxedArg<std::string>(args, 1, "reportData"));
        return {};
    });
    add(ClassPaths::kConsentBridge, "setAdmobConsentStatus", [](const BoxedArgs& args) -> Boxed {
        detail::SetAdConsentStatus(BoxedArg<bool>(args, 0, "setAdmobConsentStatus"));
        return {};
    });
    add(ClassPaths::kGameActivity, "SetVibrator", [](const BoxedArgs& args) -> Boxed {
        // Stored before the count goes up, so a reader that sees the new count does not find the
        // duration of an earlier call.
        gLastVibration.store(BoxedArg<std::int32_t>(args, 0, "SetVibrator"));
        gVibrations.fetch_add(1);
        return {};
    });
}

}  // namespace

void NativeBridge::EnsureBuiltins() {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    // Tested and set under the lock, so threads racing on first use register the built-ins once.
    if (!registry.builtins) {
        registry.builtins = true;
        RegisterBuiltins(registry);
    }
}

void NativeBridge::Register(const std::string& classPath, const std::string& method, NativeMethod body) {
    // The built-ins must go in first. If they came later, RegisterBuiltins would overwrite a
    // replacement given here, for example one for SetVibrator.
    EnsureBuiltins();
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    registry.classes[classPath][method] = std::move(body);
}

std::optional<NativeClass> NativeBridge::FindClass(const std::string& classPath) {
    EnsureBuiltins();
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    // Uses count rather than operator[], which would create the class just by asking for it.
    if (registry.classes.count(classPath) == 0) {
        return std::nullopt;
    }
    return NativeClass(classPath);
}

Boxed NativeBridge::CallStatic(const std::string& classPath, const std::string& method, const BoxedArgs& args) {
    EnsureBuiltins();
    NativeMethod body;
    {
        Registry& registry = GetRegistry();
        std::lock_guard lock(registry.mutex);
        auto cls = registry.classes.find(classPath);
        if (cls == registry.classes.end()) {
            throw NativeCallError("No platform class " + classPath);
        }
        // Counted before the method is looked up: a call to an unknown method of a known class
        // raises the count and then throws, while an unknown class throws uncounted.
        ++registry.calls[{classPath, method}];
        auto found = cls->second.find(method);
        if (found == cls->second.end()) {
            throw NativeCallError("No method " + method + " in the platform class " + classPath);
        }
        // A copy, so the body stays alive even if Register or ResetBridge replaces the entry while
        // it runs.
        body = found->second;
    }
    // The body runs outside the lock: it may call through the bridge itself.
    return body(args);
}

NativeObject NativeBridge::CurrentActivity() {
    EnsureBuiltins();
    return NativeObject(ClassPaths::kGameActivity);
}

int NativeBridge::CallCount(const std::string& classPath, const std::string& method) {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.calls.find({classPath, method});
    // A pair that was never called answers 0 and adds no entry.
    return found == registry.calls.end() ? 0 : found->second;
}

Boxed NativeClass::CallStatic(const std::string& method, const BoxedArgs& args) const {
    // The path is resolved again on each call, so a method registered after this NativeClass was
    // obtained is still found.
    return NativeBridge::CallStatic(mPath, method, args);
}

Boxed NativeObject::Call(const std::string& method, const BoxedArgs& args) const {
    return NativeBridge::CallStatic(mClassPath, method, args);
}

namespace Vibrator {
int Count() { return gVibrations.load(); }
std::int32_t LastMilliseconds() { return gLastVibration.load(); }
void ResetForTests() {
    gVibrations.store(0);
    gLastVibration.store(0);
}
}  // namespace Vibrator

}  // namespace Platform

namespace {

// The platform classes as the program ships them: methods a test replaced are put back,
// and nothing remembers the calls made or the consent flag passed.
void ResetBridge() {
    Platform::Registry& registry = Platform::GetRegistry();
    std::lock_guard lock(registry.mutex);
    registry.classes.clear();
    registry.calls.clear();
    // Without this, EnsureBuiltins would take the emptied table for a filled one, and each
    // built-in call would throw.
    registry.builtins = false;
    Platform::ResetAdConsentStatusForTests();
}

// Back to the start-up state with every other process-wide holder (Engine::Statics).
const Engine::Statics::ResetHook kResetHook{"Platform::Vibrator", Engine::Statics::ResetRank::Services,
                                            &Platform::Vibrator::ResetForTests};
// Separate from the hook above because ResetBridge leaves the vibration counters alone.
const Engine::Statics::ResetHook kBridgeResetHook{"Platform::NativeBridge", Engine::Statics::ResetRank::Services,
                                                  &ResetBridge};

}  // namespace

#pragma once
// The operating-system bridge: platform classes reached by class path and method name
// with boxed arguments, as a phone's native layer is reached from game code. The
// platform classes this program knows are registered here; a call to a class or method
// that is not registered, or with arguments of the wrong kinds, raises NativeCallError.
// Thread-safe: SDK threads may call through it too.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <engine/errors.h>

namespace Platform {

using Boxed = std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::string>;
using BoxedArgs = std::vector<Boxed>;
using NativeMethod = std::function<Boxed(const BoxedArgs& args)>;

class NativeCallError : public Engine::Error {
    using Engine::Error::Error;
};

// Class paths of the platform classes the game calls. They are build settings of the
// platform side; the game names them only through these constants.
namespace ClassPaths {
// The publisher's reporting class: static "reportData"(String table, String row).
inline constexpr const char* kReportUtils = "com.tessel.sdk.report.TesselReportUtils";
// The publisher's consent bridge: static "setAdmobConsentStatus"(boolean agreed).
inline constexpr const char* kConsentBridge = "com.tessel.sdk.gdpr.TesselGDPRBridge";
// The game's activity; its current instance has "SetVibrator"(int milliseconds).
inline constexpr const char* kGameActivity = "com.skyblast.game.GameActivity";
}  // namespace ClassPaths

// A handle to a registered platform class.
class NativeClass {
public:
    const std::string& Path() const { return mPath; }
    Boxed CallStatic(const std::string& method, const BoxedArgs& args = {}) const;

private:
    friend class NativeBridge;
    explicit NativeClass(std::string path) : mPath(std::move(path)) {}
    std::string mPath;
};

// A platform object (the bridge has one: the current activity).
class NativeObject {
public:
    const std::string& ClassPath() const { return mClassPath; }
    Boxed Call(const std::string& method, const BoxedArgs& args = {}) const;

private:
    friend class NativeBridge;
    explicit NativeObject(std::string classPath) : mClassPath(std::move(classPath)) {}
    std::string mClassPath;
};

class NativeBridge {
public:
    // Registers (or replaces) a method of a platform class.
    static void Register(const std::string& classPath, const std::string& method, NativeMethod body);
    // The class, or nothing when it has no registered method.
    static std::optional<NativeClass> FindClass(const std::string& classPath);
    static Boxed CallStatic(const std::string& classPath, const std::string& method, const BoxedArgs& args = {});
    // The game activity's current instance; its methods are those of kGameActivity.
    static NativeObject CurrentActivity();

    // How often a method was called (also failed calls with the right name), for tests.
    static int CallCount(const std::string& classPath, const std::string& method);
    // Registers the platform classes this program ships with; runs once, later calls do
    // nothing. Every bridge operation runs it first.
    static void EnsureBuiltins();
};

// Argument helpers for method bodies: the argument at `index` as T, or NativeCallError.
template <class T>
const T& BoxedArg(const BoxedArgs& args, std::size_t index, const char* method) {
    if (index >= args.size() || !std::holds_alternative<T>(args[index])) {
        throw NativeCallError(std::string("Wrong arguments for the platform method ") + method);
    }
    return std::get<T>(args[index]);
}

// The vibration service behind "SetVibrator": a desktop has no motor, so it counts.
namespace Vibrator {
int Count();
std::int32_t LastMilliseconds();
void ResetForTests();
}  // namespace Vibrator

}  // namespace Platform

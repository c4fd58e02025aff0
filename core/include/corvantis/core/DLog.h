#pragma once
// DLog: the logging front end. Messages below MinLogType are dropped (and their format
// is not evaluated); the rest go to the platform log at the matching category.

#include <atomic>
#include <string>

#include <corvantis/core/Text.h>
#include <engine/statics.h>

enum class DLogType : int { Log = 1, Warning = 2, Error = 3, Assert = 4, TrueLog = 5 };

enum class LogColor : int { NONE = 0, BLUE = 1, YELLO = 2, RED = 3, GREEN = 4, AQUA = 5, WHITE = 6 };

class DLog {
public:
    static DLogType GetMinLogType() { return static_cast<DLogType>(sMinLogType.load(std::memory_order_relaxed)); }
    static void SetMinLogType(DLogType type) { sMinLogType.store(static_cast<int>(type), std::memory_order_relaxed); }

    static bool IsShow(DLogType type) { return static_cast<int>(type) >= sMinLogType.load(std::memory_order_relaxed); }
    // The opening tag for a colour, or nullptr for none.
    static const char* ColorString(LogColor color);
    // The one output path. A null text is "Null".
    static void LOGColor(DLogType type, const char* msg, LogColor color);
    static void LOGColor(DLogType type, const std::string& msg, LogColor color) { LOGColor(type, msg.c_str(), color); }

    template <class T>
    static void Log(const T& object) {
        Emit(DLogType::Log, object);
    }
    template <class T>
    static void LogWarning(const T& object) {
        Emit(DLogType::Warning, object);
    }
    template <class T>
    static void LogError(const T& object) {
        Emit(DLogType::Error, object);
    }
    template <class T>
    static void LogAssertion(const T& object) {
        Emit(DLogType::Assert, object);
    }
    template <class T>
    static void TrueLog(const T& object) {
        Emit(DLogType::TrueLog, object);
    }

    template <class... Args>
    static void LogFormat(std::string_view format, const Args&... args) {
        EmitFormat(DLogType::Log, format, args...);
    }
    template <class... Args>
    static void LogWarningFormat(std::string_view format, const Args&... args) {
        EmitFormat(DLogType::Warning, format, args...);
    }
    template <class... Args>
    static void LogErrorFormat(std::string_view format, const Args&... args) {
        EmitFormat(DLogType::Error, format, args...);
    }

    // Back to the default minimum level (tests).
    static void ResetForTests() { SetMinLogType(DLogType::Log); }
    // Registered with the one list of process-wide resets, wherever this holder is used.
    static inline const Engine::Statics::ResetHook sResetHook{"DLog", Engine::Statics::ResetRank::Settings,
                                                              &DLog::ResetForTests};

private:
    template <class T>
    static void Emit(DLogType type, const T& object) {
        if (IsShow(type)) {
            LOGColor(type, Corvantis::ToText(object), LogColor::NONE);
        }
    }
    template <class... Args>
    static void EmitFormat(DLogType type, std::string_view format, const Args&... args) {
        if (IsShow(type)) {
            LOGColor(type, Corvantis::Format(format, args...), LogColor::NONE);
        }
    }

    // Read on worker threads, written at start-up.
    static inline std::atomic<int> sMinLogType{static_cast<int>(DLogType::Log)};
};

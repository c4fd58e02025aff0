/*
 * Writes log messages to the platform log under the category that matches their DLogType, provided
 * IsShow lets the type through, and wraps them in a colour tag when the colour has one.
 */
#include <corvantis/core/DLog.h>
#include <engine/platform_log.h>

const char* DLog::ColorString(LogColor color) {
    switch (color) {
        case LogColor::BLUE: return "<color=blue>";
        case LogColor::YELLO: return "<color=yellow>";
        case LogColor::RED: return "<color=red>";
        case LogColor::GREEN: return "<color=green>";
        case LogColor::AQUA: return "<color=aqua>";
        case LogColor::WHITE: return "<color=white>";
        // Other values have no tag, so LOGColor leaves their text bare.
        default: return nullptr;
    }
}

void DLog::LOGColor(DLogType type, const char* msg, LogColor color) {
    if (!IsShow(type)) {
        return;
    }
    // A null msg must not reach std::string, so the word Null is logged in its place.
    std::string text = msg ? msg : "Null";
    if (const char* tag = ColorString(color)) {
        text = tag + text + "</color>";
    }
    using Engine::LogCategory;
    switch (type) {
        case DLogType::Log:
        case DLogType::TrueLog: Engine::PlatformLog::Write(LogCategory::Log, text); break;
        case DLogType::Warning: Engine::PlatformLog::Write(LogCategory::Warning, text); break;
        case DLogType::Error: Engine::PlatformLog::Write(LogCategory::Error, text); break;
        case DLogType::Assert: Engine::PlatformLog::Write(LogCategory::Assert, text); break;
    }
}

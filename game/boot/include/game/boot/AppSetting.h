#pragma once
// AppSetting: the process-wide tuning settings. Each has a built-in default; Init reads
// the settings resource "Data/Setting/Setting" (key=value lines, up to the first empty
// line) and overrides the settings it names. Keys are the field names, case-sensitive.

#include <cstdint>
#include <string>
#include <string_view>

#include <engine/statics.h>

class AppSetting {
public:
    static inline std::int32_t HitVibrateTime = 14;
    static inline std::int32_t NewPlayerLevel = 19;
    static inline float ADMaxTime = 30;
    static inline float VideoMaxTime = 15;
    static inline std::int32_t maxVideoRevCount = 1;
    static inline std::int32_t maxGoldRevCount = 1;
    static inline std::int32_t minRevGold = 300;
    static inline std::int32_t minStackLevel = 1;
    static inline std::int32_t minCurLevel = 1;
    static inline std::int32_t minGetSkinGold = 300;
    static inline float relifeInvincibleTime = 1;

    static constexpr const char* kResourcePath = "Data/Setting/Setting";

    // A missing resource keeps every default (an error is logged); a line without '=' or
    // with a value that is not a number is skipped with an error naming it.
    static void Init();
    // Reads settings text as Init does (for Init and tests).
    static void InitFromText(std::string_view text);
    // Applies one setting; an unknown key is ignored without a message, a value that is
    // not a number of the setting's kind is logged and leaves the setting as it was.
    static void SetField(const std::string& key, const std::string& value);
    // Every setting back to its default.
    static void ResetToDefaults();
    // Registered with the one list of process-wide resets, wherever this holder is used.
    static inline const Engine::Statics::ResetHook sResetHook{"AppSetting", Engine::Statics::ResetRank::Settings,
                                                              &AppSetting::ResetToDefaults};

    enum class FieldResult { Applied, UnknownKey, BadValue };
    static FieldResult TrySetField(std::string_view key, std::string_view value);
};

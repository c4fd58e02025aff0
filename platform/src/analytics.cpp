/*
 * Stands in for four SDKs by turning calls into records: each SDK has one small helper that fixes
 * its sink file, and the public functions pass it their own name and arguments as fields. An
 * argument that goes through KeyField leaves only whether a value was given. The crash reporter
 * alone keeps state: EnableExceptionHandler hooks a listener into the platform log, which appends
 * exceptions to a crash log until ResetForTests takes it out again.
 */
#include <mutex>

#include <engine/files.h>
#include <engine/platform_log.h>
#include <engine/statics.h>
#include <platform/analytics.h>
#include <platform/device.h>
#include <platform/native_bridge.h>
#include <platform/sinks.h>

namespace Platform {
namespace {

// A key or id is recorded only as set or not: its value stays out of every file.
Sinks::Fields KeyField(const std::string& name, const std::string& value) { return {{name + "_set", !value.empty()}}; }

// The file name is fixed here, so the functions of one SDK cannot end up in another's file by a
// slip; the empty default serves calls without arguments.
void Game(const std::string& call, const Sinks::Fields& fields = {}) {
    Sinks::Append(Sinks::kGameAnalyticsFile, call, fields);
}
void KeyValue(const std::string& call, const Sinks::Fields& fields = {}) {
    Sinks::Append(Sinks::kKeyValueAnalyticsFile, call, fields);
}
void Attribution(const std::string& call, const Sinks::Fields& fields = {}) {
    Sinks::Append(Sinks::kAttributionFile, call, fields);
}
void Crash(const std::string& call, const Sinks::Fields& fields = {}) {
    Sinks::Append(Sinks::kCrashReporterFile, call, fields);
}

}  // namespace

namespace GameAnalyticsSdk {
void Start(const std::string& appKey, const std::string& channel) {
    // KeyField("appKey", "abc") gives one field, appKey_set = true, and an empty key gives false.
    // The channel follows it as plain text.
    Sinks::Fields fields = KeyField("appKey", appKey);
    fields.emplace_back("channel", channel);
    Game("Start", fields);
}
void SetLogEnabled(bool enabled) { Game("SetLogEnabled", {{"enabled", enabled}}); }
void ProfileSignIn(const std::string& userId) { Game("ProfileSignIn", {{"userId", userId}}); }
void ProfileSignOff() { Game("ProfileSignOff"); }
void Event(const std::string& eventId) { Game("Event", {{"eventId", eventId}}); }
void StartLevel(const std::string& level) { Game("StartLevel", {{"level", level}}); }
void FinishLevel(const std::string& level) { Game("FinishLevel", {{"level", level}}); }
void FailLevel(const std::string& level) { Game("FailLevel", {{"level", level}}); }
// FieldValue has no plain int, so the level is widened to its std::int64_t alternative.
void SetUserLevel(int level) { Game("SetUserLevel", {{"level", static_cast<std::int64_t>(level)}}); }
void OnPause() { Game("OnPause"); }
void OnResume() { Game("OnResume"); }
void OnKillProcess() { Game("OnKillProcess"); }
// The JSON is joined by hand without escaping, which holds because the identifier consists of
// hexadecimal characters only. Nothing is written to the sink.
std::string DeviceInfo() { return "{\"device_id\":\"" + Device::UniqueIdentifier() + "\",\"os\":\"desktop\"}"; }
}  // namespace GameAnalyticsSdk

namespace KeyValueAnalyticsSdk {
void SetDebugEnable(bool enabled) { KeyValue("SetDebugEnable", {{"enabled", enabled}}); }
// Built from the device identifier, so it stays the same between runs as long as that does. This
// call leaves no record.
std::string GetMid() { return "mid-" + Device::UniqueIdentifier(); }
void SetCustomUserId(const std::string& userId) { KeyValue("SetCustomUserId", {{"userId", userId}}); }
void SetInstallChannel(const std::string& channel) { KeyValue("SetInstallChannel", {{"channel", channel}}); }
void SetStatSendStrategy(int strategyCode) {
    KeyValue("SetStatSendStrategy", {{"strategy", static_cast<std::int64_t>(strategyCode)}});
}
void StartStatService(const std::string& appKey) { KeyValue("StartStatService", KeyField("appKey", appKey)); }
void InitNativeCrashReport() { KeyValue("InitNativeCrashReport"); }
void TrackCustomKVEvent(const std::string& eventId,
                        const std::vector<std::pair<std::string, std::string>>& properties) {
    // The properties travel as a list of pairs, so their order and any repeated keys reach Append
    // as given.
    KeyValue("TrackCustomKVEvent", {{"eventId", eventId}, {"properties", properties}});
}
}  // namespace KeyValueAnalyticsSdk

namespace AttributionSdk {
void SetDeveloperKey(const std::string& key) { Attribution("SetDeveloperKey", KeyField("key", key)); }
void SetAppId(const std::string& appId) { Attribution("SetAppId", {{"appId", appId}}); }
void Init(const std::string& developerKey, const std::string& callbackObjectName) {
    Sinks::Fields fields = KeyField("key", developerKey);
    fields.emplace_back("callbackObject", callbackObjectName);
    Attribution("Init", fields);
}
void TrackEvent(const std::string& eventId, const std::string& value) {
    Attribution("TrackEvent", {{"eventId", eventId}, {"value", value}});
}
}  // namespace AttributionSdk

namespace CrashReporter {
namespace {
struct State {
    std::mutex mutex;
    // Zero means that no listener is installed.
    Engine::PlatformLog::ListenerId listener = 0;
};
State& GetState() {
    static State state;
    return state;
}
}  // namespace

void ConfigAutoQuitApplication(bool autoQuit) { Crash("ConfigAutoQuitApplication", {{"autoQuit", autoQuit}}); }
void InitWithAppId(const std::string& appId) { Crash("InitWithAppId", KeyField("appId", appId)); }
// Each call is recorded, but the listener is added only once; a second one would write each
// exception twice.
void EnableExceptionHandler() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    Crash("EnableExceptionHandler");
    if (state.listener != 0) {
        return;
    }
    // The crash log's name is settled here: the crash path runs when anything may have
    // failed, the folder look-up included, and must not wait on anything that failure holds.
    std::string crashLog;
    try {
        crashLog = Sinks::PathOf(Sinks::kCrashLogFile);
    } catch (const std::exception& e) {
        Engine::PlatformLog::Write(Engine::LogCategory::Warning, std::string("No crash log: ") + e.what());
        // The listener id stays 0, so a later call tries the folder look-up again.
        return;
    }
    state.listener = Engine::PlatformLog::AddListener(
        [crashLog](const std::string& text, const std::string& stack, Engine::LogCategory category) {
            if (category != Engine::LogCategory::Exception) {
                return;
            }
            try {
                Engine::Files::AppendAllText(crashLog, text + "\n" + stack + "\n");
            } catch (const std::exception&) {
                // The crash log is best effort; the platform log already has the error.
            }
        });
}
void SetUserId(const std::string& userId) { Crash("SetUserId", {{"userId", userId}}); }
// Forgetting the id lets the next EnableExceptionHandler install a new listener, with the crash
// log's path looked up afresh.
void ResetForTests() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    if (state.listener != 0) {
        Engine::PlatformLog::RemoveListener(state.listener);
        state.listener = 0;
    }
}
}  // namespace CrashReporter

}  // namespace Platform

namespace {
// Back to the start-up state with every other process-wide holder (Engine::Statics).
const Engine::Statics::ResetHook kResetHook{"Platform::CrashReporter", Engine::Statics::ResetRank::Services,
                                            &Platform::CrashReporter::ResetForTests};
}  // namespace

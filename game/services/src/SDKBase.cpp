/*
 * Puts three analytics back ends behind the same small set of calls. UMSdk passes events on by id
 * alone, SDKMta first splits the value text into key-value pairs, and SDKLedra looks up a table
 * for the event id and sends the text as a row for it. On SDKLedra, InitSDK has to run first: it
 * adds the bridge component that later calls go through, and without a live bridge rows are
 * dropped.
 */
#include "game/services/SDKBase.h"

#include <cctype>
#include <cmath>

#include <corvantis/core/Text.h>
#include <engine/time.h>
#include <engine/world.h>
#include <platform/analytics.h>
#include <platform/device.h>

#include "game/services/ServiceSettings.h"

namespace SDKToolSpace {
namespace {

// The casts to unsigned char are needed because std::isspace is undefined for negative char
// values. Blank text gives an empty string, since the second loop stops at begin.
std::string Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace

std::int64_t GetUnixTime() {
    // floor rounds down for negative times too: -1500 ms becomes -2, where a plain cast would give
    // -1.
    return static_cast<std::int64_t>(std::floor(Platform::Device::UtcMilliseconds() / 1000.0));
}

// ---- UMSdk ----

void UMSdk::InitSDK(Engine::GameObject& /*target*/) {
    Platform::GameAnalyticsSdk::Start(ServiceSettings::Get().gameAnalyticsKey, "selfTest");
    Platform::GameAnalyticsSdk::SetLogEnabled(false);
    Platform::GameAnalyticsSdk::ProfileSignIn(Platform::Device::UniqueIdentifier());
}

std::optional<std::string> UMSdk::GetDeviceInfo() { return Platform::GameAnalyticsSdk::DeviceInfo(); }

void UMSdk::Event(const std::string& eventId, const EventValue& /*value*/) {
    Platform::GameAnalyticsSdk::Event(eventId);
}

void UMSdk::EventLevel(std::int32_t id, EventLevelType enterType, const EventValue& /*data*/) {
    std::string level = Corvantis::ToText(id);
    switch (enterType) {
        case EventLevelType::enter: Platform::GameAnalyticsSdk::StartLevel(level); break;
        case EventLevelType::finish: Platform::GameAnalyticsSdk::FinishLevel(level); break;
        case EventLevelType::failure: Platform::GameAnalyticsSdk::FailLevel(level); break;
        default: break;
    }
}

void UMSdk::SetUserLevel(std::int32_t level) { Platform::GameAnalyticsSdk::SetUserLevel(level); }
void UMSdk::OnQuite() {
    Platform::GameAnalyticsSdk::ProfileSignOff();
    Platform::GameAnalyticsSdk::OnKillProcess();
}
void UMSdk::OnPause() { Platform::GameAnalyticsSdk::OnPause(); }
void UMSdk::onResume() { Platform::GameAnalyticsSdk::OnResume(); }

// ---- SDKMta ----

void SDKMta::InitSDK(Engine::GameObject& /*target*/) {
    Platform::KeyValueAnalyticsSdk::SetDebugEnable(true);
    Platform::KeyValueAnalyticsSdk::SetCustomUserId(Platform::KeyValueAnalyticsSdk::GetMid());
    Platform::KeyValueAnalyticsSdk::SetInstallChannel("selfTest");
    Platform::KeyValueAnalyticsSdk::SetStatSendStrategy(1);
    Platform::KeyValueAnalyticsSdk::StartStatService(ServiceSettings::Get().keyValueAnalyticsKey);
    Platform::KeyValueAnalyticsSdk::InitNativeCrashReport();
}

std::optional<std::string> SDKMta::GetDeviceInfo() { return Platform::KeyValueAnalyticsSdk::GetMid(); }

// Reads "a=1& b = 2 &c&d=x=y" as a=1, b=2 and d=x: a piece without '=' is skipped, and a value
// ends at a second '='. A repeated key keeps its last value. Null or empty input gives an empty
// map.
std::map<std::string, std::string> SDKMta::ParsePairs(const EventValue& value) {
    std::map<std::string, std::string> pairs;
    if (!value || value->empty()) {
        return pairs;
    }
    std::string_view rest = *value;
    for (;;) {
        std::size_t amp = rest.find('&');
        std::string_view piece = rest.substr(0, amp);
        std::size_t eq = piece.find('=');
        if (eq != std::string_view::npos) {
            std::string_view after = piece.substr(eq + 1);
            pairs[Trim(piece.substr(0, eq))] = Trim(after.substr(0, after.find('=')));
        }
        if (amp == std::string_view::npos) {
            break;
        }
        // After a trailing '&' rest is empty, and the next pass finds no '&' and ends the loop.
        rest.remove_prefix(amp + 1);
    }
    return pairs;
}

void SDKMta::Event(const std::string& eventId, const EventValue& value) { CustomEvent(eventId, ParsePairs(value)); }

void SDKMta::CustomEvent(const std::string& eventId, const std::map<std::string, std::string>& dict) {
    Platform::KeyValueAnalyticsSdk::TrackCustomKVEvent(eventId, {dict.begin(), dict.end()});
}

// The level id itself becomes the event id; the enter, finish or failure kind is not sent.
void SDKMta::EventLevel(std::int32_t id, EventLevelType /*enterType*/, const EventValue& data) {
    Event(Corvantis::ToText(id), data);
}

// ---- SDKLedra ----

void SDKLedra::InitSDK(Engine::GameObject& target) {
    sdkScript = Engine::Ref<Platform::TesselSDKUtils>(target.AddComponent<Platform::TesselSDKUtils>());
}

std::optional<std::string> SDKLedra::GetDeviceInfo() {
    if (Platform::TesselSDKUtils* bridge = sdkScript.Get()) {
        return bridge->GetDeviceId();
    }
    return std::nullopt;
}

// A key with no entry in event2TableMap is dropped without a log line, so a new event needs an
// entry before its rows go out.
void SDKLedra::Report(const std::string& key, const std::string& row) {
    auto table = event2TableMap.find(key);
    if (table == event2TableMap.end()) {
        return;
    }
    if (Platform::TesselSDKUtils* bridge = sdkScript.Get()) {
        bridge->ReportData(table->second, row);
    }
}

void SDKLedra::Event(const std::string& eventId, const EventValue& value) { Report(eventId, value.value_or("")); }

void SDKLedra::EventLevel(std::int32_t id, EventLevelType /*enterType*/, const EventValue& data) {
    // data is joined on directly, so it has to bring its own '&': id 7 with "&star=3" ends in
    // "cid=7&star=3".
    std::string row = Corvantis::Format("uptime={0}&cid={1}", GetUnixTime(), id) + data.value_or("");
    Report(Corvantis::ToText(id), row);
}

void SDKLedra::OnFocus(bool nowFocus) {
    float now = static_cast<float>(Engine::Time::RealTimeSinceStartup(Engine::World::Current()));
    if (nowFocus) {
        focusTime = now;
        return;
    }
    float seconds = now - focusTime;
    // Casting a float outside the int32 range is undefined, so non-finite values and magnitudes
    // from 2.0e9 up become 0.
    std::int32_t whole = std::isfinite(seconds) && std::fabs(seconds) < 2.0e9f ? static_cast<std::int32_t>(seconds) : 0;
    std::string row = Corvantis::Format("uptime={0}&focustime={1}", GetUnixTime(), whole);
    if (Platform::TesselSDKUtils* bridge = sdkScript.Get()) {
        bridge->ReportData(kFocusTable, row);
    }
}

}  // namespace SDKToolSpace

#pragma once
// Stand-ins for the analytics, attribution and crash-reporting SDKs. Each records the
// calls it gets as JSON lines in its sink file (see sinks.h). Keys and ids handed to them
// are checked for being set and never written out.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

// The game-analytics SDK: custom events, level start/finish/fail, user level, profile.
namespace GameAnalyticsSdk {
void Start(const std::string& appKey, const std::string& channel);
void SetLogEnabled(bool enabled);
void ProfileSignIn(const std::string& userId);
void ProfileSignOff();
void Event(const std::string& eventId);
void StartLevel(const std::string& level);
void FinishLevel(const std::string& level);
void FailLevel(const std::string& level);
void SetUserLevel(int level);
void OnPause();
void OnResume();
void OnKillProcess();
std::string DeviceInfo();
}  // namespace GameAnalyticsSdk

// The key/value analytics SDK.
namespace KeyValueAnalyticsSdk {
void SetDebugEnable(bool enabled);
// The SDK's own device id ("mid").
std::string GetMid();
void SetCustomUserId(const std::string& userId);
void SetInstallChannel(const std::string& channel);
void SetStatSendStrategy(int strategyCode);
void StartStatService(const std::string& appKey);
void InitNativeCrashReport();
// Keys in the order given; the sink keeps that order.
void TrackCustomKVEvent(const std::string& eventId, const std::vector<std::pair<std::string, std::string>>& properties);
}  // namespace KeyValueAnalyticsSdk

// The install-attribution SDK.
namespace AttributionSdk {
void SetDeveloperKey(const std::string& key);
void SetAppId(const std::string& appId);
void Init(const std::string& developerKey, const std::string& callbackObjectName);
void TrackEvent(const std::string& eventId, const std::string& value);
}  // namespace AttributionSdk

// The crash-reporting SDK. Once its handler is enabled, every uncaught error the
// platform log reports on the main thread is also written to the crash log file.
namespace CrashReporter {
void ConfigAutoQuitApplication(bool autoQuit);
void InitWithAppId(const std::string& appId);
void EnableExceptionHandler();
void SetUserId(const std::string& userId);
// Stops listening (tests).
void ResetForTests();
}  // namespace CrashReporter

}  // namespace Platform

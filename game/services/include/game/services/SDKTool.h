#pragma once
// SDKTool: the one facade through which the game reaches analytics, attribution and
// adverts. InitSDK creates the back-ends and the ad manager; afterwards events fan out to
// the back-ends chosen by useSDKEvent. With no ad manager (no app id, or a failed set-up)
// the ad operations answer "not ready" and do nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <engine/statics.h>

#include "game/services/SDKBase.h"
#include "game/services/TesselAdmobManager.h"

class SDKTool {
public:
    enum class UseSDKEvent : std::int32_t { umeng = 1, mta = 2, ledra = 4 };

    static constexpr const char* ChannelKey = "selfTest";
    static std::string PackageName();

    // A mask of UseSDKEvent values.
    static inline std::int32_t useSDKEvent = 3;
    static inline std::unique_ptr<SDKToolSpace::UMSdk> umsdk;
    static inline std::unique_ptr<SDKToolSpace::SDKLedra> ledra;
    static inline std::unique_ptr<SDKToolSpace::SDKMta> mtatool;

    // Each step is guarded: a back-end that fails is reported with DLog and the others
    // still start. Returns false when any step failed.
    static bool InitSDK(Engine::GameObject& target);

    static void Event(const std::string& eventId, const SDKToolSpace::EventValue& value);
    static void EventLevel(std::int32_t id, SDKToolSpace::EventLevelType enterType,
                           const SDKToolSpace::EventValue& data);
    static bool IsUsedEvent(UseSDKEvent type) { return (static_cast<std::int32_t>(type) & useSDKEvent) > 0; }
    static void UmEvent(const std::string& eventId, const SDKToolSpace::EventValue& values);
    static void MtaEvent(const std::string& eventId, const SDKToolSpace::EventValue& values);
    static void LedraEvent(const std::string& tableName, const SDKToolSpace::EventValue& data);
    static void UmEventLevel(std::int32_t id, SDKToolSpace::EventLevelType enterType,
                             const SDKToolSpace::EventValue& data);
    static void MtaEventLevel(std::int32_t id, SDKToolSpace::EventLevelType enterType,
                              const SDKToolSpace::EventValue& data);
    static void LedraEventLevel(std::int32_t id, SDKToolSpace::EventLevelType enterType,
                                const SDKToolSpace::EventValue& data);
    static void SetUserLevel(std::int32_t level);
    static void OnQuite();
    static void OnPause();
    static void onResume();
    static void OnFocus(bool /*nowFocus*/) {}

    // The ad manager's readiness, false without a manager.
    static bool IsInterstitialReady();
    static bool IsRewardedVideoReady();
    static void ShowAd();
    static void ShowVideo();
    static void ShowBannerView();
    static void AppsFlyerEvent(const std::string& eventId, const std::string& value);
    static void FacebookEvent(const std::string& /*eventId*/,
                              const std::map<std::string, std::string>& /*parameters*/) {}

    // Drops the back-ends and restores the mask (tests).
    static void ResetForTests();
    // Registered with the one list of process-wide resets, wherever this holder is used.
    static inline const Engine::Statics::ResetHook sResetHook{"SDKTool", Engine::Statics::ResetRank::Services,
                                                              &SDKTool::ResetForTests};
};

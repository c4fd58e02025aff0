/*
 * Gives the game one static entry point to analytics, attribution and ads. InitSDK creates the
 * three analytics back ends and starts the ad manager; Event and EventLevel then hand each call to
 * the back ends that IsUsedEvent selects. A back end pointer is null until InitSDK has run, and
 * calls meant for it do nothing until then. The ad calls go to whichever TesselAdmobManager the
 * current world holds, and are ignored when there is none.
 */
#include "game/services/SDKTool.h"

#include <corvantis/core/DLog.h>
#include <platform/analytics.h>

#include "game/services/ServiceSettings.h"

using SDKToolSpace::EventLevelType;
using SDKToolSpace::EventValue;

namespace {

// Runs one start-up step and turns any exception into a logged error and a false result, so that a
// failing SDK cannot keep the later ones from starting.
template <class Step>
bool Guarded(const char* what, Step&& step) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        DLog::LogError(std::string(what) + " failed: " + e.what());
    } catch (...) {
        DLog::LogError(std::string(what) + " failed");
    }
    return false;
}

}  // namespace

std::string SDKTool::PackageName() { return ServiceSettings::Get().packageName; }

bool SDKTool::InitSDK(Engine::GameObject& target) {
    const ServiceSettings::Values& settings = ServiceSettings::Get();
    bool ok = true;
    // &= does not short-circuit, so the later steps run even after a failure, and ok ends up false
    // if one of them failed. The pointer is set before the back end's own InitSDK runs; if that
    // throws, the object stays and still receives events.
    ok &= Guarded("UMSdk.InitSDK", [&] {
        umsdk = std::make_unique<SDKToolSpace::UMSdk>();
        umsdk->InitSDK(target);
    });
    ok &= Guarded("SDKLedra.InitSDK", [&] {
        ledra = std::make_unique<SDKToolSpace::SDKLedra>();
        ledra->InitSDK(target);
    });
    ok &= Guarded("SDKMta.InitSDK", [&] {
        mtatool = std::make_unique<SDKToolSpace::SDKMta>();
        mtatool->InitSDK(target);
    });
    ok &= Guarded("Attribution SDK", [&] {
        Platform::AttributionSdk::SetDeveloperKey(settings.attributionDevKey);
        Platform::AttributionSdk::SetAppId(settings.packageName);
        Platform::AttributionSdk::Init(settings.attributionDevKey, ServiceSettings::kAttributionCallbackObject);
    });
    ok &= Guarded("TesselAdmobManager", [&] {
        TesselAdmobManager::Initialize(settings.adAppId, true);
        // Initialize creates the component that Instance returns. With an empty app id it stops
        // early, so there may be no manager here and no ad is requested.
        if (TesselAdmobManager* manager = TesselAdmobManager::Instance()) {
            // false marks a first attempt rather than a retry, which starts the interstitial retry
            // count at 0.
            manager->RequestInterstitialAd(settings.interstitialUnitId, false);
            manager->RequestRewardedVideoAd(settings.rewardedUnitId, false);
            manager->RequestBanner(settings.bannerUnitId, TesselAdmobManager::BannerViewSize::Normal,
                                   TesselAdmobManager::BannerViewPostion::Bottom);
        }
    });
    return ok;
}

void SDKTool::Event(const std::string& eventId, const EventValue& value) {
    if (IsUsedEvent(UseSDKEvent::umeng)) {
        UmEvent(eventId, value);
    }
    if (IsUsedEvent(UseSDKEvent::mta)) {
        MtaEvent(eventId, value);
    }
    if (IsUsedEvent(UseSDKEvent::ledra)) {
        LedraEvent(eventId, value);
    }
}

void SDKTool::EventLevel(std::int32_t id, EventLevelType enterType, const EventValue& data) {
    if (IsUsedEvent(UseSDKEvent::umeng)) {
        UmEventLevel(id, enterType, data);
    }
    if (IsUsedEvent(UseSDKEvent::ledra)) {
        LedraEventLevel(id, enterType, data);
    }
    if (IsUsedEvent(UseSDKEvent::mta)) {
        MtaEventLevel(id, enterType, data);
    }
}

void SDKTool::UmEvent(const std::string& eventId, const EventValue& values) {
    if (umsdk) {
        umsdk->Event(eventId, values);
    }
}
void SDKTool::MtaEvent(const std::string& eventId, const EventValue& values) {
    if (mtatool) {
        mtatool->Event(eventId, values);
    }
}
void SDKTool::LedraEvent(const std::string& tableName, const EventValue& data) {
    if (ledra) {
        ledra->Event(tableName, data);
    }
}
void SDKTool::UmEventLevel(std::int32_t id, EventLevelType enterType, const EventValue& data) {
    if (umsdk) {
        umsdk->EventLevel(id, enterType, data);
    }
}
void SDKTool::MtaEventLevel(std::int32_t id, EventLevelType enterType, const EventValue& data) {
    if (mtatool) {
        mtatool->EventLevel(id, enterType, data);
    }
}
void SDKTool::LedraEventLevel(std::int32_t id, EventLevelType enterType, const EventValue& data) {
    if (ledra) {
        ledra->EventLevel(id, enterType, data);
    }
}
// User level, quit, pause and resume go to umsdk alone and do not depend on IsUsedEvent.
void SDKTool::SetUserLevel(std::int32_t level) {
    if (umsdk) {
        umsdk->SetUserLevel(level);
    }
}
void SDKTool::OnQuite() {
    if (umsdk) {
        umsdk->OnQuite();
    }
}
void SDKTool::OnPause() {
    if (umsdk) {
        umsdk->OnPause();
    }
}
void SDKTool::onResume() {
    if (umsdk) {
        umsdk->onResume();
    }
}

bool SDKTool::IsInterstitialReady() {
    TesselAdmobManager* manager = TesselAdmobManager::Instance();
    return manager && manager->IsInterstitialReady();
}
bool SDKTool::IsRewardedVideoReady() {
    TesselAdmobManager* manager = TesselAdmobManager::Instance();
    return manager && manager->IsRewardedVideoReady();
}
// The zeros are the context values that the manager copies into its report rows. If no
// interstitial is ready, the manager requests one instead of showing it.
void SDKTool::ShowAd() {
    if (TesselAdmobManager* manager = TesselAdmobManager::Instance()) {
        manager->ShowInterstitialAd(0, 0, 0, 0);
    }
}
void SDKTool::ShowVideo() {
    if (TesselAdmobManager* manager = TesselAdmobManager::Instance()) {
        manager->ShowRewardedVideoAd(0, 0, 0, 0);
    }
}
// Unlike the two calls above, this does not lead to a new request when nothing is loaded.
void SDKTool::ShowBannerView() {
    if (TesselAdmobManager* manager = TesselAdmobManager::Instance()) {
        manager->ShowBannerView(0, 0, 0, 0);
    }
}
// Goes straight to the attribution SDK, whatever IsUsedEvent selects.
void SDKTool::AppsFlyerEvent(const std::string& eventId, const std::string& value) {
    Platform::AttributionSdk::TrackEvent(eventId, value);
}

// Drops the analytics back ends, so events do nothing until InitSDK runs again. The ad manager and
// the attribution SDK are left as they are.
void SDKTool::ResetForTests() {
    useSDKEvent = 3;
    umsdk.reset();
    ledra.reset();
    mtatool.reset();
}

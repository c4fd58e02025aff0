/*
 * Loads, shows and reports interstitial, rewarded and banner ads through one component per world,
 * which Initialize creates. A request sets a loading flag that turns further requests away until
 * the loaded or failed handler clears it; closing an interstitial or rewarded video requests the
 * next one. SDK events may arrive on another thread, so they pass through Poster, which queues
 * them for the update pump. Requests, shows and most events also become rows that end in
 * ReportData, which drops them until Initialize has found the native report class.
 */
#include "game/services/TesselAdmobManager.h"

#include <cmath>

#include <corvantis/core/DLog.h>
#include <corvantis/core/Text.h>
#include <corvantis/core/UpdateManagers.h>
#include <engine/game_object.h>
#include <engine/platform_log.h>
#include <engine/scene.h>
#include <engine/world.h>
#include <platform/device.h>

#include "game/services/SDKTool.h"

using Platform::Ads::AdFailedToLoadEventArgs;
using Platform::Ads::AdRequest;
using Platform::Ads::Reward;

namespace {

// Through DLog, so that the game's minimum level (errors) keeps the per-row lines out of
// a running game's log.
void EngineLog(const std::string& text) { DLog::Log(text); }
void EngineWarning(const std::string& text) { DLog::LogWarning(text); }
void EngineError(const std::string& text) { DLog::LogError(text); }

// Adapter class paths of the publisher's own and partner networks (platform settings).
constexpr const char* kExchangeInterstitialAdapter = "com.tessel.mediation.exchange.ExchangeInterstitialAdapter";
constexpr const char* kPartnerNetworkAdapter = "com.tessel.mediation.partner.PartnerNetworkAdapter";
constexpr const char* kMintegralInterstitialVideoEvent = "com.tessel.mediation.mtg.MtgInterstitialVideoCustomEvent";
constexpr const char* kMintegralRewardedAdapter = "com.tessel.mediation.mtg.MtgRewardedVideoAdapter";

// 32-bit wrap-around subtraction without signed overflow.
std::int32_t Elapsed32(std::int64_t now, std::int64_t stamp) {
    // Both times are cut to 32 bits and subtracted as unsigned, so the difference survives the
    // wrap: now 2147483650 and stamp 2147483640 give 10.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(now)) -
                                     static_cast<std::uint32_t>(static_cast<std::int32_t>(stamp)));
}

}  // namespace

// Returns UTC seconds for true and milliseconds for false. 1600 ms gives 2 seconds here, while
// GetUnixTime rounds down to 1, so the two clocks can differ by a second.
std::int64_t TesselAdmobManager::GetTimeStamp(bool bSecondsflag) {
    double ms = Platform::Device::UtcMilliseconds();
    double value = bSecondsflag ? ms / 1000.0 : ms;
    // Rounded to the nearest, halves to even (the default rounding mode).
    return static_cast<std::int64_t>(std::nearbyint(value));
}

// Belongs to the world rather than to the component, so consent can be recorded before a manager
// exists. Consent counts as given until SetGDPRAgreedStaus says otherwise.
struct TesselAdmobManager::WorldState {
    Engine::Ref<TesselAdmobManager> instance;
    std::string admobAppid;
    bool isAgreeGDPR = true;
};

TesselAdmobManager::WorldState& TesselAdmobManager::State() { return Engine::World::Current().Own<WorldState>(); }

TesselAdmobManager* TesselAdmobManager::Instance() {
    // FindOwned can return null when the world holds no state. Callers get null for that just as
    // they do when the component is gone, and have to check for it.
    WorldState* state = Engine::World::Current().FindOwned<WorldState>();
    return state ? state->instance.Get() : nullptr;
}

bool TesselAdmobManager::GetGDPRAgreedStaus() { return State().isAgreeGDPR; }

const std::string& TesselAdmobManager::AdmobAppid() { return State().admobAppid; }

// Consent is kept in two places: the flag here, which CreateRequest reads for each load, and the
// native consent bridge. Both have to be given the same value.
void TesselAdmobManager::SetGDPRAgreedStaus(bool isAgreed) {
    EngineLog("TesselAdmobManager SetGDPRAgreedStaus: " + Corvantis::ToText(isAgreed));
    State().isAgreeGDPR = isAgreed;
    Platform::NativeBridge::CallStatic(Platform::ClassPaths::kConsentBridge, "setAdmobConsentStatus", {isAgreed});
}

void TesselAdmobManager::Initialize(const std::string& appid, bool isAgreedGDPRPolicy) {
    // Comes before the early returns, so a repeated call, or one with an empty app id, still
    // updates consent.
    SetGDPRAgreedStaus(isAgreedGDPRPolicy);
    if (appid.empty()) {
        EngineError("TesselAdmobManager Initialize error: please input correct adUnitId");
        return;
    }
    WorldState& state = State();
    // While a manager is alive, a second call changes nothing beyond consent; the first app id
    // stays in use.
    if (state.instance) {
        return;
    }
    EngineLog("Initialize admobManager");
    Engine::Scene& scene = Engine::World::Current().GetScene();
    Engine::GameObject* object = scene.Find(kObjectName);
    // An object that already bears the name is reused, so the scene does not end up with two.
    if (!object) {
        object = &scene.CreateGameObject(kObjectName);
    }
    TesselAdmobManager& manager = object->AddComponent<TesselAdmobManager>();
    state.instance = Engine::Ref<TesselAdmobManager>(manager);
    state.admobAppid = appid;
    Platform::Ads::MobileAds::Initialize(state.admobAppid);
    if (state.admobAppid.empty()) {
        EngineError("TesselAdmobManager error:admobAppid is null please invoke Initialize");
    }
    // The rewarded video object is shared and outlives this component. Binding it twice would
    // deliver each of its events twice.
    if (!manager.rewardBasedVideo) {
        manager.BindRewardedVideo();
    }
    // The dismissed signal is static and outlives the component, so the listener holds the posting
    // closure instead of the manager, and the token is kept for OnDestroyed.
    auto post = manager.Poster();
    manager.mTestSuiteToken = Platform::Ads::MediationTestSuite::OnMediationTestSuiteDismissed().Subscribe(
        [post] { post([](TesselAdmobManager& m) { m.HandleMediationTestSuiteDismissed(); }); });
    // ReportData sends nothing while this is null, so rows reported before this point are lost.
    manager.reportUtils = Platform::NativeBridge::FindClass(Platform::ClassPaths::kReportUtils);
}

void TesselAdmobManager::OnCreated() {
    // A component created while the world has no instance takes the fixed name and is kept across
    // scene changes. With an instance already recorded, the object is left as it is, though the
    // component still gets a pump of its own.
    if (!State().instance) {
        if (GetGameObject().GetName() != kObjectName) {
            GetGameObject().SetName(kObjectName);
        }
        GetGameObject().GetScene().SurviveSceneChange(GetGameObject());
    }
    std::weak_ptr<Corvantis::SafeQueue<Callback>> inbox = mInbox;
    Engine::Ref<TesselAdmobManager> self(this);
    // The pump captures a Ref and looks the component up on each run, so a late update after
    // destruction finds null and does nothing.
    mPump = std::make_shared<Corvantis::UpdateSpace::UpdateObject>("TesselAdmobManager", [self] {
        if (TesselAdmobManager* manager = self.Get()) {
            manager->RunQueuedCallbacks();
        }
    });
    mPump->SetMaxTime(0);
    Corvantis::GameUpdateManager::RegUpdate(mPump);
}

void TesselAdmobManager::OnDestroyed() {
    // The pump stops first, so no queued callback runs on a component that is being taken apart.
    if (mPump) {
        mPump->Dispose();
        mPump.reset();
    }
    // The shared video object lives on after this component, so its listeners have to be removed
    // by hand. The interstitial and the banner are owned here, and their listeners go away with
    // them.
    if (rewardBasedVideo) {
        auto& video = *rewardBasedVideo;
        // A token is a number of its own signal only: each goes back to the signal that gave it.
        for (auto [signal, token] : mRewardedTokens) {
            signal->Unsubscribe(token);
        }
        mRewardedTokens.clear();
        // These two signals carry an argument and so do not fit the Signal<> list; their tokens
        // are kept in fields of their own.
        video.OnAdFailedToLoad.Unsubscribe(mRewardedFailedToken);
        video.OnAdRewarded.Unsubscribe(mRewardedRewardToken);
        rewardBasedVideo = nullptr;
    }
    Platform::Ads::MediationTestSuite::OnMediationTestSuiteDismissed().Unsubscribe(mTestSuiteToken);
    admobInterstitialAd.reset();
    bannerView.reset();
    // The entry is cleared just when it still points at this component; otherwise destroying a
    // duplicate would make Instance lose the live manager. The world is taken from the component's
    // own object, which need not be in the current world.
    if (WorldState* state = GetGameObject().GetWorld().FindOwned<WorldState>(); state && state->instance.SameAs(this)) {
        state->instance.Reset();
    }
}

// The returned closure is stored in SDK signals and can outlive the manager, so it holds a Ref and
// a weak pointer and never a bare this.
std::function<void(TesselAdmobManager::Callback)> TesselAdmobManager::Poster() {
    std::weak_ptr<Corvantis::SafeQueue<Callback>> inbox = mInbox;
    Engine::Ref<TesselAdmobManager> self(this);
    return [inbox, self](Callback callback) {
        // On the main thread the callback runs at once, if the manager still exists. On other
        // threads the closure touches the queue alone and leaves the manager to the pump. If the
        // queue is gone too, the callback is dropped.
        if (Engine::PlatformLog::IsMainThread()) {
            if (TesselAdmobManager* manager = self.Get()) {
                callback(*manager);
            }
        } else if (auto queue = inbox.lock()) {
            queue->Enqueue(std::move(callback));
        }
    };
}

// Runs what Poster queued from other threads. With three callbacks waiting, of which the first
// queues a fourth, this pass runs three and leaves the fourth, so callbacks that keep queuing more
// cannot hold up a frame.
void TesselAdmobManager::RunQueuedCallbacks() {
    // Only what is queued now: a callback that queues more waits for the next pass.
    for (int n = mInbox->Count(); n > 0; --n) {
        std::optional<Callback> callback = mInbox->TryDequeue();
        // An empty result ends the pass, even if Count promised more.
        if (!callback) {
            break;
        }
        (*callback)(*this);
    }
}

void TesselAdmobManager::BindRewardedVideo() {
    rewardBasedVideo = &Platform::Ads::RewardBasedVideoAd::Instance();
    auto& video = *rewardBasedVideo;
    auto post = Poster();
    mRewardedTokens.clear();
    // Stores each token together with its signal, since OnDestroyed has to hand it back to that
    // same signal.
    auto keep = [this](Platform::Signal<>& signal, std::function<void()> listener) {
        mRewardedTokens.emplace_back(&signal, signal.Subscribe(std::move(listener)));
    };
    keep(video.OnAdLoaded, [post] { post([](TesselAdmobManager& m) { m.HandleRewardBasedVideoLoaded(); }); });
    // The message is copied into the posted callback, because a queued callback runs after this
    // listener has returned and args may be gone by then. The reward below is copied for the same
    // reason.
    mRewardedFailedToken = video.OnAdFailedToLoad.Subscribe([post](const AdFailedToLoadEventArgs& args) {
        post([message = args.Message](TesselAdmobManager& m) { m.HandleRewardBasedVideoFailedToLoad(message); });
    });
    keep(video.OnAdOpening, [post] { post([](TesselAdmobManager& m) { m.HandleRewardBasedVideoOpened(); }); });
    keep(video.OnAdStarted, [post] { post([](TesselAdmobManager& m) { m.HandleRewardBasedVideoStarted(); }); });
    mRewardedRewardToken = video.OnAdRewarded.Subscribe([post](const Reward& reward) {
        post([reward](TesselAdmobManager& m) { m.HandleRewardBasedVideoRewarded(reward); });
    });
    keep(video.OnAdClosed, [post] { post([](TesselAdmobManager& m) { m.HandleRewardBasedVideoClosed(); }); });
    keep(video.OnAdLeavingApplication,
         [post] { post([](TesselAdmobManager& m) { m.HandleRewardBasedVideoLeftApplication(); }); });
}

AdRequest TesselAdmobManager::CreateRequest() const {
    AdRequest::Builder builder;
    // The "npa" extra asks for non-personalized ads. Consent is read for each request, so a change
    // affects the next load and not one already under way.
    if (!GetGDPRAgreedStaus()) {
        builder.AddExtra("npa", "1");
    }
    return builder.Build();
}

// The adapter name is empty while there is no ad object, and AdSourceOf turns an empty name into
// source 0. The two getters below follow the same rule.
std::string TesselAdmobManager::InterstitialAdapter() const {
    return admobInterstitialAd ? admobInterstitialAd->MediationAdapterClassName() : std::string();
}
std::string TesselAdmobManager::RewardedAdapter() const {
    return rewardBasedVideo ? rewardBasedVideo->MediationAdapterClassName() : std::string();
}
std::string TesselAdmobManager::BannerAdapter() const {
    return bannerView ? bannerView->MediationAdapterClassName() : std::string();
}

// ---- requests ----

void TesselAdmobManager::RequestBanner(const std::string& adUnitId, BannerViewSize size, BannerViewPostion postion) {
    // Reported before the new stamp is taken: the row carries the seconds since the previous call,
    // and stamping first would make that 0. The other two request methods and the three show
    // methods keep this order as well.
    ReportAdmobAd("", kBanner, AdAction::requestCalled, true, 0, false, 0, 0, 0, 0);
    lastCallRequestBannerTime = GetTimeStamp(true);
    // With an empty id the call has still been reported and stamped, but no load starts and no
    // outcome row follows.
    if (adUnitId.empty()) {
        EngineError("TesselAdmobManager RequestBanner error: please input correct adUnitId");
        return;
    }
    std::int32_t action = 0;
    // A load in progress is left alone. A banner that has already loaded does not stop the
    // request, unlike the other two ad kinds; it is replaced.
    if (isBannerAdLoading) {
        EngineWarning("TesselAdmobManager RequestBanner warning:banner is loading");
        action = AdAction::skippedLoading;
    } else {
        // Sizes without a case below, Normal among them, use the plain banner size.
        Platform::Ads::AdSize adSize = Platform::Ads::AdSize::Banner;
        switch (size) {
            case BannerViewSize::MediumRectangle: adSize = Platform::Ads::AdSize::MediumRectangle; break;
            case BannerViewSize::IABBanner: adSize = Platform::Ads::AdSize::IABBanner; break;
            case BannerViewSize::Leaderboard: adSize = Platform::Ads::AdSize::Leaderboard; break;
            case BannerViewSize::SmartBanner: adSize = Platform::Ads::AdSize::SmartBanner; break;
            default: break;
        }
        // The previous view is replaced; replacing a native view releases it.
        bannerView = std::make_unique<Platform::Ads::BannerView>(adUnitId, adSize, static_cast<int>(postion));
        auto post = Poster();
        // Listeners are attached before LoadAd, so that no event of this load is missed. Their
        // tokens are not kept, because the view belongs to the manager and takes its listeners
        // with it.
        bannerView->OnAdLoaded.Subscribe([post] { post([](TesselAdmobManager& m) { m.HandleOnBannerAdLoaded(); }); });
        bannerView->OnAdFailedToLoad.Subscribe([post](const AdFailedToLoadEventArgs& args) {
            post([message = args.Message](TesselAdmobManager& m) { m.HandleOnBannerAdFailedToLoad(message); });
        });
        bannerView->OnAdOpening.Subscribe([post] { post([](TesselAdmobManager& m) { m.HandleOnBannerAdOpened(); }); });
        bannerView->OnAdClosed.Subscribe([post] { post([](TesselAdmobManager& m) { m.HandleOnBannerAdClosed(); }); });
        bannerView->OnAdLeavingApplication.Subscribe(
            [post] { post([](TesselAdmobManager& m) { m.HandleOnBannerAdLeavingApplication(); }); });
        bannerView->LoadAd(CreateRequest());
        requestBannerTime = GetTimeStamp(true);
        // The new view has nothing to show yet. Were the flag left set from the old view,
        // ShowBannerView would show this one before it has loaded.
        isBannerAdLoaded = false;
        isBannerAdLoading = true;
        action = AdAction::loadIssued;
    }
    // The second row of the pair gives the outcome: a load was issued, or it was skipped because
    // one was under way.
    ReportAdmobAd("", kBanner, action, true, 0, false, 0, 0, 0, 0);
}

void TesselAdmobManager::RequestInterstitialAd(const std::string& adUnitId, bool isRetry) {
    ReportAdmobAd("", kInterstitial, AdAction::requestCalled, true, 0, false, 0, 0, 0, 0);
    lastCallRequestISTime = GetTimeStamp(true);
    // Counted before the checks below, so a call that is not a retry resets the count even when
    // its load is then skipped.
    ISRetryCount = isRetry ? ISRetryCount + 1 : 0;
    if (adUnitId.empty()) {
        EngineError("TesselAdmobManager RequestInterstitialAd error: please input correct adUnitId");
        return;
    }
    std::int32_t action = 0;
    // A loaded ad is kept until it has been shown and closed; a new request does not replace it.
    if (admobInterstitialAd && admobInterstitialAd->IsLoaded()) {
        EngineWarning("TesselAdmobManager RequestInterstitialAd warning: is loaded");
        action = AdAction::skippedLoaded;
    } else if (isInterstitialAdLoading) {
        EngineWarning("TesselAdmobManager RequestInterstitialAd warning: is loading");
        action = AdAction::skippedLoading;
    } else {
        // Remembered for the calls that have no id of their own: the retry after a failure, the
        // reload after closing and the request made when a show finds nothing ready.
        ISAdUnitId = adUnitId;
        // Each load gets a fresh ad object, so the listeners below are attached again every time.
        admobInterstitialAd = std::make_unique<Platform::Ads::InterstitialAd>(adUnitId);
        auto post = Poster();
        auto& ad = *admobInterstitialAd;
        ad.OnAdLoaded.Subscribe([post] { post([](TesselAdmobManager& m) { m.HandleOnAdLoaded(); }); });
        ad.OnAdFailedToLoad.Subscribe([post](const AdFailedToLoadEventArgs& args) {
            post([message = args.Message](TesselAdmobManager& m) { m.HandleOnAdFailedToLoad(message); });
        });
        ad.OnAdOpening.Subscribe([post] { post([](TesselAdmobManager& m) { m.HandleOnAdOpened(); }); });
        ad.OnAdClosed.Subscribe([post] { post([](TesselAdmobManager& m) { m.HandleOnAdClosed(); }); });
        ad.OnAdLeavingApplication.Subscribe(
            [post] { post([](TesselAdmobManager& m) { m.HandleOnAdLeavingApplication(); }); });
        ad.LoadAd(CreateRequest());
        requestISTime = GetTimeStamp(true);
        isInterstitialAdLoading = true;
        action = AdAction::loadIssued;
    }
    ReportAdmobAd("", kInterstitial, action, true, 0, false, 0, 0, 0, 0);
}

void TesselAdmobManager::RequestRewardedVideoAd(const std::string& adUnitId, bool isRetry) {
    ReportAdmobAd("", kRewardedVideo, AdAction::requestCalled, true, 0, false, 0, 0, 0, 0);
    lastCallRequestRVTime = GetTimeStamp(true);
    if (adUnitId.empty()) {
        EngineError("TesselAdmobManager RequestRewardedVideoAd error: please input correct adUnitId");
        return;
    }
    std::int32_t action = 0;
    // IsLoaded is asked before the loading flag, so a video that is ready is reported as loaded
    // even if its loaded event is still waiting in the queue.
    if (rewardBasedVideo && rewardBasedVideo->IsLoaded()) {
        EngineWarning("TesselAdmobManager RequestRewardedVideoAd warning: is loaded");
        action = AdAction::skippedLoaded;
    } else if (isRewardedVideoAdLoading) {
        EngineWarning("TesselAdmobManager RequestRewardedVideoAd warning: is loading");
        action = AdAction::skippedLoading;
    } else {
        // LoadAd below needs the shared video object, so it is bound here if that has not happened
        // yet.
        if (!rewardBasedVideo) {
            BindRewardedVideo();
        }
        RVAdUnitId = adUnitId;
        // Changed just when a load is issued, so skipped requests leave the count alone, unlike
        // the interstitial count.
        retryCount = isRetry ? retryCount + 1 : 0;
        rewardBasedVideo->LoadAd(CreateRequest(), adUnitId);
        requestRVTime = GetTimeStamp(true);
        isRewardedVideoAdLoading = true;
        action = AdAction::loadIssued;
    }
    ReportAdmobAd("", kRewardedVideo, action, true, 0, false, 0, 0, 0, 0);
}

bool TesselAdmobManager::IsInterstitialReady() const { return admobInterstitialAd && admobInterstitialAd->IsLoaded(); }

bool TesselAdmobManager::IsRewardedVideoReady() const { return rewardBasedVideo && rewardBasedVideo->IsLoaded(); }

// ---- shows ----

void TesselAdmobManager::ShowBannerView(std::int64_t scene1, std::int32_t cid, std::int32_t completion,
                                        std::int32_t retry_show) {
    // Kept so that later events, which arrive without any context, can be reported with the values
    // of the latest show call. The other two show methods do the same with fields of their own.
    bannerScene1 = scene1;
    bannerCid = cid;
    bannerCompletion = completion;
    bannerRetry_show = retry_show;
    ReportAdShowChance(kBanner, scene1, cid, completion, retry_show);
    lastCallShowBannerTime = GetTimeStamp(true);
    // A banner has no loaded query here, so the flag set by the loaded and failed handlers
    // decides. When it is not ready, the call is reported and no load is started.
    if (bannerView && isBannerAdLoaded) {
        bannerView->Show();
    } else {
        ReportAdmobAd("", kBanner, AdAction::notReady, true, 0, false, scene1, cid, completion, retry_show);
    }
}

void TesselAdmobManager::HiddenBannerView() {
    if (bannerView) {
        bannerView->Hide();
    }
}

void TesselAdmobManager::ShowInterstitialAd(std::int64_t scene1, std::int32_t cid, std::int32_t completion,
                                            std::int32_t retry_show) {
    interstitialScene1 = scene1;
    interstitialCid = cid;
    interstitialCompletion = completion;
    interstitialRetry_show = retry_show;
    ReportAdShowChance(kInterstitial, scene1, cid, completion, retry_show);
    lastCallShowISTime = GetTimeStamp(true);
    if (IsInterstitialReady()) {
        // Goes to the analytics back ends through SDKTool, besides the rows this class reports
        // itself.
        SDKTool::Event("AdShow", std::nullopt);
        admobInterstitialAd->Show();
    } else {
        // Reported before the request below: the row tells whether a load was already running, and
        // the request would set that flag first and change the answer.
        ReportAdmobAd("", kInterstitial, AdAction::notReady, true, 0, false, scene1, cid, completion, retry_show);
        // ISAdUnitId is filled when a load is issued; while it is still empty, the request stops
        // at its own check.
        RequestInterstitialAd(ISAdUnitId, false);
    }
}

void TesselAdmobManager::ShowRewardedVideoAd(std::int64_t scene1, std::int32_t cid, std::int32_t completion,
                                             std::int32_t retry_show) {
    rewardVideoScene1 = scene1;
    rewardVideoCid = cid;
    rewardVideoCompletion = completion;
    rewardVideoRetry_show = retry_show;
    ReportAdShowChance(kRewardedVideo, scene1, cid, completion, retry_show);
    lastCallShowRVTime = GetTimeStamp(true);
    if (IsRewardedVideoReady()) {
        SDKTool::Event("VideoShow", std::nullopt);
        rewardBasedVideo->Show();
    } else {
        // The row goes out before the request for the same reason as with interstitials: a new
        // load would set the loading flag that the row reads.
        ReportAdmobAd("", kRewardedVideo, AdAction::notReady, true, 0, false, scene1, cid, completion, retry_show);
        RequestRewardedVideoAd(RVAdUnitId, false);
    }
}

void TesselAdmobManager::ShowMediationTestSuite(const std::string& appid) {
    Platform::Ads::MediationTestSuite::Show(appid);
}

// ---- reports ----

void TesselAdmobManager::ReportAdShowChance(std::int32_t scene, std::int64_t scene1, std::int32_t cid,
                                            std::int32_t completion, std::int32_t retry_show) {
    ReportAdmobAd("", scene, AdAction::showChance, true, 0, false, scene1, cid, completion, retry_show);
}

void TesselAdmobManager::ReportRewardVideoBtnAvailable(bool available) {
    ReportAdmobAd("", kRewardedVideo, available ? AdAction::videoButtonAvailable : AdAction::videoButtonUnavailable,
                  true, 0, false, 0, 0, 0, 0);
}

// Maps a mediation adapter's class name to the number sent as ad_source. The whole name must
// match, case included, and empty or unknown names give 0, so a new network needs an entry here to
// be told apart. Several classes may share a number: both IronSource adapters give 4.
std::int32_t TesselAdmobManager::AdSourceOf(const std::string& name) {
    if (name.empty()) {
        return 0;
    }
    static const std::pair<const char*, std::int32_t> kSources[] = {
        {"com.google.ads.mediation.admob.AdMobAdapter", 1},
        {kExchangeInterstitialAdapter, 2},
        {kPartnerNetworkAdapter, 3},
        {"com.google.ads.mediation.ironsource.IronSourceAdapter", 4},
        {"com.google.ads.mediation.ironsource.IronSourceRewardedAdapter", 4},
        {"com.vungle.mediation.VungleAdapter", 5},
        {"com.applovin.mediation.ApplovinAdapter", 6},
        {"com.google.ads.mediation.facebook.FacebookAdapter", 7},
        {"com.mopub.mobileads.dfp.adapters.MoPubAdapter", 8},
        {"com.google.ads.mediation.chartboost.ChartboostAdapter", 9},
        {"WMRewardVideoCustomEvent", 10},
        {"com.jirbo.adcolony.AdColonyAdapter", 11},
        {"com.google.ads.mediation.tapjoy.TapjoyAdapter", 12},
        {kMintegralInterstitialVideoEvent, 14},
        {kMintegralRewardedAdapter, 14},
        {"com.aiming.mdt.sdk.ad.interstitialAd.adapter.AdmobInterstitialAdapter", 15},
        {"com.aiming.mdt.sdk.ad.videoad.adapter.AdmobVideoAdapter", 15},
    };
    for (const auto& [adapter, source] : kSources) {
        if (name == adapter) {
            return source;
        }
    }
    return 0;
}

void TesselAdmobManager::ReportAdmobAd(const std::string& adapterName, std::int32_t scene, std::int32_t action,
                                       bool commercial, std::int32_t failure, bool remove_ads, std::int64_t scene1,
                                       std::int32_t cid, std::int32_t completion, std::int32_t retry_show) {
    // Callers pass the adapter name alone; the source number is worked out here so that the two
    // columns agree.
    ReportAdmobAdData(adapterName, scene, action, AdSourceOf(adapterName), commercial, failure, remove_ads, scene1, cid,
                      completion, retry_show);
}

void TesselAdmobManager::ReportAdmobAdData(const std::string& adapterName, std::int32_t scene, std::int32_t action,
                                           std::int32_t ad_source, bool commercial, std::int32_t failure,
                                           bool remove_ads, std::int64_t scene1, std::int32_t cid,
                                           std::int32_t completion, std::int32_t retry_show) {
    // Builds one row. reserve1 holds a number of seconds whose meaning depends on the action, and
    // reserve2 tells for a not-ready show whether a load was running. Other actions and unknown
    // scenes leave both at 0.
    const std::int64_t now = GetTimeStamp(true);
    std::int32_t reserve1 = 0;
    std::int32_t reserve2 = 0;
    const bool known = scene == kInterstitial || scene == kRewardedVideo || scene == kBanner;
    if (known) {
        // Picks the value that belongs to the row's ad kind; known has already ruled out other
        // scenes, so the last choice is the banner.
        auto pick = [scene](std::int64_t is, std::int64_t rv, std::int64_t banner) {
            return scene == kInterstitial ? is : scene == kRewardedVideo ? rv : banner;
        };
        switch (action) {
            case AdAction::requestCalled: {
                std::int64_t stamp = pick(lastCallRequestISTime, lastCallRequestRVTime, lastCallRequestBannerTime);
                // Seconds since the previous request call: a stamp of 1000 and a now of 1030 give
                // 30. A stamp below 1 means there was no earlier call, and without the check the
                // whole clock value would be sent.
                reserve1 = stamp >= 1 ? Elapsed32(now, stamp) : 0;
                break;
            }
            case AdAction::showChance: {
                std::int64_t stamp = pick(lastCallShowISTime, lastCallShowRVTime, lastCallShowBannerTime);
                // The same measure for show calls, which relies on the show methods stamping after
                // they report.
                reserve1 = stamp >= 1 ? Elapsed32(now, stamp) : 0;
                break;
            }
            case AdAction::loaded:
            case AdAction::loadFailed:
                // How long the load took, counted from the moment it was issued: issued at 1000
                // and finished at 1004 gives 4.
                reserve1 = Elapsed32(now, pick(requestISTime, requestRVTime, requestBannerTime));
                break;
            case AdAction::notReady: {
                bool loading = scene == kInterstitial    ? isInterstitialAdLoading
                               : scene == kRewardedVideo ? isRewardedVideoAdLoading
                                                         : isBannerAdLoading;
                // 1 means the ad was still loading when it was to be shown, 2 that no load was
                // running.
                reserve2 = loading ? 1 : 2;
                break;
            }
            default: break;
        }
    }
    // The row's time columns come from a second reading of the clock.
    const std::int64_t uptime = static_cast<std::int32_t>(GetTimeStamp(true));
    // Number columns are widened to 64 bits because the dictionary holds either that type or text.
    // player_time repeats uptime2 as text.
    ReportDict row{
        {"uptime2", uptime},
        {"player_time", Corvantis::ToText(uptime)},
        {"scene", std::int64_t{scene}},
        {"action", std::int64_t{action}},
        {"ad_source", std::int64_t{ad_source}},
        {"commercial", std::int64_t{commercial ? 1 : 0}},
        {"failure", std::int64_t{failure}},
        {"remove_ads", std::int64_t{remove_ads ? 1 : 0}},
        {"reserve1", std::int64_t{reserve1}},
        {"reserve2", std::int64_t{reserve2}},
        {"reserve3", adapterName},
        {"reserve4", std::string()},
        {"scene1", scene1},
        {"cid", std::int64_t{cid}},
        {"completion", std::int64_t{completion}},
        {"retry_show", std::int64_t{retry_show}},
    };
    ReportLedraDictionaryData(kReportTable, row);
}

// Joins the columns as name=value with '&' between them, so cid 7 and completion 0 give
// "cid=7&completion=0". Testing for empty data keeps a '&' from leading the row.
void TesselAdmobManager::ReportLedraDictionaryData(const std::string& tableName, const ReportDict& reportDict) {
    std::string data;
    for (const auto& [column, value] : reportDict) {
        if (!data.empty()) {
            data += '&';
        }
        data += column;
        data += '=';
        // A value is either a 64-bit number or a string; with a third type in the variant,
        // std::get below would throw for it.
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            data += Corvantis::ToText(*number);
        } else {
            data += std::get<std::string>(value);
        }
    }
    EngineLog("TesselReportData   tableName:" + tableName + "     data:" + data);
    ReportData(tableName, data);
}

void TesselAdmobManager::ReportData(const std::string& tableName, const std::string& data) {
    // Without the native class the row is dropped here, after its log line has been written.
    if (!reportUtils) {
        return;
    }
    reportUtils->CallStatic("reportData", {tableName, data});
}

// ---- SDK callbacks ----

void TesselAdmobManager::HandleOnAdLoaded() {
    TesselAdmobInterstitialOnAdLoaded.Emit(*this, AdEventArgs{});
    // Cleared in both the loaded and the failed handler. If it stayed set, later requests would be
    // skipped as loading.
    isInterstitialAdLoading = false;
    std::string adapter = InterstitialAdapter();
    EngineLog("HandleAdLoaded event received: " + adapter);
    ReportAdmobAd(adapter, kInterstitial, AdAction::loaded, true, 0, false, 0, 0, 0, 0);
}

void TesselAdmobManager::HandleOnAdFailedToLoad(const std::string& message) {
    TesselAdmobInterstitialOnAdFailedToLoad.Emit(*this, AdEventArgs{message});
    // Has to be cleared before the retry below, which would otherwise be skipped as still loading.
    isInterstitialAdLoading = false;
    // Read before the retry, because the retry replaces the ad object and the row has to name the
    // adapter that failed.
    std::string adapter = InterstitialAdapter();
    EngineLog("HandleFailedToReceiveAd event received with message: " + message + "adapter name: " + adapter);
    // Allows three retries: the first load has count 0, the retries run with 1, 2 and 3, and a
    // failure at 3 stops the chain. A later request that is not a retry starts it afresh.
    if (ISRetryCount <= 2) {
        RequestInterstitialAd(ISAdUnitId, true);
    }
    ReportAdmobAd(adapter, kInterstitial, AdAction::loadFailed, true, 0, false, 0, 0, 0, 0);
}

void TesselAdmobManager::HandleOnAdOpened() {
    TesselAdmobInterstitialOnAdOpening.Emit(*this, AdEventArgs{});
    std::string adapter = InterstitialAdapter();
    EngineLog("HandleAdOpened event received: " + adapter);
    // The scene columns come from the latest ShowInterstitialAd call, since the SDK event carries
    // none.
    ReportAdmobAd(adapter, kInterstitial, AdAction::opened, true, 0, false, interstitialScene1, interstitialCid,
                  interstitialCompletion, interstitialRetry_show);
}

void TesselAdmobManager::HandleOnAdClosed() {
    TesselAdmobInterstitialOnAdClosed.Emit(*this, AdEventArgs{});
    EngineLog("HandleAdClosed event received: " + InterstitialAdapter());
    // The shown ad is removed before the next request, so that the IsLoaded check there cannot
    // meet the old one. The null test covers a close event that arrives when no ad is held any
    // more.
    if (admobInterstitialAd) {
        admobInterstitialAd->Destroy();
        admobInterstitialAd.reset();
    }
    // Loads the next interstitial right away, with the retry count back at 0.
    RequestInterstitialAd(ISAdUnitId, false);
    ReportAdmobAd(InterstitialAdapter(), kInterstitial, AdAction::closed, true, 0, false, interstitialScene1,
                  interstitialCid, interstitialCompletion, interstitialRetry_show);
}

void TesselAdmobManager::HandleOnAdLeavingApplication() {
    TesselAdmobInterstitialOnAdLeavingApplication.Emit(*this, AdEventArgs{});
    std::string adapter = InterstitialAdapter();
    EngineLog("HandleAdLeavingApplication event received: " + adapter);
    ReportAdmobAd(adapter, kInterstitial, AdAction::leftApplication, true, 0, false, interstitialScene1,
                  interstitialCid, interstitialCompletion, interstitialRetry_show);
}

void TesselAdmobManager::HandleRewardBasedVideoLoaded() {
    TesselAdmobRewardVideoOnAdLoaded.Emit(*this, AdEventArgs{});
    std::string adapter = RewardedAdapter();
    EngineLog("HandleRewardBasedVideoLoaded event received: " + adapter);
    // A success ends the retry chain, so a later failure can again use all its retries.
    retryCount = 0;
    isRewardedVideoAdLoading = false;
    ReportAdmobAd(adapter, kRewardedVideo, AdAction::loaded, true, 0, false, 0, 0, 0, 0);
}

void TesselAdmobManager::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
    TesselAdmobRewardVideoOnAdFailedToLoad.Emit(*this, AdEventArgs{message});
    isRewardedVideoAdLoading = false;
    std::string adapter = RewardedAdapter();
    EngineLog("HandleRewardBasedVideoFailedToLoad event received with message: " + message +
              "adapter name: " + adapter);
    // Reported before the retry: a retry takes a new requestRVTime, and the row's load time would
    // then be measured from that instead of from the load that failed.
    ReportAdmobAd(adapter, kRewardedVideo, AdAction::loadFailed, true, 1, false, 0, 0, 0, 0);
    // The limit works as for interstitials: counts 0, 1 and 2 lead to another load, and a failure
    // at 3 ends the chain, so one request makes at most four loads.
    if (retryCount <= 2) {
        RequestRewardedVideoAd(RVAdUnitId, true);
    }
}

// Adds no report row; the row for a video that begins to play comes from the started handler
// below.
void TesselAdmobManager::HandleRewardBasedVideoOpened() {
    TesselAdmobRewardVideoOnAdOpening.Emit(*this, AdEventArgs{});
    EngineLog("HandleRewardBasedVideoOpened event received: " + RewardedAdapter());
}

void TesselAdmobManager::HandleRewardBasedVideoStarted() {
    TesselAdmobRewardVideoOnAdStarted.Emit(*this, AdEventArgs{});
    std::string adapter = RewardedAdapter();
    EngineLog("HandleRewardBasedVideoStarted event received: " + adapter);
    ReportAdmobAd(adapter, kRewardedVideo, AdAction::videoStarted, true, 0, false, rewardVideoScene1, rewardVideoCid,
                  rewardVideoCompletion, rewardVideoRetry_show);
}

void TesselAdmobManager::HandleRewardBasedVideoClosed() {
    TesselAdmobRewardVideoOnAdClosed.Emit(*this, AdEventArgs{});
    std::string adapter = RewardedAdapter();
    EngineLog("HandleRewardBasedVideoClosed event received: " + adapter);
    // The row goes out before the next load is requested, so it names the adapter of the video
    // just closed. Closing says nothing about a reward, which arrives through its own event.
    ReportAdmobAd(adapter, kRewardedVideo, AdAction::closed, true, 0, false, rewardVideoScene1, rewardVideoCid,
                  rewardVideoCompletion, rewardVideoRetry_show);
    RequestRewardedVideoAd(RVAdUnitId, false);
}

void TesselAdmobManager::HandleRewardBasedVideoRewarded(const Reward& reward) {
    // Listeners learn that a reward was earned but not how much; amount and type appear in the log
    // line alone, and the row does not carry them either.
    TesselAdmobRewardVideoOnAdRewarded.Emit(*this, AdEventArgs{});
    std::string adapter = RewardedAdapter();
    EngineLog("HandleRewardBasedVideoRewarded event received for " + Corvantis::ToText(reward.Amount) + " " +
              reward.Type + "adapter name: " + adapter);
    ReportAdmobAd(adapter, kRewardedVideo, AdAction::rewarded, true, 0, false, rewardVideoScene1, rewardVideoCid,
                  rewardVideoCompletion, rewardVideoRetry_show);
}

void TesselAdmobManager::HandleRewardBasedVideoLeftApplication() {
    TesselAdmobRewardVideoOnAdLeavingApplication.Emit(*this, AdEventArgs{});
    std::string adapter = RewardedAdapter();
    EngineLog("HandleRewardBasedVideoLeftApplication event received: " + adapter);
    ReportAdmobAd(adapter, kRewardedVideo, AdAction::leftApplication, true, 0, false, rewardVideoScene1, rewardVideoCid,
                  rewardVideoCompletion, rewardVideoRetry_show);
}

void TesselAdmobManager::HandleOnBannerAdLoaded() {
    TesselAdmobBannerOnAdLoaded.Emit(*this, AdEventArgs{});
    // ShowBannerView depends on this flag. It stays set after the banner is closed and is cleared
    // by a failed load or by the next load.
    isBannerAdLoaded = true;
    isBannerAdLoading = false;
    EngineLog("HandleBannerAdLoaded event received");
    std::string adapter = BannerAdapter();
    ReportAdmobAd(adapter, kBanner, AdAction::loaded, true, 0, false, 0, 0, 0, 0);
    // A loaded banner is reported as opened too, with the context of the latest ShowBannerView
    // call.
    ReportAdmobAd(adapter, kBanner, AdAction::opened, true, 0, false, bannerScene1, bannerCid, bannerCompletion,
                  bannerRetry_show);
}

void TesselAdmobManager::HandleOnBannerAdFailedToLoad(const std::string& message) {
    TesselAdmobBannerOnAdFailedToLoad.Emit(*this, AdEventArgs{message});
    // A failed banner is not retried here; the next load needs another RequestBanner call.
    isBannerAdLoaded = false;
    isBannerAdLoading = false;
    EngineLog("HandleFailedToReceiveBannerAd event received with message: " + message);
    ReportAdmobAd(BannerAdapter(), kBanner, AdAction::loadFailed, true, 1, false, 0, 0, 0, 0);
}

void TesselAdmobManager::HandleOnBannerAdOpened() {
    TesselAdmobBannerOnAdOpening.Emit(*this, AdEventArgs{});
    EngineLog("HandleBannerAdOpened event received");
    // Uses the same action as the row sent on loading, so one banner can produce more than one
    // opened row.
    ReportAdmobAd(BannerAdapter(), kBanner, AdAction::opened, true, 0, false, bannerScene1, bannerCid, bannerCompletion,
                  bannerRetry_show);
}

void TesselAdmobManager::HandleOnBannerAdClosed() {
    TesselAdmobBannerOnAdClosed.Emit(*this, AdEventArgs{});
    EngineLog("HandleBannerAdClosed event received");
    ReportAdmobAd(BannerAdapter(), kBanner, AdAction::closed, true, 0, false, bannerScene1, bannerCid, bannerCompletion,
                  bannerRetry_show);
}

void TesselAdmobManager::HandleOnBannerAdLeavingApplication() {
    TesselAdmobBannerOnAdLeavingApplication.Emit(*this, AdEventArgs{});
    EngineLog("HandleBannerAdLeavingApplication event received");
    ReportAdmobAd(BannerAdapter(), kBanner, AdAction::leftApplication, true, 0, false, bannerScene1, bannerCid,
                  bannerCompletion, bannerRetry_show);
}

// Leaves a log line and nothing else: no flag changes and no row is sent.
void TesselAdmobManager::HandleMediationTestSuiteDismissed() {
    EngineLog("HandleMediationTestSuiteDismissed event received: " + RewardedAdapter());
}

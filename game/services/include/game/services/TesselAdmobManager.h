#pragma once
// TesselAdmobManager: the one place where the game talks to the ad SDK. It owns one
// interstitial, the SDK's shared rewarded-video object and one banner view; it re-requests
// ads after they close or fail, passes every SDK callback on as one of its own events, and
// writes a report row for every request, load result, show attempt and ad event into the
// publisher's table "tesselsdk_ads".
//
// SDK callbacks may arrive on an SDK thread; they are queued and handled on the main
// thread (drained by the update object "TesselAdmobManager" of the per-frame list), so the
// manager's fields and the game's listeners are only ever touched there.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <corvantis/core/SafeContainers.h>
#include <corvantis/core/UpdateObjects.h>
#include <engine/component.h>
#include <engine/object.h>
#include <platform/ads.h>
#include <platform/native_bridge.h>
#include <platform/signal.h>

class TesselAdmobManager;

// The argument of the manager's events: the SDK's failure message for failed loads,
// empty otherwise (the rewarded event too).
struct AdEventArgs {
    std::string Message;
};
using AdEvent = Platform::Signal<TesselAdmobManager&, const AdEventArgs&>;

// The action column of an ad report row: what happened to the request or the ad.
struct AdAction {
    enum : std::int32_t {
        opened = 1,  // interstitial opened; banner loaded (second row) or opened
        leftApplication = 2,
        videoStarted = 3,
        rewarded = 4,
        videoButtonUnavailable = 6,
        closed = 7,
        loadIssued = 8,
        notReady = 10,  // a show found the ad not ready
        videoButtonAvailable = 11,
        requestCalled = 101,
        showChance = 102,
        loaded = 103,
        loadFailed = 104,
        skippedLoaded = 105,
        skippedLoading = 106,
    };
};

class TesselAdmobManager : public Engine::Component {
public:
    enum class BannerViewSize : std::int32_t {
        Normal = 0,
        MediumRectangle = 1,
        IABBanner = 2,
        Leaderboard = 3,
        SmartBanner = 4
    };
    enum class BannerViewPostion : std::int32_t {
        Top = 0,
        Bottom = 1,
        TopLeft = 2,
        TopRight = 3,
        BottomLeft = 4,
        BottomRight = 5,
        Center = 6
    };

    static constexpr const char* kReportTable = "tesselsdk_ads";
    static constexpr const char* kObjectName = "AdmobUtil";
    static constexpr std::int32_t kInterstitial = 1;
    static constexpr std::int32_t kRewardedVideo = 5;
    static constexpr std::int32_t kBanner = 6;

    // The manager, or nullptr when none was created (no app id, or a failed set-up).
    // The manager, the app id and the consent answer are the current world's: a new world
    // starts with none, no id and consent given.
    static TesselAdmobManager* Instance();
    static void Initialize(const std::string& appid, bool isAgreedGDPRPolicy);
    static void SetGDPRAgreedStaus(bool isAgreed);
    static bool GetGDPRAgreedStaus();
    static const std::string& AdmobAppid();
    static std::int64_t GetTimeStamp(bool bSecondsflag);

    void RequestBanner(const std::string& adUnitId, BannerViewSize size, BannerViewPostion postion);
    void ShowBannerView(std::int64_t scene1, std::int32_t cid, std::int32_t completion, std::int32_t retry_show);
    void HiddenBannerView();
    void RequestInterstitialAd(const std::string& adUnitId, bool isRetry);
    bool IsInterstitialReady() const;
    void ShowInterstitialAd(std::int64_t scene1, std::int32_t cid, std::int32_t completion, std::int32_t retry_show);
    void RequestRewardedVideoAd(const std::string& adUnitId, bool isRetry);
    bool IsRewardedVideoReady() const;
    void ShowRewardedVideoAd(std::int64_t scene1, std::int32_t cid, std::int32_t completion, std::int32_t retry_show);
    void ShowMediationTestSuite(const std::string& appid);

    void ReportAdShowChance(std::int32_t scene, std::int64_t scene1, std::int32_t cid, std::int32_t completion,
                            std::int32_t retry_show);
    void ReportRewardVideoBtnAvailable(bool available);
    void ReportAdmobAd(const std::string& adapterName, std::int32_t scene, std::int32_t action, bool commercial,
                       std::int32_t failure, bool remove_ads, std::int64_t scene1, std::int32_t cid,
                       std::int32_t completion, std::int32_t retry_show);
    void ReportAdmobAdData(const std::string& adapterName, std::int32_t scene, std::int32_t action,
                           std::int32_t ad_source, bool commercial, std::int32_t failure, bool remove_ads,
                           std::int64_t scene1, std::int32_t cid, std::int32_t completion, std::int32_t retry_show);
    using ReportValue = std::variant<std::int64_t, std::string>;
    using ReportDict = std::vector<std::pair<std::string, ReportValue>>;
    void ReportLedraDictionaryData(const std::string& tableName, const ReportDict& reportDict);
    void ReportData(const std::string& tableName, const std::string& data);
    // The ad source of a mediation adapter class name; 0 for none or an unknown one.
    static std::int32_t AdSourceOf(const std::string& adapterName);

    // SDK callback handlers; they run on the main thread.
    void HandleOnAdLoaded();
    void HandleOnAdFailedToLoad(const std::string& message);
    void HandleOnAdOpened();
    void HandleOnAdClosed();
    void HandleOnAdLeavingApplication();
    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad(const std::string& message);
    void HandleRewardBasedVideoOpened();
    void HandleRewardBasedVideoStarted();
    void HandleRewardBasedVideoClosed();
    void HandleRewardBasedVideoRewarded(const Platform::Ads::Reward& reward);
    void HandleRewardBasedVideoLeftApplication();
    void HandleOnBannerAdLoaded();
    void HandleOnBannerAdFailedToLoad(const std::string& message);
    void HandleOnBannerAdOpened();
    void HandleOnBannerAdClosed();
    void HandleOnBannerAdLeavingApplication();
    void HandleMediationTestSuiteDismissed();

    // Runs the SDK callbacks that arrived from other threads (the update object does it
    // every frame).
    void RunQueuedCallbacks();

    void OnCreated() override;
    void OnDestroyed() override;

    std::unique_ptr<Platform::Ads::InterstitialAd> admobInterstitialAd;
    Platform::Ads::RewardBasedVideoAd* rewardBasedVideo = nullptr;
    std::unique_ptr<Platform::Ads::BannerView> bannerView;
    std::int32_t retryCount = 0;
    std::int32_t ISRetryCount = 0;
    std::string RVAdUnitId;
    std::string ISAdUnitId;
    bool isBannerAdLoaded = false;
    bool isBannerAdLoading = false;
    bool isInterstitialAdLoading = false;
    bool isRewardedVideoAdLoading = false;
    std::int64_t requestBannerTime = 0, requestISTime = 0, requestRVTime = 0;
    std::int64_t lastCallRequestBannerTime = 0, lastCallRequestISTime = 0, lastCallRequestRVTime = 0;
    std::int64_t lastCallShowBannerTime = 0, lastCallShowISTime = 0, lastCallShowRVTime = 0;
    std::int64_t bannerScene1 = 0;
    std::int32_t bannerCid = 0, bannerCompletion = 0, bannerRetry_show = 0;
    std::int64_t interstitialScene1 = 0;
    std::int32_t interstitialCid = 0, interstitialCompletion = 0, interstitialRetry_show = 0;
    std::int64_t rewardVideoScene1 = 0;
    std::int32_t rewardVideoCid = 0, rewardVideoCompletion = 0, rewardVideoRetry_show = 0;

    AdEvent TesselAdmobInterstitialOnAdLoaded;
    AdEvent TesselAdmobInterstitialOnAdFailedToLoad;
    AdEvent TesselAdmobInterstitialOnAdOpening;
    AdEvent TesselAdmobInterstitialOnAdClosed;
    AdEvent TesselAdmobInterstitialOnAdLeavingApplication;
    AdEvent TesselAdmobRewardVideoOnAdLoaded;
    AdEvent TesselAdmobRewardVideoOnAdFailedToLoad;
    AdEvent TesselAdmobRewardVideoOnAdOpening;
    AdEvent TesselAdmobRewardVideoOnAdStarted;
    AdEvent TesselAdmobRewardVideoOnAdClosed;
    AdEvent TesselAdmobRewardVideoOnAdRewarded;
    AdEvent TesselAdmobRewardVideoOnAdLeavingApplication;
    AdEvent TesselAdmobBannerOnAdLoaded;
    AdEvent TesselAdmobBannerOnAdFailedToLoad;
    AdEvent TesselAdmobBannerOnAdOpening;
    AdEvent TesselAdmobBannerOnAdClosed;
    AdEvent TesselAdmobBannerOnAdLeavingApplication;

    std::optional<Platform::NativeClass> reportUtils;

private:
    using Callback = std::function<void(TesselAdmobManager&)>;
    // What the SDK's callbacks go through: on the main thread a callback runs at once,
    // elsewhere it is queued. It holds the queue and a handle, never the manager itself,
    // so a late callback after the manager is gone does nothing.
    std::function<void(Callback)> Poster();
    void BindRewardedVideo();
    Platform::Ads::AdRequest CreateRequest() const;
    std::string InterstitialAdapter() const;
    std::string RewardedAdapter() const;
    std::string BannerAdapter() const;

    struct WorldState;
    static WorldState& State();

    std::shared_ptr<Corvantis::SafeQueue<Callback>> mInbox = std::make_shared<Corvantis::SafeQueue<Callback>>();
    std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> mPump;
    // The rewarded video's listeners without arguments, each with the signal it is on.
    std::vector<std::pair<Platform::Signal<>*, Platform::Signal<>::Token>> mRewardedTokens;
    Platform::Signal<const Platform::Ads::AdFailedToLoadEventArgs&>::Token mRewardedFailedToken = 0;
    Platform::Signal<const Platform::Ads::Reward&>::Token mRewardedRewardToken = 0;
    Platform::Signal<>::Token mTestSuiteToken = 0;
};

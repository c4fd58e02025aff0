// The ad manager against the ad network simulator on the headless engine: requests,
// retries, shows and callbacks, checked through the whole report rows it writes.

#include <algorithm>
#include <atomic>
#include <thread>

#include <platform/consent.h>
#include <platform/reporting.h>

#include "services_fixture.h"

namespace {

using Platform::Ads::Simulator;
// Interstitial, rewarded and banner requests all use this one id, so loads have to be told apart
// by their kind, as the retry test does, and never by unit.
constexpr const char* kUnit = "ca-app-pub-0000000000000000/0000000001";

using AdmobManagerTest = ServicesTest;

// The first row is spelled out in full, so the field names and their order are checked without
// relying on Row, which builds the expected rows elsewhere. A first request has no earlier call to
// measure from and reports an elapsed time of 0.
TEST_F(AdmobManagerTest, FirstRewardedRequestWritesTheDocumentedRows) {
    Configure(1.0, 1.0);
    Manager().RequestRewardedVideoAd(kUnit, false);
    const std::string T = std::to_string(kStart);
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "uptime2=" + T + "&player_time=" + T +
                              "&scene=5&action=101&ad_source=0&commercial=1&failure=0&remove_ads=0&reserve1=0&"
                              "reserve2=0&reserve3=&reserve4=&scene1=0&cid=0&completion=0&retry_show=0",
                          Row(kStart, 5, 8)}));
    // The consent flag went to the platform bridge; consent true asks for nothing special.
    EXPECT_EQ(Platform::AdConsentStatus(), std::optional<bool>(true));
    ASSERT_EQ(Simulator::Loads().size(), 1u);
    EXPECT_TRUE(Simulator::Loads()[0].extras.empty());
}

// The first request yields 101, 8 and, once loaded, 103. The second finds the ad already loaded,
// so it writes 101 and 105 and no 8.
TEST_F(AdmobManagerTest, SecondRequestMeasuresTheTimeSinceThePreviousCall) {
    Configure(1.0, 1.0);
    TesselAdmobManager& manager = Manager();
    manager.RequestInterstitialAd(kUnit, false);
    // A load of 1.0 s needs about 60 frames, so 70 leave some spare. Frames do not move the clock
    // behind the report rows: the 103 row is still stamped kStart, and only AdvanceSeconds shifts
    // it.
    Frames(70);  // loaded
    AdvanceSeconds(30);
    manager.RequestInterstitialAd(kUnit, false);
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], Row(kStart, 1, 101));
    EXPECT_EQ(rows[2], Row(kStart, 1, 103, 1, 0, 0, 0, "com.google.ads.mediation.admob.AdMobAdapter"));
    EXPECT_EQ(rows[3], Row(kStart + 30, 1, 101, 0, 0, 30));
    EXPECT_EQ(rows[4], Row(kStart + 30, 1, 105));
}

TEST_F(AdmobManagerTest, RequestsWhileLoadingAreSkippedAndOnlyTheInterstitialRetryCounts) {
    Configure(1.0, 1.0);
    TesselAdmobManager& manager = Manager();
    manager.RequestRewardedVideoAd(kUnit, false);
    manager.RequestRewardedVideoAd(kUnit, true);
    // The retry flag was true, yet the count stays 0: for rewarded video a request skipped during
    // a load returns before it is counted.
    EXPECT_EQ(manager.retryCount, 0);
    manager.RequestInterstitialAd(kUnit, false);
    manager.RequestInterstitialAd(kUnit, true);
    // The interstitial counts the retry before it notices the load in progress, so the skipped
    // request still raises the count to 1.
    EXPECT_EQ(manager.ISRetryCount, 1);
    // Each kind gives 101, 8 for the request that starts a load and 101, 106 for the one that is
    // skipped.
    EXPECT_EQ(Actions(), (std::vector<int>{101, 8, 101, 106, 101, 8, 101, 106}));
}

TEST_F(AdmobManagerTest, FailedLoadsAreRetriedThreeTimesPerKind) {
    Configure(0.5, 0.0);
    TesselAdmobManager& manager = Manager();
    manager.RequestInterstitialAd(kUnit, false);
    manager.RequestRewardedVideoAd(kUnit, false);
    // The first load and three retries run one after another at 0.5 s each, about 2 s or 120
    // frames, so 300 frames see the whole chain end. A fourth retry would have time to show up in
    // the counts below.
    Frames(300);
    EXPECT_EQ(Simulator::PendingLoads(), 0);
    int interstitialLoads = 0;
    int rewardedLoads = 0;
    for (const auto& load : Simulator::Loads()) {
        (load.kind == Platform::Ads::AdKind::Interstitial ? interstitialLoads : rewardedLoads) += 1;
    }
    // One original load plus three retries.
    EXPECT_EQ(interstitialLoads, 4);
    EXPECT_EQ(rewardedLoads, 4);
    EXPECT_EQ(manager.ISRetryCount, 3);
    EXPECT_EQ(manager.retryCount, 3);

    // A successful rewarded load resets its count; the interstitial's waits for a request.
    Configure(0.5, 1.0);
    manager.RequestRewardedVideoAd(kUnit, true);
    // The limit of three applies to the retries the manager starts after a failure. A retry asked
    // for from outside is still carried out and takes the count from 3 to 4.
    EXPECT_EQ(manager.retryCount, 4);
    Frames(60);
    EXPECT_EQ(manager.retryCount, 0);
    manager.RequestInterstitialAd(kUnit, false);
    // The reset comes from the request itself, made with the retry flag false; no interstitial has
    // loaded at this point.
    EXPECT_EQ(manager.ISRetryCount, 0);
}

// The failure rows come in the order of each kind, each kind in a run of its own.
TEST_F(AdmobManagerTest, InterstitialFailureRowsComeRetryFirst) {
    Configure(1.0, 0.0);
    TesselAdmobManager& manager = Manager();
    manager.RequestInterstitialAd(kUnit, false);
    AdvanceSeconds(5);
    // The first failure falls at about frame 60 and the retry's own failure would come near frame
    // 120, so 65 frames hold just one failure.
    Frames(65);  // the first load fails; its retry is issued at kStart + 5
    std::vector<std::string> rows = Rows();
    ASSERT_GE(rows.size(), 5u);
    // Interstitial: the retry's 101 and 8 come before the failure's 104, whose time is
    // counted from the retry's load.
    EXPECT_EQ(rows[2], Row(kStart + 5, 1, 101, 0, 0, 5));
    EXPECT_EQ(rows[3], Row(kStart + 5, 1, 8));
    // The retry has already restarted the load time at kStart + 5, so the failure reports 0 s
    // although the failed load began 5 s earlier.
    EXPECT_EQ(rows[4], Row(kStart + 5, 1, 104, 0, 0, 0));
}

TEST_F(AdmobManagerTest, RewardedFailureRowsComeFailureFirst) {
    Configure(1.0, 0.0);
    TesselAdmobManager& again = Manager();
    again.RequestRewardedVideoAd(kUnit, false);
    AdvanceSeconds(5);
    Frames(65);
    std::vector<std::string> rows = Rows();
    ASSERT_GE(rows.size(), 5u);
    // Rewarded video: the 104 row (failure 1, counted from the first load) comes first.
    EXPECT_EQ(rows[2], Row(kStart + 5, 5, 104, 0, 1, 5));
    // The failure row is written before the retry starts, so its 5 s still count from the first
    // load. The retry's 101 then also measures 5 s, from the first request.
    EXPECT_EQ(rows[3], Row(kStart + 5, 5, 101, 0, 0, 5));
    EXPECT_EQ(rows[4], Row(kStart + 5, 5, 8));
}

TEST_F(AdmobManagerTest, ShowingWhatIsNotLoadedWritesTheReadinessCodeAndRequestsAgain) {
    Configure(1.0, 1.0);
    TesselAdmobManager& manager = Manager();
    manager.RequestRewardedVideoAd(kUnit, false);
    manager.ShowRewardedVideoAd(0, 0, 0, 0);
    std::vector<std::string> rows = Rows();
    // Two rows from the request, 102 and 10 from the show, then 101 and 106 from the request the
    // show makes itself, which is skipped because the first load is still running.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[2], Row(kStart, 5, 102));
    // Readiness code 1 stands for an ad whose load is under way; the interstitial below, never
    // created, gets code 2.
    EXPECT_EQ(rows[3], Row(kStart, 5, 10, 0, 0, 0, 1));
    EXPECT_EQ(rows[4], Row(kStart, 5, 101));
    EXPECT_EQ(rows[5], Row(kStart, 5, 106));

    // An interstitial never created: not ready, action 10 with code 2, then a request
    // (which stops at its first row: no unit id was ever given).
    EXPECT_FALSE(manager.IsInterstitialReady());
    manager.ShowInterstitialAd(4, 5, 6, 7);
    rows = Rows();
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[6], Row(kStart, 1, 102, 0, 0, 0, 0, "", 4, 5, 6, 7));
    EXPECT_EQ(rows[7], Row(kStart, 1, 10, 0, 0, 0, 2, "", 4, 5, 6, 7));
    // The four context values passed to the show appear in its 102 and 10 rows but not in the row
    // of the request that follows.
    EXPECT_EQ(rows[8], Row(kStart, 1, 101));
}

TEST_F(AdmobManagerTest, WithoutConsentEveryLoadAsksForNonPersonalisedAds) {
    Configure(0.5, 0.0);
    TesselAdmobManager& manager = Manager(false);
    EXPECT_FALSE(TesselAdmobManager::GetGDPRAgreedStaus());
    EXPECT_EQ(Platform::AdConsentStatus(), std::optional<bool>(false));
    manager.RequestInterstitialAd(kUnit, false);
    manager.RequestRewardedVideoAd(kUnit, false);
    manager.RequestBanner(kUnit, TesselAdmobManager::BannerViewSize::Normal,
                          TesselAdmobManager::BannerViewPostion::Bottom);
    Frames(200);  // retries included
    auto loads = Simulator::Loads();
    // Interstitial and rewarded video make four loads each, the first and three retries, while the
    // banner makes one and is not retried: 4 + 4 + 1 = 9.
    ASSERT_EQ(loads.size(), 9u);
    for (const auto& load : loads) {
        EXPECT_EQ(load.extras, (std::map<std::string, std::string>{{"npa", "1"}}));
    }
}

TEST_F(AdmobManagerTest, BannerLoadWritesTwoRowsTheSecondWithTheShowContext) {
    Configure(1.0, 1.0);
    TesselAdmobManager& manager = Manager();
    manager.RequestBanner(kUnit, TesselAdmobManager::BannerViewSize::SmartBanner,
                          TesselAdmobManager::BannerViewPostion::Bottom);
    manager.ShowBannerView(7, 8, 9, 10);  // not loaded yet: context kept, action 10
    AdvanceSeconds(2);
    Frames(70);
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 6u);
    const std::string admob = "com.google.ads.mediation.admob.AdMobAdapter";
    EXPECT_EQ(rows[3], Row(kStart, 6, 10, 0, 0, 0, 1, "", 7, 8, 9, 10));
    EXPECT_EQ(rows[4], Row(kStart + 2, 6, 103, 1, 0, 2, 0, admob));
    // The values given to the earlier, unsuccessful show are kept until the banner loads and are
    // written here; the 103 row before it goes without them.
    EXPECT_EQ(rows[5], Row(kStart + 2, 6, 1, 1, 0, 0, 0, admob, 7, 8, 9, 10));
    EXPECT_TRUE(manager.isBannerAdLoaded);
    EXPECT_EQ(manager.bannerView->Size(), Platform::Ads::AdSize::SmartBanner);
    manager.ShowBannerView(0, 0, 0, 0);
    EXPECT_TRUE(manager.bannerView->IsVisible());
    EXPECT_EQ(Rows().size(), 7u);  // only the show chance
}

TEST_F(AdmobManagerTest, AdapterNamesMapToAdSources) {
    struct Case {
        const char* adapter;
        int source;
    } cases[] = {
        {"com.google.ads.mediation.admob.AdMobAdapter", 1},
        {"com.google.ads.mediation.ironsource.IronSourceRewardedAdapter", 4},
        {"com.vungle.mediation.VungleAdapter", 5},
        {"WMRewardVideoCustomEvent", 10},
        {"com.aiming.mdt.sdk.ad.videoad.adapter.AdmobVideoAdapter", 15},
        {"com.example.UnknownAdapter", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TesselAdmobManager::AdSourceOf(c.adapter), c.source) << c.adapter;
    }
    Manager().ReportAdmobAd("com.example.UnknownAdapter", 5, 3, true, 0, false, 0, 0, 0, 0);
    // An unknown adapter gives source 0, but its name still goes into the row unchanged.
    EXPECT_EQ(Rows().back(), Row(kStart, 5, 3, 0, 0, 0, 0, "com.example.UnknownAdapter"));
    // An unknown kind measures nothing.
    Manager().ReportAdmobAd("", 9, 101, true, 0, false, 0, 0, 0, 0);
    EXPECT_EQ(Rows().back(), Row(kStart, 9, 101));
}

TEST_F(AdmobManagerTest, RewardComesOnlyForAVideoWatchedToTheEnd) {
    Platform::Ads::SimulatorSettings settings;
    settings.loadDelaySeconds = 0.5;
    settings.videoSeconds = 2.0;
    Simulator::Configure(settings);
    TesselAdmobManager& manager = Manager();
    std::vector<std::string> events;
    manager.TesselAdmobRewardVideoOnAdRewarded.Subscribe(
        [&](TesselAdmobManager&, const AdEventArgs&) { events.push_back("rewarded"); });
    manager.TesselAdmobRewardVideoOnAdClosed.Subscribe(
        [&](TesselAdmobManager&, const AdEventArgs&) { events.push_back("closed"); });

    manager.RequestRewardedVideoAd(kUnit, false);
    Frames(40);
    ASSERT_TRUE(manager.IsRewardedVideoReady());
    EXPECT_TRUE(SDKTool::IsRewardedVideoReady());
    manager.ShowRewardedVideoAd(0, 0, 0, 0);
    // The video lasts 2 s, about 120 frames: 60 frames stop halfway, and the 80 after them pass
    // the end.
    Frames(60);
    EXPECT_TRUE(events.empty());  // still playing
    Frames(80);
    EXPECT_EQ(events, (std::vector<std::string>{"rewarded", "closed"}));
    std::vector<int> actions = Actions();
    EXPECT_NE(std::find(actions.begin(), actions.end(), 4), actions.end());

    // Closed early: no reward, and a new video is requested.
    events.clear();
    // The test makes no request here. Closing the first video made the manager start a new load,
    // which is ready after about 30 frames.
    Frames(40);
    ASSERT_TRUE(manager.IsRewardedVideoReady());
    manager.ShowRewardedVideoAd(0, 0, 0, 0);
    Frames(10);
    Simulator::CloseShowing();
    Frames(2);
    EXPECT_EQ(events, (std::vector<std::string>{"closed"}));
    // Two frames after the close the new load of 0.5 s cannot have finished, so the flag must
    // still be set.
    EXPECT_TRUE(manager.isRewardedVideoAdLoading);
}

TEST_F(AdmobManagerTest, CallbacksFromTheSdkThreadAreHandledOnTheMainThread) {
    Configure(0.5, 1.0, /*threaded=*/true);
    TesselAdmobManager& manager = Manager();
    // A plain vector is enough here because the manager raises its own event on the main thread;
    // the raw listener below runs on the simulator's thread and needs an atomic.
    std::vector<bool> onMain;
    manager.TesselAdmobRewardVideoOnAdLoaded.Subscribe(
        [&](TesselAdmobManager&, const AdEventArgs&) { onMain.push_back(Engine::PlatformLog::IsMainThread()); });
    // Starts as true, so the check below also fails if the raw callback never comes.
    std::atomic<bool> rawOnMain{true};
    auto& loaded = Platform::Ads::RewardBasedVideoAd::Instance().OnAdLoaded;
    auto raw = loaded.Subscribe([&] { rawOnMain = Engine::PlatformLog::IsMainThread(); });
    manager.RequestRewardedVideoAd(kUnit, false);
    Frames(60);
    loaded.Unsubscribe(raw);         // the shared signal outlives this test's variables
    EXPECT_FALSE(rawOnMain.load());  // the simulator really called from its own thread
    EXPECT_EQ(onMain, (std::vector<bool>{true}));
    EXPECT_FALSE(manager.isRewardedVideoAdLoading);
    EXPECT_EQ(Actions().back(), 103);
}

// Tokens are numbered per signal: the manager's number on one signal may be another
// listener's on the next, and destroying the manager must leave that listener alone.
TEST_F(AdmobManagerTest, DestroyingTheManagerKeepsEveryOtherListenerOfTheRewardedVideo) {
    auto& video = Platform::Ads::RewardBasedVideoAd::Instance();
    Platform::Signal<>* signals[] = {&video.OnAdLoaded, &video.OnAdOpening, &video.OnAdStarted, &video.OnAdClosed,
                                     &video.OnAdLeavingApplication};
    constexpr std::size_t kCount = std::size(signals);
    // Move the signals' numbering apart, so the manager gets a different number on each.
    for (std::size_t i = 0; i < kCount; ++i) {
        // Signal i uses up 3 * i numbers: 0, 3, 6, 9 and 12.
        for (std::size_t k = 0; k < 3 * i; ++k) {
            signals[i]->Unsubscribe(signals[i]->Subscribe([] {}));
        }
    }
    Configure(1.0, 1.0);
    Manager();
    // Must exceed the largest shift, 12. Then a number the manager holds on one signal also
    // belongs to one of these listeners on another, and removing it from the wrong signal would
    // lower a count.
    constexpr int kListeners = 20;
    std::vector<int> calls(kCount, 0);
    std::vector<std::vector<Platform::Signal<>::Token>> tokens(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        for (int k = 0; k < kListeners; ++k) {
            tokens[i].push_back(signals[i]->Subscribe([&calls, i] { ++calls[i]; }));
        }
    }
    Engine::GameObject& managerObject = TesselAdmobManager::Instance()->GetGameObject();
    managerObject.GetScene().Destroy(&managerObject);
    ASSERT_EQ(TesselAdmobManager::Instance(), nullptr);
    for (std::size_t i = 0; i < kCount; ++i) {
        signals[i]->Emit();
        // These signals are shared and outlive the test, while the listeners refer to the local
        // calls, so each one is removed after its signal has fired.
        for (auto token : tokens[i]) {
            signals[i]->Unsubscribe(token);
        }
    }
    EXPECT_EQ(calls, std::vector<int>(kCount, kListeners));
}

TEST_F(AdmobManagerTest, InitializeWithoutAppIdLeavesNoManagerAndTheFacadeDoesNothing) {
    TesselAdmobManager::Initialize("", false);
    EXPECT_EQ(TesselAdmobManager::Instance(), nullptr);
    EXPECT_EQ(Platform::AdConsentStatus(), std::optional<bool>(false));  // still forwarded
    EXPECT_FALSE(SDKTool::IsInterstitialReady());
    EXPECT_FALSE(SDKTool::IsRewardedVideoReady());
    // With no manager behind them, these calls must return quietly and write no report row.
    SDKTool::ShowAd();
    SDKTool::ShowVideo();
    SDKTool::ShowBannerView();
    EXPECT_TRUE(Rows().empty());
}

TEST_F(AdmobManagerTest, TimeStampsRoundHalvesToEven) {
    nowMs = 1500.0;
    EXPECT_EQ(TesselAdmobManager::GetTimeStamp(true), 2);
    nowMs = 2500.0;
    // 2.5 s goes to the even 2, where rounding halves up would give 3; 1.5 s above gives 2 under
    // either rule.
    EXPECT_EQ(TesselAdmobManager::GetTimeStamp(true), 2);
    nowMs = 2500.4;
    // With false the result stays in milliseconds, rounded to a whole number.
    EXPECT_EQ(TesselAdmobManager::GetTimeStamp(false), 2500);
}

}  // namespace

#pragma once
// The ad SDK, as the game sees a phone's ad-mediation SDK: interstitials, the one shared
// rewarded-video object and banner views, each loading with a request and reporting the
// class name of the mediation adapter that served it. Behind it runs an ad network
// simulator: loads finish after a set delay and fill at a set rate, shown ads play as
// full-screen overlays, and every callback is raised. Callbacks may come from the
// simulator's own thread (SimulatorSettings::callbackThread), as a real SDK's do.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <platform/signal.h>

namespace Platform::Ads {

using Platform::Signal;

struct AdRequest {
    std::map<std::string, std::string> extras;
    class Builder;
};

class AdRequest::Builder {
public:
    Builder& AddExtra(const std::string& key, const std::string& value) {
        mRequest.extras[key] = value;
        return *this;
    }
    AdRequest Build() const { return mRequest; }

private:
    AdRequest mRequest;
};

struct AdFailedToLoadEventArgs {
    std::string Message;
};

struct Reward {
    std::string Type;
    double Amount = 0;
};

enum class AdSize : int { Banner = 0, MediumRectangle = 1, IABBanner = 2, Leaderboard = 3, SmartBanner = 4 };
enum class AdKind : int { Interstitial = 1, RewardedVideo = 5, Banner = 6 };

namespace detail {
// The state of one ad object as the network knows it, with its callbacks. It is shared
// with the network so that a callback in flight never outlives what it is raised on.
struct AdUnit {
    AdKind kind = AdKind::Interstitial;
    std::string unitId;
    enum class State { Idle, Loading, Loaded, Failed, Showing, Destroyed } state = State::Idle;
    double dueAt = 0;
    bool willFill = false;
    bool visible = false;
    int position = 0;  // banners: the position code
    std::string adapter;

    Signal<> loaded;
    Signal<const AdFailedToLoadEventArgs&> failed;
    Signal<> opening;
    Signal<> started;
    Signal<const Reward&> rewarded;
    Signal<> closed;
    Signal<> leaving;
};
}  // namespace detail

class MobileAds {
public:
    static void Initialize(const std::string& appId);
    static bool IsInitialized();
};

class InterstitialAd {
public:
    explicit InterstitialAd(const std::string& adUnitId);
    ~InterstitialAd();
    InterstitialAd(const InterstitialAd&) = delete;
    InterstitialAd& operator=(const InterstitialAd&) = delete;

    void LoadAd(const AdRequest& request);
    bool IsLoaded() const;
    void Show();
    void Destroy();
    // "" when no adapter has served it yet.
    std::string MediationAdapterClassName() const;

private:
    std::shared_ptr<detail::AdUnit> mUnit;

public:
    Signal<>& OnAdLoaded;
    Signal<const AdFailedToLoadEventArgs&>& OnAdFailedToLoad;
    Signal<>& OnAdOpening;
    Signal<>& OnAdClosed;
    Signal<>& OnAdLeavingApplication;
};

class RewardBasedVideoAd {
public:
    // The SDK's one shared rewarded-video object.
    static RewardBasedVideoAd& Instance();

    void LoadAd(const AdRequest& request, const std::string& adUnitId);
    bool IsLoaded() const;
    void Show();
    std::string MediationAdapterClassName() const;

private:
    RewardBasedVideoAd();
    std::shared_ptr<detail::AdUnit> mUnit;

public:
    Signal<>& OnAdLoaded;
    Signal<const AdFailedToLoadEventArgs&>& OnAdFailedToLoad;
    Signal<>& OnAdOpening;
    Signal<>& OnAdStarted;
    Signal<const Reward&>& OnAdRewarded;
    Signal<>& OnAdClosed;
    Signal<>& OnAdLeavingApplication;
};

class BannerView {
public:
    // `position` uses the SDK's position codes (0 top ... 6 centre).
    BannerView(const std::string& adUnitId, AdSize size, int position);
    ~BannerView();
    BannerView(const BannerView&) = delete;
    BannerView& operator=(const BannerView&) = delete;

    void LoadAd(const AdRequest& request);
    void Show();
    void Hide();
    void Destroy();
    std::string MediationAdapterClassName() const;
    bool IsVisible() const;
    AdSize Size() const { return mSize; }
    int Position() const { return mPosition; }

private:
    std::shared_ptr<detail::AdUnit> mUnit;
    AdSize mSize;
    int mPosition;

public:
    Signal<>& OnAdLoaded;
    Signal<const AdFailedToLoadEventArgs&>& OnAdFailedToLoad;
    Signal<>& OnAdOpening;
    Signal<>& OnAdClosed;
    Signal<>& OnAdLeavingApplication;
};

class MediationTestSuite {
public:
    static void Show(const std::string& appId);
    static Signal<>& OnMediationTestSuiteDismissed();
};

// How the simulated network behaves. Set before the ads are requested.
struct SimulatorSettings {
    double loadDelaySeconds = 1.0;  // real seconds from a load to its result
    double fillRate = 1.0;          // chance in [0, 1] that a load fills
    std::uint32_t seed = 1;
    // Adapter class names reported by filled ads, taken in turn per kind.
    std::vector<std::string> interstitialAdapters{"com.google.ads.mediation.admob.AdMobAdapter",
                                                  "com.applovin.mediation.ApplovinAdapter"};
    std::vector<std::string> rewardedAdapters{"com.google.ads.mediation.admob.AdMobAdapter",
                                              "com.vungle.mediation.VungleAdapter"};
    std::vector<std::string> bannerAdapters{"com.google.ads.mediation.admob.AdMobAdapter"};
    double interstitialSeconds = 3.0;  // how long an unattended interstitial stays
    double videoSeconds = 5.0;         // a rewarded video's length
    bool callbackThread = false;       // raise callbacks from the simulator's own thread
};

// A shown full-screen ad, as an overlay presents it.
struct ShowingAd {
    AdKind kind = AdKind::Interstitial;
    double shownAt = 0;   // real time since start-up
    double duration = 0;  // plays (video) or stays (interstitial) this long
    bool rewardGranted = false;
};

class Simulator {
public:
    static void Configure(const SimulatorSettings& settings);
    static SimulatorSettings Settings();
    // Advances the network to `now` (real seconds since start-up): finishes due loads
    // and ends shown ads whose time is up. The engine does it every frame; tests may too.
    static void Tick(double now);
    // Blocks until every callback handed to the callback thread has been delivered.
    static void WaitForCallbacks();

    // The ad on screen, if any; an overlay draws it and passes on the user's actions.
    static bool GetShowing(ShowingAd& out);
    static void CloseShowing();  // the user closes it (a video before its end: no reward)
    static void ClickShowing();  // the user follows the ad out of the application
    // A banner on screen, if any, with its position code.
    static bool GetVisibleBanner(int& position);
    // The user taps the banner: it opens, and the user leaves through it.
    static void ClickBanner();

    // The loads the network was asked for, oldest first: kind and the request's extras (no
    // unit ids). Only the latest kMaxLoadRecords are kept, so a long session stays flat.
    struct LoadRecord {
        AdKind kind;
        std::map<std::string, std::string> extras;
    };
    static constexpr std::size_t kMaxLoadRecords = 64;
    static std::vector<LoadRecord> Loads();
    static int PendingLoads();
    // Stops the callback thread, forgets every ad and load, restores the settings.
    static void ResetForTests();
};

}  // namespace Platform::Ads

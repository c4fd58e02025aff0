/*
 * Simulates an ad network in one process-wide state, Net(), guarded by one mutex. Each ad object
 * shares an AdUnit with that state: loading gives the unit a due time and an outcome,
 * Simulator::Tick turns it into Loaded or Failed once that time has come, and showing puts a
 * Loaded unit on screen until a later tick or CloseShowing ends it. Signals are not raised where
 * the state changes: they are queued as deliveries and run after the lock is released, on the
 * calling thread or on the callback thread. Loads finish only through ticks, which a driver
 * component supplies from the frame loop.
 */
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <random>
#include <thread>

#include <engine/component.h>
#include <engine/game_object.h>
#include <engine/object.h>
#include <engine/platform_log.h>
#include <engine/scene.h>
#include <engine/statics.h>
#include <engine/time.h>
#include <engine/world.h>
#include <platform/ads.h>

namespace Platform::Ads {

using detail::AdUnit;
using State = AdUnit::State;

namespace {

using Delivery = std::function<void()>;

// Raises callbacks from a thread of its own, in the order they were handed over.
class CallbackThread {
public:
    ~CallbackThread() { Stop(); }

    // Starts the thread on the first post, and again on the first one after Stop, which is why
    // mStop is cleared here. The new thread blocks on mMutex until the delivery is in the queue.
    void Post(Delivery delivery) {
        std::unique_lock lock(mMutex);
        if (!mThread.joinable()) {
            mStop = false;
            mThread = std::thread([this] { Run(); });
        }
        mQueue.push_back(std::move(delivery));
        mWake.notify_all();
    }
    // Blocks until the queue is empty and no delivery is running; mBusy covers the one that has
    // left the queue but has not returned yet. A delivery must not call this itself: it would wait
    // for its own end.
    void WaitIdle() {
        std::unique_lock lock(mMutex);
        mIdle.wait(lock, [this] { return mQueue.empty() && !mBusy; });
    }
    // Lets the thread finish what is queued, then joins it. The lock is given up before the join
    // because Run needs it to take the remaining deliveries and to see mStop.
    void Stop() {
        {
            std::lock_guard lock(mMutex);
            mStop = true;
            mWake.notify_all();
        }
        if (mThread.joinable()) {
            mThread.join();
        }
        std::lock_guard lock(mMutex);
        mQueue.clear();
    }

private:
    void Run() {
        std::unique_lock lock(mMutex);
        for (;;) {
            mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
            // The wait ends with an empty queue only when mStop is set, so a stop request is
            // obeyed after the last queued delivery, not before.
            if (mQueue.empty()) {
                return;
            }
            Delivery delivery = std::move(mQueue.front());
            mQueue.pop_front();
            mBusy = true;
            lock.unlock();
            Engine::PlatformLog::RunGuarded(delivery);
            lock.lock();
            mBusy = false;
            mIdle.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::deque<Delivery> mQueue;
    std::thread mThread;
    bool mBusy = false;
    bool mStop = false;
};

struct Network {
    // Recursive because a holder can come back to it: ResetForTests holds it while
    // RewardBasedVideoAd::Instance() may construct the object, whose NewUnit locks again.
    std::recursive_mutex mutex;
    SimulatorSettings settings;
    std::mt19937 random{1};
    std::vector<std::shared_ptr<AdUnit>> units;
    std::shared_ptr<AdUnit> showing;
    ShowingAd showingInfo;
    std::vector<Delivery> nextTick;  // raised at the next tick, as an SDK raises them later
    std::deque<Simulator::LoadRecord> loads;
    std::size_t adapterTurn[3] = {0, 0, 0};
    double now = 0;
    bool initialized = false;
    CallbackThread thread;  // declared last: stopped first, while the rest still exists
};

Network& Net() {
    static Network network;
    return network;
}

// Drives the network from the frame loop.
class SimulatorDriver : public Engine::Component {
public:
    void OnCreated() override { SetFrameHooks(Engine::kFrameHook); }
    void OnFrame() override { Simulator::Tick(Engine::Time::RealTimeSinceStartup()); }
};

// The driver of a world: each world that uses the network runs it from its own frames.
struct DriverSlot {
    Engine::Ref<SimulatorDriver> driver;
};

// A world gets its driver on first use from the main thread. On another thread nothing is created,
// so a load started there finishes only if an existing driver or a direct Tick call moves the
// network.
void EnsureDriver() {
    if (!Engine::PlatformLog::IsMainThread()) {
        return;
    }
    DriverSlot& slot = Engine::World::Current().Own<DriverSlot>();
    if (slot.driver) {
        return;
    }
    Engine::GameObject& object = Engine::CreateGameObject("AdNetworkSimulator");
    Engine::SurviveSceneChange(object);
    slot.driver = Engine::Ref<SimulatorDriver>(object.AddComponent<SimulatorDriver>());
}

// Call it without holding the network lock. The setting is read under the lock, which is dropped
// before the listeners run: they may wait for another thread that needs the network.
void Deliver(std::vector<Delivery>& deliveries) {
    bool threaded = false;
    {
        std::lock_guard lock(Net().mutex);
        threaded = Net().settings.callbackThread;
    }
    for (Delivery& delivery : deliveries) {
        if (threaded) {
            Net().thread.Post(std::move(delivery));
        } else {
            delivery();
        }
    }
    deliveries.clear();
}

const std::vector<std::string>& AdaptersOf(const SimulatorSettings& settings, AdKind kind) {
    switch (kind) {
        case AdKind::Interstitial: return settings.interstitialAdapters;
        case AdKind::RewardedVideo: return settings.rewardedAdapters;
        default: return settings.bannerAdapters;
    }
}

int TurnIndex(AdKind kind) { return kind == AdKind::Interstitial ? 0 : kind == AdKind::RewardedVideo ? 1 : 2; }

std::shared_ptr<AdUnit> NewUnit(AdKind kind, const std::string& unitId) {
    auto unit = std::make_shared<AdUnit>();
    unit->kind = kind;
    unit->unitId = unitId;
    std::lock_guard lock(Net().mutex);
    Net().units.push_back(unit);
    return unit;
}

void ClearListeners(AdUnit& unit) {
    unit.loaded.Clear();
    unit.failed.Clear();
    unit.opening.Clear();
    unit.started.Clear();
    unit.rewarded.Clear();
    unit.closed.Clear();
    unit.leaving.Clear();
}

// The network's clock follows the engine's real time; ticks move it too.
void SyncClock(Network& net) {
    if (Engine::PlatformLog::IsMainThread()) {
        net.now = std::max(net.now, Engine::Time::RealTimeSinceStartup());
    }
}

// The outcome is drawn at the request, not at the due time, so with one seed the fills follow the
// order of the loads and not the timing of the ticks. With now at 10 and a delay of 2 the unit is
// due at 12, and the first tick at 12 or later settles it.
void StartLoad(const std::shared_ptr<AdUnit>& unit, const AdRequest& request) {
    EnsureDriver();
    Network& net = Net();
    std::lock_guard lock(net.mutex);
    SyncClock(net);
    if (unit->state == State::Destroyed) {
        return;
    }
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    unit->state = State::Loading;
    unit->dueAt = net.now + net.settings.loadDelaySeconds;
    // The draw lies in [0, 1), so a fill rate of 0 never fills and a rate of 1 fills each time.
    unit->willFill = chance(net.random) < net.settings.fillRate;
    net.loads.push_back({unit->kind, request.extras});
    if (net.loads.size() > Simulator::kMaxLoadRecords) {
        net.loads.pop_front();
    }
}

bool UnitLoaded(const std::shared_ptr<AdUnit>& unit) {
    std::lock_guard lock(Net().mutex);
    return unit->state == State::Loaded;
}

std::string UnitAdapter(const std::shared_ptr<AdUnit>& unit) {
    std::lock_guard lock(Net().mutex);
    return unit->adapter;
}

// Ignored unless the unit is Loaded and no other ad is on screen. The opening and started signals
// wait for the next tick, so a caller does not hear them from inside its own Show.
void ShowUnit(const std::shared_ptr<AdUnit>& unit, double duration) {
    Network& net = Net();
    std::lock_guard lock(net.mutex);
    if (unit->state != State::Loaded || net.showing) {
        return;
    }
    SyncClock(net);
    unit->state = State::Showing;
    net.showing = unit;
    net.showingInfo = ShowingAd{unit->kind, net.now, duration, false};
    net.nextTick.push_back([unit] { unit->opening.Emit(); });
    if (unit->kind == AdKind::RewardedVideo) {
        net.nextTick.push_back([unit] { unit->started.Emit(); });
    }
}

// Taking an ad off the screen this way queues no closed signal. Later load and show calls check
// the Destroyed state and do nothing.
void DestroyUnit(const std::shared_ptr<AdUnit>& unit) {
    Network& net = Net();
    std::lock_guard lock(net.mutex);
    unit->state = State::Destroyed;
    unit->visible = false;
    if (net.showing == unit) {
        net.showing.reset();
    }
    std::erase(net.units, unit);
}

// Ends the ad on screen; the caller holds the lock and delivers afterwards.
void EndShowing(Network& net, bool watchedToEnd, std::vector<Delivery>& out) {
    std::shared_ptr<AdUnit> unit = std::move(net.showing);
    net.showing.reset();
    if (!unit || unit->state == State::Destroyed) {
        return;
    }
    // Back to Idle, not Loaded: an ad is used up by one showing and has to be loaded again before
    // the next.
    unit->state = State::Idle;
    // The reward comes before closed, and only for a video that ran its full time; CloseShowing
    // passes false, so it earns none.
    if (unit->kind == AdKind::RewardedVideo && watchedToEnd) {
        out.push_back([unit] { unit->rewarded.Emit(Reward{"Reward", 1}); });
    }
    out.push_back([unit] { unit->closed.Emit(); });
}

}  // namespace

void MobileAds::Initialize(const std::string& /*appId*/) {
    // The app id only selects the account on a real network; the simulator needs none.
    {
        std::lock_guard lock(Net().mutex);
        Net().initialized = true;
    }
    EnsureDriver();
}

bool MobileAds::IsInitialized() {
    std::lock_guard lock(Net().mutex);
    return Net().initialized;
}

InterstitialAd::InterstitialAd(const std::string& adUnitId)
    : mUnit(NewUnit(AdKind::Interstitial, adUnitId)),
      OnAdLoaded(mUnit->loaded),
      OnAdFailedToLoad(mUnit->failed),
      OnAdOpening(mUnit->opening),
      OnAdClosed(mUnit->closed),
      OnAdLeavingApplication(mUnit->leaving) {}

InterstitialAd::~InterstitialAd() { Destroy(); }
void InterstitialAd::LoadAd(const AdRequest& request) { StartLoad(mUnit, request); }
bool InterstitialAd::IsLoaded() const { return UnitLoaded(mUnit); }
void InterstitialAd::Show() {
    double duration = Simulator::Settings().interstitialSeconds;
    ShowUnit(mUnit, duration);
}
void InterstitialAd::Destroy() { DestroyUnit(mUnit); }
std::string InterstitialAd::MediationAdapterClassName() const { return UnitAdapter(mUnit); }

RewardBasedVideoAd& RewardBasedVideoAd::Instance() {
    static RewardBasedVideoAd instance;
    return instance;
}

RewardBasedVideoAd::RewardBasedVideoAd()
    : mUnit(NewUnit(AdKind::RewardedVideo, "")),
      OnAdLoaded(mUnit->loaded),
      OnAdFailedToLoad(mUnit->failed),
      OnAdOpening(mUnit->opening),
      OnAdStarted(mUnit->started),
      OnAdRewarded(mUnit->rewarded),
      OnAdClosed(mUnit->closed),
      OnAdLeavingApplication(mUnit->leaving) {}

void RewardBasedVideoAd::LoadAd(const AdRequest& request, const std::string& adUnitId) {
    {
        std::lock_guard lock(Net().mutex);
        mUnit->unitId = adUnitId;
        // ResetForTests empties the list while the shared object keeps its unit. Unless it is put
        // back here, ticks would pass it by and the load would stay Loading.
        if (std::find(Net().units.begin(), Net().units.end(), mUnit) == Net().units.end()) {
            Net().units.push_back(mUnit);  // after a reset of the network
            mUnit->state = State::Idle;
        }
    }
    StartLoad(mUnit, request);
}
bool RewardBasedVideoAd::IsLoaded() const { return UnitLoaded(mUnit); }
void RewardBasedVideoAd::Show() { ShowUnit(mUnit, Simulator::Settings().videoSeconds); }
std::string RewardBasedVideoAd::MediationAdapterClassName() const { return UnitAdapter(mUnit); }

BannerView::BannerView(const std::string& adUnitId, AdSize size, int position)
    : mUnit(NewUnit(AdKind::Banner, adUnitId)),
      mSize(size),
      mPosition(position),
      OnAdLoaded(mUnit->loaded),
      OnAdFailedToLoad(mUnit->failed),
      OnAdOpening(mUnit->opening),
      OnAdClosed(mUnit->closed),
      OnAdLeavingApplication(mUnit->leaving) {}

BannerView::~BannerView() { Destroy(); }

void BannerView::LoadAd(const AdRequest& request) {
    {
        std::lock_guard lock(Net().mutex);
        mUnit->position = mPosition;
    }
    StartLoad(mUnit, request);
}
void BannerView::Show() {
    std::lock_guard lock(Net().mutex);
    // Before the load has finished this does nothing and is not remembered: the caller has to call
    // Show again once the banner is loaded.
    if (mUnit->state == State::Loaded) {
        mUnit->visible = true;
    }
}
void BannerView::Hide() {
    std::lock_guard lock(Net().mutex);
    mUnit->visible = false;
}
bool BannerView::IsVisible() const {
    std::lock_guard lock(Net().mutex);
    return mUnit->visible;
}
void BannerView::Destroy() { DestroyUnit(mUnit); }
std::string BannerView::MediationAdapterClassName() const { return UnitAdapter(mUnit); }

void MediationTestSuite::Show(const std::string& /*appId*/) {
    // The test screen closes at once on a desktop.
    std::lock_guard lock(Net().mutex);
    Net().nextTick.push_back([] { OnMediationTestSuiteDismissed().Emit(); });
}

Signal<>& MediationTestSuite::OnMediationTestSuiteDismissed() {
    static Signal<> signal;
    return signal;
}

// Reseeding restarts the fill sequence, so the same settings and the same loads give the same
// outcomes. Loads already under way keep the due time and outcome they were given.
void Simulator::Configure(const SimulatorSettings& settings) {
    std::lock_guard lock(Net().mutex);
    Net().settings = settings;
    Net().random.seed(settings.seed);
}

SimulatorSettings Simulator::Settings() {
    std::lock_guard lock(Net().mutex);
    return Net().settings;
}

// Signals queued since the last tick go out first, then the results of loads that are due, then
// the end of the ad on screen. An ad with a duration of 0 therefore still raises opening before
// closed.
void Simulator::Tick(double now) {
    Network& net = Net();
    std::vector<Delivery> deliveries;
    {
        std::lock_guard lock(net.mutex);
        net.now = now;
        // Swapping leaves nextTick empty for what listeners queue during this tick; that goes out
        // at the following one.
        deliveries.swap(net.nextTick);
        for (const std::shared_ptr<AdUnit>& unit : net.units) {
            if (unit->state != State::Loading || unit->dueAt > now) {
                continue;
            }
            if (unit->willFill) {
                const auto& adapters = AdaptersOf(net.settings, unit->kind);
                std::size_t& turn = net.adapterTurn[TurnIndex(unit->kind)];
                // Adapters take turns per ad kind: with "A" and "B" configured, three fills give
                // A, B, A. A load without a fill does not use up a turn.
                unit->adapter = adapters.empty() ? "" : adapters[turn++ % adapters.size()];
                unit->state = State::Loaded;
                deliveries.push_back([unit] { unit->loaded.Emit(); });
            } else {
                unit->adapter.clear();
                unit->state = State::Failed;
                deliveries.push_back([unit] { unit->failed.Emit(AdFailedToLoadEventArgs{"No fill"}); });
            }
        }
        // An ad shown at 100 for 5 seconds ends at the first tick at 105 or later.
        if (net.showing && now >= net.showingInfo.shownAt + net.showingInfo.duration) {
            net.showingInfo.rewardGranted = net.showing->kind == AdKind::RewardedVideo;
            EndShowing(net, true, deliveries);
        }
    }
    Deliver(deliveries);
}

void Simulator::WaitForCallbacks() { Net().thread.WaitIdle(); }

bool Simulator::GetShowing(ShowingAd& out) {
    std::lock_guard lock(Net().mutex);
    if (!Net().showing) {
        return false;
    }
    out = Net().showingInfo;
    return true;
}

// Ends the ad early, without a reward, and hands over the closed signal straight away instead of
// at the next tick.
void Simulator::CloseShowing() {
    std::vector<Delivery> deliveries;
    {
        std::lock_guard lock(Net().mutex);
        EndShowing(Net(), false, deliveries);
    }
    Deliver(deliveries);
}

void Simulator::ClickShowing() {
    std::lock_guard lock(Net().mutex);
    if (std::shared_ptr<AdUnit> unit = Net().showing) {
        Net().nextTick.push_back([unit] { unit->leaving.Emit(); });
    }
}

// The first visible banner in the list wins, and position is left untouched when there is none.
bool Simulator::GetVisibleBanner(int& position) {
    std::lock_guard lock(Net().mutex);
    for (const auto& unit : Net().units) {
        if (unit->kind == AdKind::Banner && unit->visible) {
            position = unit->position;
            return true;
        }
    }
    return false;
}

void Simulator::ClickBanner() {
    std::lock_guard lock(Net().mutex);
    for (const auto& unit : Net().units) {
        if (unit->kind == AdKind::Banner && unit->visible) {
            Net().nextTick.push_back([unit] { unit->opening.Emit(); });
            Net().nextTick.push_back([unit] { unit->leaving.Emit(); });
            return;
        }
    }
}

std::vector<Simulator::LoadRecord> Simulator::Loads() {
    std::lock_guard lock(Net().mutex);
    return {Net().loads.begin(), Net().loads.end()};
}

int Simulator::PendingLoads() {
    std::lock_guard lock(Net().mutex);
    int count = 0;
    for (const auto& unit : Net().units) {
        count += unit->state == State::Loading ? 1 : 0;
    }
    return count;
}

void Simulator::ResetForTests() {
    Network& net = Net();
    // Done before the lock is taken: a delivery still running may need the mutex, and joining its
    // thread while holding it would hang.
    net.thread.Stop();
    std::lock_guard lock(net.mutex);
    net.settings = SimulatorSettings{};
    net.random.seed(net.settings.seed);
    // A listener of a run before hears nothing of the next one: it may be gone. The shared
    // rewarded-video object lives on, empty, also when no load put it in the list.
    for (const auto& unit : net.units) {
        // The shared video can be loaded again, so it goes back to Idle; other ad objects still
        // held from before stay dead, as StartLoad ignores a Destroyed unit.
        unit->state = unit->kind == AdKind::RewardedVideo ? State::Idle : State::Destroyed;
        unit->adapter.clear();
        ClearListeners(*unit);
    }
    RewardBasedVideoAd& video = RewardBasedVideoAd::Instance();
    for (Signal<>* signal : {&video.OnAdLoaded, &video.OnAdOpening, &video.OnAdStarted, &video.OnAdClosed,
                             &video.OnAdLeavingApplication, &MediationTestSuite::OnMediationTestSuiteDismissed()}) {
        signal->Clear();
    }
    video.OnAdFailedToLoad.Clear();
    video.OnAdRewarded.Clear();
    net.units.clear();
    net.showing.reset();
    net.nextTick.clear();
    net.loads.clear();
    for (std::size_t& turn : net.adapterTurn) {
        turn = 0;
    }
    net.now = 0;
    net.initialized = false;
}

}  // namespace Platform::Ads

namespace {
// Back to the start-up state with every other process-wide holder (Engine::Statics).
const Engine::Statics::ResetHook kResetHook{"Platform::Ads::Simulator", Engine::Statics::ResetRank::Threads,
                                            &Platform::Ads::Simulator::ResetForTests};
}  // namespace

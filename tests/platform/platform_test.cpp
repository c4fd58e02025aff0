// The platform layer: the bridge registry, the consent bridge, the ad network simulator
// and the sinks, on the headless engine with a fresh persistent folder.

#include <atomic>
#include <thread>

#include <engine/files.h>
#include <engine/paths.h>
#include <engine/platform_log.h>
#include <engine/scene.h>
#include <engine/statics.h>
#include <platform/ads.h>
#include <platform/analytics.h>
#include <platform/consent.h>
#include <platform/device.h>
#include <platform/native_bridge.h>
#include <platform/reporting.h>
#include <platform/sinks.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fresh_statics.h"
#include "test_support.h"

namespace {

using namespace Platform;

// Points the persistent path at a temporary folder before each test body, so rows, sink files, the
// remembered answer and the device id start out empty and never mix between tests. The engine is
// the last member, so it is destroyed while the log, folder and statics still exist.
class PlatformTest : public ::testing::Test {
protected:
    PlatformTest() { Engine::Paths::SetPersistentDataPath(dir.Path()); }
    TestSupport::FreshStatics statics;
    TestSupport::TempDir dir;
    TestSupport::LogCapture log;
    TestSupport::HeadlessEngine engine;
};

TEST_F(PlatformTest, BridgeCallsRegisteredMethodsAndRefusesTheRest) {
    // The data string comes back from ReadRows exactly as passed, with the empty value of `b`
    // kept.
    NativeBridge::CallStatic(ClassPaths::kReportUtils, "reportData", {std::string("t"), std::string("a=1&b=")});
    EXPECT_EQ(Reporting::ReadRows(), (std::vector<Reporting::Row>{{"t", "a=1&b="}}));
    // The argument is spelled as std::int32_t because the bridge checks argument types: the bool
    // passed to the same method below is refused.
    NativeBridge::CurrentActivity().Call("SetVibrator", {std::int32_t{14}});
    EXPECT_EQ(Vibrator::Count(), 1);
    EXPECT_EQ(Vibrator::LastMilliseconds(), 14);

    // Asking for an unknown class just answers false. Calling raises NativeCallError in four
    // cases: unknown class, unknown method, too few arguments and an argument of the wrong type.
    EXPECT_FALSE(NativeBridge::FindClass("com.example.Missing"));
    EXPECT_THROW(NativeBridge::CallStatic("com.example.Missing", "x"), NativeCallError);
    EXPECT_THROW(NativeBridge::CallStatic(ClassPaths::kReportUtils, "nothing"), NativeCallError);
    EXPECT_THROW(NativeBridge::CallStatic(ClassPaths::kReportUtils, "reportData", {std::string("t")}), NativeCallError);
    EXPECT_THROW(NativeBridge::CurrentActivity().Call("SetVibrator", {true}), NativeCallError);
    // Still 1, so the refused call never reached the vibrator.
    EXPECT_EQ(Vibrator::Count(), 1);
}

TEST_F(PlatformTest, ConsentAnswerArrivesAsAMessageInTheNextFrame) {
    std::vector<bool> answers;
    TesselGDPRUtils::Initialize();
    TesselGDPRUtils::onGDPRAgreeEvent().Subscribe([&](bool agreed) { answers.push_back(agreed); });
    TesselGDPRUtils* bridge = TesselGDPRUtils::Instance();
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->GetGameObject().GetName(), "TesselGDPRUtils");
    bridge->showGDPRDialog("TesselGDPRUtils");
    // The call itself raises nothing. The answer travels as a message and is delivered by the next
    // Step, so a caller cannot rely on it right after showGDPRDialog.
    EXPECT_TRUE(answers.empty());
    engine.Step();
    EXPECT_EQ(answers, (std::vector<bool>{true}));  // no window, nothing given: yes

    // Message texts read as booleans in any case; anything else is not an answer.
    answers.clear();
    for (const char* text : {"True", "false", " TRUE ", "yes", ""}) {
        bridge->SendMessage("onGDPRAgree", text);
    }
    // A text that reads as true under another message name gives no answer, so of the six messages
    // sent here only three count: "True", "false" and " TRUE ".
    bridge->SendMessage("other", "True");
    EXPECT_EQ(answers, (std::vector<bool>{true, false, true}));

    // A window's dialog answers when the player chooses.
    answers.clear();
    // A remembered yes would answer without opening a dialog, so the stored answer is removed
    // before the presenter is tried.
    Engine::Files::Delete(Consent::RememberedAnswerPath());
    std::function<void(bool)> pending;
    // The presenter only stores the callback, which lets the test play the player and answer
    // whenever it likes.
    Consent::SetDialogPresenter([&](std::function<void(bool)> answer) { pending = std::move(answer); });
    bridge->showGDPRDialog("TesselGDPRUtils");
    engine.Step(3);
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(pending);
    pending(false);
    engine.Step();
    EXPECT_EQ(answers, (std::vector<bool>{false}));
    EXPECT_EQ(Consent::RememberedAnswer(), std::optional<bool>(false));

    // A refusal is asked again next time; a remembered yes answers at once.
    pending = nullptr;
    bridge->showGDPRDialog("TesselGDPRUtils");
    // The presenter has already run although no frame was stepped: only the answer waits for a
    // frame, not the dialog.
    ASSERT_TRUE(pending);
    pending(true);
    engine.Step();
    // Emptied so that the check after the next call can tell whether the presenter was used again.
    pending = nullptr;
    bridge->showGDPRDialog("TesselGDPRUtils");
    engine.Step();
    EXPECT_FALSE(pending);
    // The refusal, the yes chosen in the second dialog, and the remembered yes that needed no
    // dialog.
    EXPECT_EQ(answers, (std::vector<bool>{false, true, true}));
}

TEST_F(PlatformTest, SimulatorLoadsAfterTheDelayAndReportsAdaptersInTurn) {
    Ads::SimulatorSettings settings;
    settings.loadDelaySeconds = 0.5;
    settings.interstitialAdapters = {"A", "B"};
    Ads::Simulator::Configure(settings);
    Ads::InterstitialAd first("unit");
    int loaded = 0;
    first.OnAdLoaded.Subscribe([&] { ++loaded; });
    first.LoadAd(Ads::AdRequest::Builder().AddExtra("npa", "1").Build());
    // After 20 frames the 0.5 second delay must not be over, and after 40 it must be. A frame
    // therefore has to last between 12.5 and 25 milliseconds for this test to hold.
    engine.Step(20);
    EXPECT_FALSE(first.IsLoaded());
    engine.Step(20);
    EXPECT_TRUE(first.IsLoaded());
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(first.MediationAdapterClassName(), "A");
    Ads::InterstitialAd second("unit");
    second.LoadAd({});
    engine.Step(40);
    EXPECT_EQ(second.MediationAdapterClassName(), "B");
    // Asserted because the next line indexes the list. Records stand in the order of the requests,
    // so entry 0 is the first ad's, with the extra it was given.
    ASSERT_EQ(Ads::Simulator::Loads().size(), 2u);
    EXPECT_EQ(Ads::Simulator::Loads()[0].extras.at("npa"), "1");

    // Shown: opening at the next frame, closed after its time on screen.
    std::vector<std::string> events;
    first.OnAdOpening.Subscribe([&] { events.push_back("opening"); });
    first.OnAdClosed.Subscribe([&] { events.push_back("closed"); });
    first.OnAdLeavingApplication.Subscribe([&] { events.push_back("leaving"); });
    first.Show();
    engine.Step();
    // Clicked only after a frame has passed, so the ad is already open; that is what puts
    // "leaving" after "opening".
    Ads::Simulator::ClickShowing();
    engine.Step();
    Ads::ShowingAd showing;
    EXPECT_TRUE(Ads::Simulator::GetShowing(showing));
    engine.Step(200);
    EXPECT_EQ(events, (std::vector<std::string>{"opening", "leaving", "closed"}));
    // Showing uses the ad up: it has to be loaded again before it can be shown again.
    EXPECT_FALSE(first.IsLoaded());
    EXPECT_FALSE(Ads::Simulator::GetShowing(showing));
}

TEST_F(PlatformTest, SimulatorFillRateAndDestroyedAdsRaiseNothingMore) {
    Ads::SimulatorSettings settings;
    settings.loadDelaySeconds = 0.1;
    // At a fill rate of zero the load ends in OnAdFailedToLoad.
    settings.fillRate = 0.0;
    Ads::Simulator::Configure(settings);
    std::string message;
    {
        Ads::BannerView banner("unit", Ads::AdSize::Banner, 1);
        banner.OnAdFailedToLoad.Subscribe([&](const Ads::AdFailedToLoadEventArgs& args) { message = args.Message; });
        banner.LoadAd({});
        engine.Step(10);
        EXPECT_EQ(message, "No fill");
        // Emptied before the second load, so a callback that still came after the banner is gone
        // would show up as text.
        message.clear();
        banner.LoadAd({});
    }  // dropped while loading
    // Goes past the load delay, the time at which the dropped banner's failure would have been
    // raised. `message` lives outside the block, so it can still be read.
    engine.Step(10);
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(Ads::Simulator::PendingLoads(), 0);
}

// A long session asks for thousands of loads; the record keeps only the latest ones.
TEST_F(PlatformTest, SimulatorKeepsOnlyTheLatestLoadRecords) {
    Ads::InterstitialAd ad("unit");
    // More than three times the limit, and not a multiple of it. Were the limit 100, 305 loads
    // would be made and numbers 205 to 304 kept, so the front is total minus size and the back is
    // total minus one.
    const int total = static_cast<int>(Ads::Simulator::kMaxLoadRecords) * 3 + 5;
    for (int i = 0; i < total; ++i) {
        // No frame is stepped in this loop, so a load is recorded when it is asked for, not when
        // it finishes.
        ad.LoadAd(Ads::AdRequest::Builder().AddExtra("n", std::to_string(i)).Build());
    }
    auto loads = Ads::Simulator::Loads();
    ASSERT_EQ(loads.size(), Ads::Simulator::kMaxLoadRecords);
    EXPECT_EQ(loads.front().extras.at("n"), std::to_string(total - static_cast<int>(loads.size())));
    EXPECT_EQ(loads.back().extras.at("n"), std::to_string(total - 1));
}

TEST_F(PlatformTest, SimulatorThreadRaisesCallbacksOffTheMainThread) {
    Ads::SimulatorSettings settings;
    settings.loadDelaySeconds = 0.1;
    settings.callbackThread = true;
    Ads::Simulator::Configure(settings);
    // Atomic because the callback may add to it from the simulator's thread while this one goes
    // on.
    std::atomic<int> offMain{0};
    Ads::InterstitialAd ad("unit");
    ad.OnAdLoaded.Subscribe([&] { offMain += Engine::PlatformLog::IsMainThread() ? 0 : 1; });
    ad.LoadAd({});
    engine.Step(10);
    // Stepping the frames does not mean that the callback has returned. Waiting here comes before
    // reading the count, and before `ad` and `offMain` go out of scope.
    Ads::Simulator::WaitForCallbacks();
    EXPECT_EQ(offMain.load(), 1);
}

TEST_F(PlatformTest, SinksRecordCallsButNeverTheKeys) {
    const std::string key = "5e8f1a2b3c4d5e6f7a8b9c0d";
    GameAnalyticsSdk::Start(key, "selfTest");
    KeyValueAnalyticsSdk::StartStatService("A1B2C3D4E5F6");
    AttributionSdk::Init("Xk4pR9tW2mQ7vL1nB8cD3f", "Callbacks");
    CrashReporter::InitWithAppId("3f9a1c7e5b");
    KeyValueAnalyticsSdk::TrackCustomKVEvent("3", {{"enter", "1"}});
    for (const char* file : {Sinks::kGameAnalyticsFile, Sinks::kKeyValueAnalyticsFile, Sinks::kAttributionFile,
                             Sinks::kCrashReporterFile}) {
        auto lines = Sinks::ReadLines(file);
        // An empty file would pass the search below without proving anything, so each sink must
        // have written at least one line.
        ASSERT_FALSE(lines.empty()) << file;
        for (const std::string& line : lines) {
            // All four values are looked for in all four files, so one that ended up in another
            // service's file is found as well.
            for (const char* secret :
                 {"5e8f1a2b3c4d5e6f7a8b9c0d", "A1B2C3D4E5F6", "Xk4pR9tW2mQ7vL1nB8cD3f", "3f9a1c7e5b"}) {
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
            }
        }
    }
    // The event was the last call to this service, so its record is the file's last line.
    auto kv = nlohmann::json::parse(Sinks::ReadLines(Sinks::kKeyValueAnalyticsFile).back());
    EXPECT_EQ(kv["properties"]["enter"], "1");
}

TEST_F(PlatformTest, CrashReporterWritesUncaughtErrorsToItsFile) {
    CrashReporter::EnableExceptionHandler();
    // make_exception_ptr wraps the error without throwing it, so the reporting path runs and the
    // test goes on.
    Engine::PlatformLog::ReportUnhandledException(std::make_exception_ptr(std::runtime_error("boom")));
    std::string text = Engine::Files::ReadAllText(Sinks::PathOf(Sinks::kCrashLogFile));
    EXPECT_NE(text.find("boom"), std::string::npos);
}

// An unusable data folder ends the program through the terminate path, which reports the
// error and the crash log's write without waiting on the failed folder look-up.
TEST_F(PlatformTest, AnEscapedFolderErrorEndsTheProgramInsteadOfHanging) {
    CrashReporter::EnableExceptionHandler();
    // A plain file stands where the data folder should be, so creating the folder has to fail.
    std::string file = dir.File("a-file");
    Engine::Files::WriteAllText(file, "");
    // The death test runs its block in a child process, so the changed path and the terminate hook
    // do not touch this one. The pattern is matched against what the child writes to standard
    // error.
    EXPECT_DEATH(
        {
            Engine::PlatformLog::SetEcho(true);
            Engine::Paths::SetPersistentDataPath(file);
            Engine::PlatformLog::InstallTerminateHook();
            // Nothing catches it, so nothing unwinds: as for an error escaping main.
            [&]() noexcept { (void)Engine::Paths::PersistentDataPath(); }();
        },
        "Unhandled exception: .*cannot create folder");
    // The child's crash log is read from `dir`, the folder in use when the handler was enabled,
    // not from the unusable path set later.
    Engine::Paths::SetPersistentDataPath(dir.Path());
    EXPECT_NE(Engine::Files::ReadAllText(Sinks::PathOf(Sinks::kCrashLogFile)).find("cannot create folder"),
              std::string::npos);
}

TEST_F(PlatformTest, DeviceIdIsKeptBetweenRuns) {
    std::string id = Device::UniqueIdentifier();
    EXPECT_EQ(id.size(), 32u);
    // The file ends with a newline that the returned id does not have.
    EXPECT_EQ(Engine::Files::ReadAllText(dir.Path() + "/device_id.txt"), id + "\n");
    TestSupport::TempDir other;
    // Another folder gives another id, and going back gives the first one again. The id therefore
    // belongs to the folder in use and not to the process.
    Engine::Paths::SetPersistentDataPath(other.Path());
    EXPECT_NE(Device::UniqueIdentifier(), id);
    Engine::Paths::SetPersistentDataPath(dir.Path());
    EXPECT_EQ(Device::UniqueIdentifier(), id);
}

// What one run left in the platform's process-wide stand-ins is not there for the next:
// a clock or a listener a run set may call into what it has freed.
TEST(PlatformFreshStart, NothingARunSetReachesTheNext) {
    // Declared outside both lives of the statics, so a listener that survived the first one could
    // still count here.
    int heard = 0;
    {
        TestSupport::FreshStatics statics;
        Device::SetClockForTests([] { return 5.0; });
        // Listeners of the shared objects, with no load that would list the video.
        Ads::RewardBasedVideoAd::Instance().OnAdLoaded.Subscribe([&heard] { ++heard; });
        Ads::RewardBasedVideoAd::Instance().OnAdClosed.Subscribe([&heard] { ++heard; });
        Ads::MediationTestSuite::OnMediationTestSuiteDismissed().Subscribe([&heard] { ++heard; });
    }
    TestSupport::FreshStatics statics;
    TestSupport::TempDir dir;
    Engine::Paths::SetPersistentDataPath(dir.Path());
    TestSupport::HeadlessEngine engine;
    // The clock set above would give 5.0, far below this bound.
    EXPECT_GT(Device::UtcMilliseconds(), 1.6e12);  // the wall clock again

    Ads::SimulatorSettings settings;
    settings.loadDelaySeconds = 0.1;
    settings.videoSeconds = 0.1;
    Ads::Simulator::Configure(settings);
    Ads::MobileAds::Initialize("app");
    // Load, show and end the video and open the test suite again, so that left-over listeners get
    // their chance to fire. Without that, a count of zero would prove nothing.
    Ads::RewardBasedVideoAd& video = Ads::RewardBasedVideoAd::Instance();
    video.LoadAd(Ads::AdRequest::Builder().Build(), "video");
    Ads::MediationTestSuite::Show("app");
    engine.Step(30);
    ASSERT_TRUE(video.IsLoaded());
    video.Show();
    engine.Step(30);
    EXPECT_FALSE(video.IsLoaded());
    EXPECT_EQ(heard, 0);
}

// Each world that asks for ads runs the network from its own frames: a second world's
// loads finish while the first world still lives, and without it.
TEST(PlatformFreshStart, EachWorldRunsTheAdNetworkFromItsFrames) {
    TestSupport::FreshStatics statics;
    Ads::SimulatorSettings settings;
    settings.loadDelaySeconds = 0.1;
    Ads::Simulator::Configure(settings);
    TestSupport::HeadlessEngine first;
    Ads::MobileAds::Initialize("app");  // in the first world
    TestSupport::HeadlessEngine second;
    Ads::InterstitialAd ad("unit");
    int loaded = 0;
    ad.OnAdLoaded.Subscribe([&loaded] { ++loaded; });
    ad.LoadAd(Ads::AdRequest::Builder().Build());
    // Only the second world is stepped after the load, though the network was initialized in the
    // first, so the callback must come from the second world's frames.
    second.Step(30);
    EXPECT_EQ(loaded, 1);
}

}  // namespace

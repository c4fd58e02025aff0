// The real start-up, run headless: consent, InitApp's steps, the save-data version check
// and the hand-over to the game controller.

#include <cstdlib>

#include <corvantis/core/DLog.h>
#include <corvantis/core/LogToFile.h>
#include <corvantis/io/DataBase.h>
#include <engine/display.h>
#include <engine/files.h>
#include <engine/paths.h>
#include <engine/statics.h>
#include <engine/window.h>
#include <platform/ads.h>
#include <platform/analytics.h>
#include <platform/consent.h>
#include <platform/native_bridge.h>
#include <platform/sinks.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include "game/boot/StartApp.h"
#include "game/data/PlayerInfo.h"
#include "game/services/SDKTool.h"
#include "game/services/TesselAdmobManager.h"

#include "fresh_statics.h"
#include "test_support.h"

namespace {

using Corvantis::Data::DataBase;

// Runs StartApp in a headless engine with fresh statics and a data folder of its own. The tests
// boot, step the engine past the consent delay, and then read the results from the log, the sink
// files, the save store and the list of controllers built.
class StartAppTest : public ::testing::Test {
protected:
    StartAppTest() {
        // Must come before Boot, so that the save and the log folder land in this test's own
        // directory.
        Engine::Paths::SetPersistentDataPath(dir.Path());
        InstallController();
    }
    // Empties the scene while the members still exist. They go afterwards in reverse order,
    // starting with built, which the installed factory writes to.
    ~StartAppTest() override { engine.Scene().Reset(); }
    // A controller that counts its builds, installed in the current world.
    void InstallController() {
        // The factory captures the fixture and records the size it is given. A shared int is
        // enough as a controller, since the tests ask just whether one exists.
        StartApp::SetGameControllerFactory([this](Engine::World&, StartApp::Size size) {
            built.push_back(size);
            return std::make_shared<int>(1);
        });
    }
    // Reads the sink file again on each call and searches all its lines. A check that something
    // was not reported therefore has to come before the step that reports it.
    bool SinkHas(const char* file, const std::string& part) const {
        for (const std::string& line : Platform::Sinks::ReadLines(file)) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Construction follows this order and destruction reverses it, so the engine starts on fresh
    // statics and is gone before they are.
    TestSupport::FreshStatics statics;
    TestSupport::TempDir dir;
    TestSupport::LogCapture log;
    TestSupport::HeadlessEngine engine;
    std::vector<StartApp::Size> built;
};

TEST_F(StartAppTest, ConsentGivenBringsTheApplicationUpAfterATenthOfASecond) {
    StartApp& app = StartApp::Boot();
    // The plain reference cannot tell whether the component was destroyed, so this handle is
    // checked before app is used again.
    Engine::Ref<StartApp> handle(app);
    // At 60 frames a second, 4 frames are about 0.07 seconds, short of the tenth; the 10 frames
    // reached below are about 0.17 seconds.
    engine.Step(4);  // the answer arrives, the wait runs
    EXPECT_FALSE(app.isInit);
    EXPECT_TRUE(built.empty());
    engine.Step(6);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(app.isInit);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].x, 720);
    EXPECT_EQ(built[0].y, 1280);
    EXPECT_NE(app.mScriptMain, nullptr);

    EXPECT_EQ(DLog::GetMinLogType(), DLogType::Error);
    EXPECT_EQ(Engine::Display::Current().width, 720);
    EXPECT_EQ(Engine::Display::Current().qualityLevel, 2);
    EXPECT_EQ(Engine::Display::Current().targetFrameRate, 60);
    EXPECT_TRUE(SinkHas(Platform::Sinks::kCrashReporterFile, "\"autoQuit\":false"));
    EXPECT_TRUE(SinkHas(Platform::Sinks::kGameAnalyticsFile, "\"eventId\":\"AppInit\""));
    EXPECT_NE(TesselAdmobManager::Instance(), nullptr);
    // The version check ran and saved before the controller existed.
    EXPECT_TRUE(Engine::Files::Exists(DataBase::FilePath()));
    // The file check above shows that a save was written; this reads the version from the store in
    // memory.
    auto table = DataBase::Data().Get(StartApp::gameTable);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->TryGetAttribute<std::int32_t>("DataVersion"), 1);
    EXPECT_EQ(Platform::Consent::RememberedAnswer(), std::optional<bool>(true));
    EXPECT_TRUE(Engine::Files::DirectoryExists(dir.Path() + "/LogFile"));
}

TEST_F(StartAppTest, ConsentRefusedQuitsWithNothingInitialisedOrSaved) {
    Platform::Consent::SetCommandLineAnswer(false);
    StartApp& app = StartApp::Boot();
    app.OnApplicationPause(true);  // while the dialog is open: not forwarded
    // A refusal waits as long as a consent: no quit after 4 frames, and a quit by the tenth.
    engine.Step(4);
    EXPECT_FALSE(engine.Runtime().QuitRequested());
    engine.Step(6);
    EXPECT_TRUE(engine.Runtime().QuitRequested());
    EXPECT_FALSE(app.isInit);
    EXPECT_TRUE(built.empty());
    EXPECT_FALSE(Engine::Files::Exists(DataBase::FilePath()));
    EXPECT_FALSE(Engine::Files::Exists(Platform::Sinks::PathOf(Platform::Sinks::kGameAnalyticsFile)));
    EXPECT_FALSE(Engine::Files::Exists(Platform::Sinks::PathOf(Platform::Sinks::kReportRowsFile)));
    EXPECT_EQ(TesselAdmobManager::Instance(), nullptr);
    // The answer itself is remembered even though no save data is written, and the next launch can
    // act on it.
    EXPECT_EQ(Platform::Consent::RememberedAnswer(), std::optional<bool>(false));
}

TEST_F(StartAppTest, RememberedAnswerIsUsedUnlessTheCommandLineSaysOtherwise) {
    // Stands in for an earlier launch that was refused; no command line answer is set, so this one
    // decides.
    Engine::Files::WriteAllText(Platform::Consent::RememberedAnswerPath(), "false\n");
    StartApp::Boot();
    engine.Step(10);
    EXPECT_TRUE(engine.Runtime().QuitRequested());
    EXPECT_TRUE(built.empty());

    // The first launch's objects must go before the statics they were built on are replaced.
    engine.Scene().Reset();
    TestSupport::FreshStatics relaunch;  // a second launch of the program
    // Fresh statics forget the data folder, and without it the second launch would not find the
    // remembered refusal.
    Engine::Paths::SetPersistentDataPath(dir.Path());
    TestSupport::HeadlessEngine again;
    InstallController();
    Platform::Consent::SetCommandLineAnswer(true);
    StartApp::Boot();
    again.Step(10);
    // The first launch built nothing, so the one entry belongs to the second, where the command
    // line's yes beat the stored no and replaced it.
    EXPECT_EQ(built.size(), 1u);
    EXPECT_EQ(Platform::Consent::RememberedAnswer(), std::optional<bool>(true));
}

// Only data of an older version is wiped. A profile with no version, or a version no game
// writes (0, negative: a flipped bit), is damage: it keeps the player and gets its version.
TEST_F(StartAppTest, TheVersionCheckWipesOnlyOlderSaveData) {
    // A row holds the stored version, the game's version, whether the player survives, and the
    // version afterwards. Stored 1 against 2 is older, so the data is wiped and marked 2. Stored 3
    // against 1 is newer and stays 3. Stored 0 is damage, so the player is kept and the version
    // becomes 1.
    struct Case {
        std::optional<std::int32_t> stored;
        int dataVersion;
        bool kept;
        std::int32_t after;
    } cases[] = {
        {std::nullopt, 1, true, 1}, {0, 1, true, 1}, {-2147483647, 1, true, 1},
        {1, 2, false, 2},           {3, 1, true, 3}, {2, 2, true, 2},
    };
    // Each step in a world of its own, as three launches: the save written, checked, read back.
    for (const Case& c : cases) {
        // Otherwise this row's store would begin with the tables saved by the row before.
        Engine::Files::Delete(DataBase::FilePath());
        {
            TestSupport::FreshWorld writing;
            DataBase& store = DataBase::Data();
            store.AddTable("playerInfo")->Attribut().SetValue("gold", std::int32_t{77});
            if (c.stored) {
                store.AddTable(StartApp::gameTable)->Attribut().SetValue("DataVersion", *c.stored);
            }
            ASSERT_TRUE(store.Save());
        }
        {
            TestSupport::FreshWorld checking;
            StartApp& app = Engine::CreateGameObject("check").AddComponent<StartApp>();
            app.DataVersion = c.dataVersion;
            // The result is true for wiped and kept data alike; what happened to the player shows
            // only in the tables read back below.
            EXPECT_TRUE(app.CheckVersion());
        }
        TestSupport::FreshWorld reading;
        DataBase& saved = DataBase::Data();
        EXPECT_EQ(saved.Get("playerInfo") != nullptr, c.kept) << c.dataVersion;
        ASSERT_NE(saved.Get(StartApp::gameTable), nullptr);
        EXPECT_EQ(saved.Get(StartApp::gameTable)->TryGetAttribute<std::int32_t>("DataVersion"), c.after);
    }
}

TEST_F(StartAppTest, PauseResumeAndQuitAreForwardedOnlyAfterStartUp) {
    StartApp& app = StartApp::Boot();
    // No frame has run yet, so isInit is still false and neither call may reach the analytics.
    app.OnApplicationPause(true);
    app.OnApplicationQuit();
    engine.Step(10);
    ASSERT_TRUE(app.isInit);
    // Checked before the real pause and quit, whose lines would stay in the same file.
    EXPECT_FALSE(SinkHas(Platform::Sinks::kGameAnalyticsFile, "OnPause"));
    EXPECT_FALSE(SinkHas(Platform::Sinks::kGameAnalyticsFile, "ProfileSignOff"));
    app.OnApplicationPause(true);
    app.OnApplicationPause(false);
    app.OnApplicationQuit();
    EXPECT_TRUE(SinkHas(Platform::Sinks::kGameAnalyticsFile, "OnPause"));
    EXPECT_TRUE(SinkHas(Platform::Sinks::kGameAnalyticsFile, "OnResume"));
    EXPECT_TRUE(SinkHas(Platform::Sinks::kGameAnalyticsFile, "OnKillProcess"));
    // A second consent answer after start-up changes nothing.
    app.onGDPRAgree(true);
    // Long enough for another consent delay to pass, so a second start would show up as a second
    // build.
    engine.Step(10);
    EXPECT_EQ(built.size(), 1u);
}

// The window's own events, as SDL reports them, on the offscreen video driver.
TEST_F(StartAppTest, MinimisingOrUnfocusingTheWindowPausesTheGameThroughTheStartUpComponent) {
    TestSupport::UseOffscreenWindows();
    Engine::RuntimeOptions options;
    options.headless = false;
    try {
        engine.Runtime().SetFrontEnd(Engine::CreateWindowFrontEnd(options));
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no window on this machine: " << e.what();
    }
    Uint32 windowId = 0;
    // The front end does not hand out its window, so the ids are tried from 1 up to the first one
    // SDL knows. Zero is never a valid id and means none was found.
    for (Uint32 id = 1; id < 10000 && !windowId; ++id) {
        windowId = SDL_GetWindowFromID(id) ? id : 0;
    }
    ASSERT_NE(windowId, 0u);
    // Only queues the event. The engine handles it during its next frame, which is why a Step
    // follows each push.
    auto push = [windowId](Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = windowId;
        event.window.event = what;
        SDL_PushEvent(&event);
    };

    StartApp& app = StartApp::Boot();
    std::vector<bool> gamePaused;
    app.SetGamePauseHandler([&](bool paused) { gamePaused.push_back(paused); });
    engine.Step(10);
    ASSERT_TRUE(app.isInit);

    push(SDL_WINDOWEVENT_MINIMIZED);
    engine.Step();
    EXPECT_TRUE(engine.Runtime().IsApplicationPaused());
    push(SDL_WINDOWEVENT_RESTORED);
    engine.Step();
    push(SDL_WINDOWEVENT_FOCUS_LOST);
    engine.Step();
    push(SDL_WINDOWEVENT_FOCUS_GAINED);
    engine.Step();
    EXPECT_FALSE(engine.Runtime().IsApplicationPaused());
    // Minimising and losing focus each pause once, and restoring and regaining focus each resume
    // once: four events, four calls, with no repeats.
    EXPECT_EQ(gamePaused, (std::vector<bool>{true, false, true, false}));
    EXPECT_TRUE(SinkHas(Platform::Sinks::kGameAnalyticsFile, "OnPause"));
    EXPECT_TRUE(SinkHas(Platform::Sinks::kGameAnalyticsFile, "OnResume"));
    engine.Runtime().NotifyApplicationQuit();
    EXPECT_TRUE(SinkHas(Platform::Sinks::kGameAnalyticsFile, "OnKillProcess"));
    engine.Runtime().SetFrontEnd(Engine::CreateOffscreenFrontEnd("", -1));
}

TEST_F(StartAppTest, AFailingServiceStillLeadsToTheVersionCheckAndTheGame) {
    // The replaced bridge call throws during start-up. The error must end up in the log and must
    // not stop the steps after it.
    Platform::NativeBridge::Register(Platform::ClassPaths::kConsentBridge, "setAdmobConsentStatus",
                                     [](const Platform::BoxedArgs&) -> Platform::Boxed {
                                         throw Platform::NativeCallError("consent bridge missing");
                                     });
    // The log folder cannot be made: a file is in its place.
    Engine::Files::WriteAllText(dir.Path() + "/LogFile", "not a folder");
    StartApp::Boot();
    engine.Step(10);
    // Registered again without the throw before the checks, so the failing version does not stay
    // in place for later tests.
    Platform::NativeBridge::Register(Platform::ClassPaths::kConsentBridge, "setAdmobConsentStatus",
                                     [](const Platform::BoxedArgs&) -> Platform::Boxed { return {}; });
    EXPECT_EQ(built.size(), 1u);
    EXPECT_NE(DataBase::Data().Get(StartApp::gameTable), nullptr);
    bool reported = false;
    for (const auto& entry : log.Entries()) {
        reported |= entry.text.find("consent bridge missing") != std::string::npos;
    }
    EXPECT_TRUE(reported);
}

TEST_F(StartAppTest, WithoutAControllerTheStartUpReportsIt) {
    // Removes the factory that the fixture's constructor installed. Start-up still completes, with
    // mScriptMain left null and an error in the log.
    StartApp::SetGameControllerFactory(nullptr);
    StartApp& app = StartApp::Boot();
    engine.Step(10);
    EXPECT_TRUE(app.isInit);
    EXPECT_EQ(app.mScriptMain, nullptr);
    bool reported = false;
    for (const auto& entry : log.Entries()) {
        reported |=
            entry.category == Engine::LogCategory::Error && entry.text.find("no game controller") != std::string::npos;
    }
    EXPECT_TRUE(reported);
}

// Quitting, and pausing, after which an application may be ended with no quit at all (a
// phone ends apps in the background; a page's tab is closed).
class StartAppLeavingTest : public StartAppTest, public ::testing::WithParamInterface<bool> {};

// Runs once for each way of leaving, true for quit and false for pause. Either one alone has to
// write the profile.
TEST_P(StartAppLeavingTest, SavesWhatChangedSinceTheLastSave) {
    StartApp& app = StartApp::Boot();
    engine.Step(10);
    ASSERT_TRUE(app.isInit);
    ASSERT_EQ(built.size(), 1u);
    // Loaded before the changes below, since a later load could replace them with the stored
    // values.
    PlayerInfo::Load();
    // A choice made and a coin taken, with no save after them.
    PlayerInfo::nowPlane = 11;
    PlayerInfo::gold = 35;
    if (GetParam()) {
        app.OnApplicationQuit();
    } else {
        app.OnApplicationPause(true);
    }
    // What the next launch reads.
    TestSupport::FreshStatics relaunch;
    Engine::Paths::SetPersistentDataPath(dir.Path());
    // A new world reads the save from disk. With the statics reset as well, 11 and 35 can come
    // only from what leaving wrote.
    TestSupport::FreshWorld next;
    PlayerInfo::Load();
    EXPECT_EQ(PlayerInfo::nowPlane, 11);
    EXPECT_EQ(PlayerInfo::gold, 35);
}

INSTANTIATE_TEST_SUITE_P(QuitOrPause, StartAppLeavingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& leaving) {
                             // Turns the parameter into the test's name, so a failure says which
                             // way of leaving lost the data.
                             return leaving.param ? "Quit" : "Pause";
                         });

}  // namespace

// The game in a real window on SDL's offscreen video driver (no display needed), driven
// by synthesised SDL events: the pause by Escape and by focus loss, the pause under a
// full-screen ad, and the plane steered by keys and by a hot-plugged game controller.
// The window follows the clock, so these tests wait for states, not for frame counts.

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include <corvantis/core/DLog.h>
#include <corvantis/core/GameCore.h>
#include <corvantis/core/LogToFile.h>
#include <corvantis/io/DataBase.h>
#include <engine/display.h>
#include <engine/input.h>
#include <engine/paths.h>
#include <engine/resources.h>
#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/statics.h>
#include <engine/time.h>
#include <engine/tween.h>
#include <engine/ui.h>
#include <platform/ads.h>
#include <platform/consent.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include "game/boot/AppSetting.h"
#include "game/boot/StartApp.h"
#include "game/data/ConfigManager.h"
#include "game/data/PlayerInfo.h"
#include "game/flow/GamePause.h"
#include "game/flow/SceneMain.h"
#include "game/screens/ScreenComponents.h"
#include "game/services/SDKTool.h"
#include "game/services/TesselAdmobManager.h"
#include "game/ui/SpriteArray.h"
#include "game/ui/UIManager.h"

#include "fresh_statics.h"
#include "test_support.h"

namespace {

class WindowPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestSupport::UseOffscreenWindows();
        Engine::Paths::SetPersistentDataPath(save.Path());
        Engine::RuntimeOptions options;
        options.headless = false;
        options.windowStateFile = save.File("window.txt");
        try {
            runtime = std::make_unique<Engine::Runtime>(options);
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no window on this machine: " << e.what();
        }
        Engine::ComponentRegistry& registry = runtime->GetWorld().GetRegistry();
        Engine::RegisterPresentationComponents(registry);
        RegisterUIComponents(registry);
        RegisterScreenComponents(registry);
        Platform::Ads::SimulatorSettings ads;
        ads.loadDelaySeconds = 0.1;
        ads.interstitialSeconds = 30;  // closed by the test, as the user would
        Platform::Ads::Simulator::Configure(ads);
        Platform::Consent::SetCommandLineAnswer(true);
        InstallGameController();
        app = Engine::Ref<StartApp>(StartApp::Boot());
        app->SetGamePauseHandler([](bool paused) { GamePause::OnApplicationPause(paused); });
        ASSERT_TRUE(StepUntil([] { return SceneMain::Main() != nullptr && UIManager::IsShow("UIMain"); }));
    }
    void TearDown() override {
        SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
        if (StartApp* live = app.Get()) {
            live->mScriptMain.reset();
        }
        if (runtime) {
            runtime->GetWorld().GetScene().Reset();
        }
        runtime.reset();
    }

    // Runs frames until `done` holds (true) or 10 s of real time have passed (false).
    bool StepUntil(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            runtime->Step();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Runs frames for `seconds` of real time.
    void Steps(int frames) {
        for (int i = 0; i < frames; ++i) {
            runtime->Step();
        }
    }
    void StepFor(double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            runtime->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    }

    static void Key(SDL_Keycode key, bool down, Uint16 mod = KMOD_NONE) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
    static void Tap(SDL_Keycode key) {
        Key(key, true);
        Key(key, false);
    }
    static void Window(SDL_WindowEventID what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = static_cast<Uint8>(what);
        SDL_PushEvent(&event);
    }

    // Home → a level in play, the plane out of harm's way.
    void Play() {
        Engine::Transform* start =
            UIManager::Instance()->Cached("UIMain")->GetGameObject().GetTransform().Find("btnstart");
        ASSERT_NE(start, nullptr);
        start->GetGameObject().GetComponent<Engine::Button>()->PressDown();
        ASSERT_TRUE(GamePause::InPlay());
        Plane().PlayerInvincible(1000);
    }
    static PlayerControl& Plane() { return *SceneMain::player()->playerctl; }
    static float PlaneX() { return Plane().MeshTransform().GetPosition().x; }
    static float Progress() {
        LevelRoot* level = SceneMain::curLevel();
        LevelGroup* group = level ? level->lifeLevel.Get() : nullptr;
        return group ? group->levelProgress() : -1;
    }
    // The level goes on: its progress grows over a few frames.
    bool LevelRuns() {
        float before = Progress();
        return StepUntil([before] { return Progress() > before; });
    }
    // The level stands still for a while.
    bool LevelStandsStill() {
        float before = Progress();
        double gameTime = Engine::Time::GameTime();
        StepFor(0.3);
        return Progress() == before && Engine::Time::GameTime() == gameTime;
    }

    TestSupport::FreshStatics statics;
    TestSupport::TempDir save;
    TestSupport::LogCapture log;
    std::unique_ptr<Engine::Runtime> runtime;
    Engine::Ref<StartApp> app;
};

TEST_F(WindowPlayTest, EscapeOrPPausesAndResumes) {
    Play();
    ASSERT_TRUE(LevelRuns());
    for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_p}) {
        Tap(key);
        ASSERT_TRUE(StepUntil([] { return UIManager::IsShow("UIPause"); })) << SDL_GetKeyName(key);
        EXPECT_TRUE(GamePause::IsHeld(PauseReason::Panel));
        EXPECT_EQ(Engine::Time::TimeScale(), 0.0f);
        EXPECT_TRUE(LevelStandsStill());
        Tap(key);  // the same key resumes
        ASSERT_TRUE(StepUntil([] { return !UIManager::IsShow("UIPause"); }));
        EXPECT_FALSE(GamePause::IsPaused());
        EXPECT_TRUE(LevelRuns());
    }
}

TEST_F(WindowPlayTest, LosingTheFocusOrMinimisingPausesUntilThePlayerResumes) {
    Play();
    for (SDL_WindowEventID lost : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED}) {
        Key(SDLK_RIGHT, true);  // held as the focus goes: it must not stay held
        Window(lost);
        ASSERT_TRUE(StepUntil([] { return UIManager::IsShow("UIPause"); }));
        EXPECT_FALSE(Engine::Input::GetAction(Engine::Action::Right));
        EXPECT_TRUE(LevelStandsStill());
        Window(lost == SDL_WINDOWEVENT_FOCUS_LOST ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_RESTORED);
        StepFor(0.1);
        EXPECT_TRUE(UIManager::IsShow("UIPause"));  // back, but the player decides when to go on
        EXPECT_TRUE(LevelStandsStill());
        Engine::Transform* resume =
            UIManager::Instance()->Cached("UIPause")->GetGameObject().GetTransform().Find("panel/btnresume");
        ASSERT_NE(resume, nullptr);
        resume->GetGameObject().GetComponent<Engine::Button>()->Click();
        EXPECT_FALSE(GamePause::IsPaused());
        EXPECT_TRUE(LevelRuns());
    }
    // On the home screen there is nothing to pause.
    SceneMain::ReloadLevel();
    Window(SDL_WINDOWEVENT_FOCUS_LOST);
    StepFor(0.1);
    EXPECT_FALSE(UIManager::IsShow("UIPause"));
    EXPECT_FALSE(GamePause::IsPaused());
}

TEST_F(WindowPlayTest, AFullScreenAdStopsGameTimeAndItResumesWhereItWas) {
    AppSetting::ADMaxTime = 0;
    PlayerInfo::winCount = AppSetting::minStackLevel;
    Play();
    ASSERT_TRUE(StepUntil([] { return SDKTool::IsInterstitialReady(); }));
    ASSERT_TRUE(LevelRuns());
    ASSERT_TRUE(SceneMain::ShowAD());
    ASSERT_TRUE(StepUntil([] { return GamePause::IsHeld(PauseReason::FullScreenAd); }));
    const float covered = Progress();
    EXPECT_TRUE(LevelStandsStill());
    EXPECT_TRUE(LevelStandsStill());
    Platform::Ads::Simulator::CloseShowing();
    ASSERT_TRUE(StepUntil([] { return !GamePause::IsPaused(); }));
    EXPECT_NEAR(Progress(), covered, 0.01f);  // on from where it stood
    EXPECT_TRUE(LevelRuns());
    EXPECT_FALSE(SceneMain::Main()->isDead);
}

TEST_F(WindowPlayTest, ArrowKeysAndADSteerThePlane) {
    Play();
    struct Case {
        SDL_Keycode key;
        float direction;
    } cases[] = {{SDLK_RIGHT, 1}, {SDLK_LEFT, -1}, {SDLK_d, 1}, {SDLK_a, -1}};
    // Logic frames last 1/60 s however fast the loop runs, so frames are counted, not time.
    for (const Case& c : cases) {
        Plane().MeshTransform().SetPosition({0, Plane().MeshTransform().GetPosition().y, 0});
        Key(c.key, true);
        runtime->Step();
        float start = PlaneX();
        Steps(9);  // 0.15 s
        float moved = PlaneX() - start;
        EXPECT_GT(moved * c.direction, 20) << SDL_GetKeyName(c.key);
        // The speed is the steering speed: nine frames carry it no further than 0.15 s would.
        EXPECT_LE(moved * c.direction, PlayerControl::kSteerSpeed * 0.15f + 0.5f) << SDL_GetKeyName(c.key);
        Key(c.key, false);
        Steps(3);
        float released = PlaneX();
        Steps(6);
        EXPECT_EQ(PlaneX(), released) << SDL_GetKeyName(c.key) << ": the plane stops with the key";
    }
}

TEST_F(WindowPlayTest, AHotPluggedControllerSteersWithStickAndDpadAndPauses) {
    // The offscreen window never has the keyboard focus, and SDL drops controller input
    // of an unfocused application unless told otherwise.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
    if (device < 0) {
        GTEST_SKIP() << "no virtual controllers: " << SDL_GetError();
    }
    SDL_Joystick* stick = SDL_JoystickOpen(device);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    ASSERT_TRUE(StepUntil([this] {
        for (const std::string& text : log.Texts()) {
            if (text.find("Game controller connected") != std::string::npos) {
                return true;
            }
        }
        return false;
    }));
    Play();
    auto steer = [&](int axis, Sint16 value) {
        SDL_JoystickSetVirtualAxis(stick, axis, value);
        SDL_JoystickUpdate();
    };
    for (Sint16 value : {Sint16{32767}, Sint16{-32768}}) {
        Plane().MeshTransform().SetPosition({0, Plane().MeshTransform().GetPosition().y, 0});
        steer(SDL_CONTROLLER_AXIS_LEFTX, value);
        StepFor(0.15);
        EXPECT_GT(PlaneX() * (value > 0 ? 1 : -1), 20);
        steer(SDL_CONTROLLER_AXIS_LEFTX, 0);
        StepFor(0.05);
        float rest = PlaneX();
        StepFor(0.1);
        EXPECT_EQ(PlaneX(), rest);
    }
    // A small push inside the dead zone leaves the plane where it is.
    steer(SDL_CONTROLLER_AXIS_LEFTX, 4000);
    StepFor(0.05);
    float rest = PlaneX();
    StepFor(0.1);
    EXPECT_EQ(PlaneX(), rest);
    steer(SDL_CONTROLLER_AXIS_LEFTX, 0);
    // The d-pad steers too.
    Plane().MeshTransform().SetPosition({0, Plane().MeshTransform().GetPosition().y, 0});
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_PRESSED);
    SDL_JoystickUpdate();
    StepFor(0.15);
    EXPECT_GT(PlaneX(), 20);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_RELEASED);
    SDL_JoystickUpdate();
    // Start pauses.
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
    SDL_JoystickUpdate();
    ASSERT_TRUE(StepUntil([] { return UIManager::IsShow("UIPause"); }));
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, SDL_RELEASED);
    SDL_JoystickUpdate();
    GamePause::ClosePanel();
    // Unplugged while the stick is pushed: the plane stops.
    steer(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    StepFor(0.05);
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(device);
    StepFor(0.05);
    rest = PlaneX();
    StepFor(0.1);
    EXPECT_EQ(PlaneX(), rest);
    EXPECT_EQ(Engine::Input::MoveDirection().x, 0.0f);
}

TEST_F(WindowPlayTest, KeysMoveAVisibleFocusOverTheButtonsAndPressThem) {
    auto focused = [] {
        Engine::GameObject* f = Engine::UIFocus::Focused();
        return f ? f->GetName() : std::string("<none>");
    };
    auto tapAndStep = [this](SDL_Keycode key) {
        Tap(key);
        StepFor(0.05);
    };
    // Home: the first key shows the focus on the main button; Enter presses it.
    tapAndStep(SDLK_DOWN);
    EXPECT_EQ(focused(), "btnstart");
    Engine::Transform* frame = Engine::UIFocus::Focused()->GetTransform().Find("FocusFrame");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->GetGameObject().ActiveInHierarchy());
    tapAndStep(SDLK_DOWN);
    EXPECT_EQ(focused(), "btnskin");
    tapAndStep(SDLK_RETURN);
    ASSERT_TRUE(UIManager::IsShow("UISkin"));
    tapAndStep(SDLK_ESCAPE);  // back
    ASSERT_TRUE(UIManager::IsShow("UIMain"));
    EXPECT_FALSE(UIManager::IsShow("UISkin"));
    tapAndStep(SDLK_UP);
    EXPECT_EQ(focused(), "btnstart");
    tapAndStep(SDLK_SPACE);
    ASSERT_TRUE(UIManager::IsShow("UIIngame"));
    EXPECT_TRUE(GamePause::InPlay());

    // In play the pause button stays out of the focus (the arrows steer the plane).
    tapAndStep(SDLK_UP);
    EXPECT_EQ(focused(), "<none>");

    // The pause panel: resume, restart, home and the two switches, all by keys. It opens
    // with the focus on resume, so Enter alone resumes.
    tapAndStep(SDLK_ESCAPE);
    ASSERT_TRUE(UIManager::IsShow("UIPause"));
    EXPECT_EQ(focused(), "btnresume");
    for (const char* next : {"btnrestart", "btnhome"}) {
        tapAndStep(SDLK_DOWN);
        EXPECT_EQ(focused(), next);
    }
    tapAndStep(SDLK_DOWN);
    EXPECT_TRUE(focused() == "btnsound" || focused() == "btnshake") << focused();
    const bool soundWas = PlayerInfo::audioOn;
    if (focused() == "btnshake") {
        tapAndStep(SDLK_LEFT);
    }
    EXPECT_EQ(focused(), "btnsound");
    tapAndStep(SDLK_RETURN);
    EXPECT_NE(PlayerInfo::audioOn, soundWas);
    tapAndStep(SDLK_UP);
    tapAndStep(SDLK_UP);
    EXPECT_EQ(focused(), "btnrestart");
    // Restart asks first, its yes focused; Escape answers no and the panel stays.
    tapAndStep(SDLK_RETURN);
    Engine::Transform* ask = UIManager::Instance()->Cached("UIPause")->GetTransform().Find("popaffirm");
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->GetGameObject().ActiveSelf());
    EXPECT_EQ(focused(), "btnpopyes");
    tapAndStep(SDLK_ESCAPE);
    EXPECT_FALSE(ask->GetGameObject().ActiveSelf());
    ASSERT_TRUE(UIManager::IsShow("UIPause"));
    EXPECT_TRUE(GamePause::IsPaused());
    EXPECT_EQ(focused(), "btnresume");
    tapAndStep(SDLK_RETURN);
    EXPECT_FALSE(UIManager::IsShow("UIPause"));
    EXPECT_FALSE(GamePause::IsPaused());
    EXPECT_TRUE(LevelRuns());

    // A touch takes over from the keys: the focus goes.
    tapAndStep(SDLK_ESCAPE);
    tapAndStep(SDLK_DOWN);
    ASSERT_NE(Engine::UIFocus::Focused(), nullptr);
    Engine::Input::PressFinger(0, {10, 10});
    StepFor(0.05);
    Engine::Input::ReleaseFinger(0);
    StepFor(0.05);
    EXPECT_EQ(Engine::UIFocus::Focused(), nullptr);
}

}  // namespace

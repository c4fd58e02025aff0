// The immediate-mode GUI: presses through the first touch, scroll clamping, what a
// screenshot shows of it, and the developer overlay (hidden, shown, toggled by F3).

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <engine/component.h>
#include <engine/dev_overlay.h>
#include <engine/display.h>
#include <engine/game_object.h>
#include <engine/gui.h>
#include <engine/input.h>
#include <engine/platform_log.h>
#include <engine/render.h>
#include <engine/scene.h>
#include <engine/statics.h>
#include <engine/window.h>
#include <engine/world.h>

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "fresh_statics.h"
#include "pixels.h"
#include "test_support.h"

using namespace Engine;

namespace {

// A component whose OnGui runs whatever the test gives it.
class GuiProbe : public Component {
public:
    GuiProbe() { SetFrameHooks(kGuiHook); }
    void OnGui() override {
        // Calling an empty std::function throws, and `draw` stays empty until a test sets it.
        if (draw) {
            draw();
        }
    }
    std::function<void()> draw;
};

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override { probe = &CreateGameObject("Probe").AddComponent<GuiProbe>(); }
    // A screenshot of frame `frames - 1` of a run of `frames` frames.
    SDL_Surface* Shot(int frames) {
        std::string path = temp.File("gui.png");
        engine.Runtime().SetFrontEnd(CreateOffscreenFrontEnd(path, engine.Runtime().FramesRun() + frames - 1));
        engine.Step(frames);
        SDL_Surface* shot = IMG_Load(path.c_str());
        EXPECT_NE(shot, nullptr) << IMG_GetError();
        return shot;
    }

    TestSupport::FreshStatics statics;
    // Declared before the engine, so it is destroyed after it: the directory outlasts a front end
    // that holds a path into it.
    TestSupport::TempDir temp;
    TestSupport::HeadlessEngine engine;
    GuiProbe* probe = nullptr;
};

// The same colour pressed or not, so a pixel check does not depend on the state of the button.
Gui::Style Solid(Color background) {
    Gui::Style style = Gui::ButtonStyle();
    style.background = background;
    style.pressedBackground = background;
    return style;
}

}  // namespace

TEST_F(GuiTest, APressCountsWhenTheTouchBeganAndEndedOnTheButton) {
    // The button fills the top 100 points of the screen (design y 1180..1280).
    struct Case {
        const char* label;
        Vec2 down, up;
        bool pressed;
    };
    // Design y grows upwards, so 1250 lies on the button and 600 well below it. The slide ends at
    // (600, 1200), still within 1180..1280.
    const Case cases[] = {
        {"tap on it", {100, 1250}, {100, 1250}, true},
        {"slide within it", {100, 1250}, {600, 1200}, true},
        {"began elsewhere", {100, 600}, {100, 1250}, false},
        {"ended elsewhere", {100, 1250}, {100, 600}, false},
    };
    int presses = 0;
    probe->draw = [&] {
        Gui::BeginVertical(0, 0, 720);
        presses += Gui::Button("Press", Gui::ButtonStyle(), 100) ? 1 : 0;
        Gui::EndVertical();
    };
    engine.Step(2);
    for (const Case& c : cases) {
        // Counted over the whole gesture, release included, so a button that reported one press in
        // two frames would give 2 and fail.
        presses = 0;
        Input::PressFinger(0, c.down);
        engine.Step();
        // The same finger is still down, so this moves the touch and does not begin a new one.
        Input::PressFinger(0, c.up);
        engine.Step();
        Input::ReleaseFinger(0);
        engine.Step(2);
        EXPECT_EQ(presses, c.pressed ? 1 : 0) << c.label;
        EXPECT_EQ(Gui::ElementCount(), 1) << c.label;
    }
}

TEST_F(GuiTest, AScrollViewKeepsItsPositionWithinTheContent) {
    Vec2 asked{0, 0};
    // Starts at a value that no check accepts, so a scroll view that was not reached cannot pass
    // for one clamped to 0.
    Vec2 answered{-1, -1};
    probe->draw = [&] {
        Gui::BeginVertical(0, 0, 720);
        // The answer is not fed back into `asked`, so each step below clamps a fresh request and
        // not the result of the last one.
        answered = Gui::BeginScrollView(asked, 720);
        for (int i = 0; i < 40; ++i) {
            Gui::TextArea("line " + std::to_string(i), Gui::TextAreaStyle());
        }
        Gui::EndScrollView();
        Gui::EndVertical();
    };
    engine.Step(3);
    EXPECT_EQ(Gui::ElementCount(), 40);
    asked = {0, -50};
    engine.Step();
    EXPECT_FLOAT_EQ(answered.y, 0);
    asked = {0, 1e6f};
    engine.Step();
    // Forty areas of a 16-point font with 10 points of padding overflow the screen; the
    // position stops where the last line reaches the bottom.
    EXPECT_GT(answered.y, 0);
    EXPECT_LT(answered.y, 1e6f);
    float most = answered.y;
    // Half the limit is in range and must come back unchanged; this tells clamping from snapping
    // to an end.
    asked = {0, most / 2};
    engine.Step();
    EXPECT_FLOAT_EQ(answered.y, most / 2);
}

TEST_F(GuiTest, TheScreenshotShowsTheGuiOverTheScene) {
    probe->draw = [&] {
        Gui::BeginVertical(0, 0, 720);
        // The button takes the top 200 rows, so the text area starts at row 200 and the probes at
        // row 205 fall 5 points inside it.
        Gui::Button("Red", Solid({1, 0, 0, 1}), 200);
        Gui::TextArea(
            "Blue text area",
            [] {
                Gui::Style style = Gui::TextAreaStyle();
                style.background = {0, 0, 1, 1};
                return style;
            }(),
            360);
        Gui::EndVertical();
    };
    SDL_Surface* shot = Shot(3);
    ASSERT_NE(shot, nullptr);
    SDL_Color button = PixelAt(shot, 700, 20);  // the button's corner, clear of its label
    EXPECT_GT(button.r, 240);
    // The channels are bytes but add as int, so 200 + 100 is 300 and does not wrap to a small
    // number that would pass.
    EXPECT_LT(button.g + button.b, 20);
    SDL_Color area = PixelAt(shot, 350, 205);  // just under the button, inside 360 points
    EXPECT_GT(area.b, 240);
    EXPECT_LT(area.r + area.g, 20);
    SDL_Color beside = PixelAt(shot, 500, 205);  // right of the narrower area: the scene
    EXPECT_LT(beside.b, 240);
    SDL_FreeSurface(shot);
}

TEST_F(GuiTest, TheOverlayDrawsOnlyWhenShown) {
    auto overlayCorner = [&](bool visible) {
        DevOverlay::SetVisible(visible);
        SDL_Surface* shot = Shot(3);
        // A missing shot has already failed inside Shot; the zeroed colour just lets the lambda
        // return.
        SDL_Color c = shot ? PixelAt(shot, 20, 160) : SDL_Color{};
        if (shot) {
            SDL_FreeSurface(shot);
        }
        return c;
    };
    SDL_Color hidden = overlayCorner(false);
    SDL_Color shown = overlayCorner(true);
    // The third shot shows that the pixel follows the overlay and not the frames that passed
    // between the shots.
    SDL_Color hiddenAgain = overlayCorner(false);
    // SDL_Color is four bytes without padding, so memcmp compares exactly r, g, b and a.
    EXPECT_EQ(std::memcmp(&hidden, &hiddenAgain, sizeof hidden), 0);
    EXPECT_NE(std::memcmp(&hidden, &shown, sizeof hidden), 0);
    EXPECT_GE(DevOverlay::LastFrameTimings().frame, DevOverlay::LastFrameTimings().drawing);
}

// The overlay's text keeps about 15 output pixels however small the window shows the design
// screen, which makes it many design points wide there: it must still keep inside the
// screen, with its margin, at every size (a small portrait window, the default one, the
// full design size), with a long log line in it too. The screen is white behind it; the
// overlay's panel is dark.
TEST_F(GuiTest, TheOverlayKeepsInsideTheScreenAtAnyWindowSize) {
    probe->draw = [] {
        Gui::BeginVertical(0, 0, 0);
        Gui::Button("##back", Solid({1, 1, 1, 1}), 1280);
        Gui::EndVertical();
    };
    PlatformLog::Write(LogCategory::Warning,
                       "a warning long enough to run past the right edge of a small window, "
                       "were it not wrapped at the screen's edge");
    struct Case {
        float pixelsPerPoint;  // output pixels per design point of the window
        const char* window;
    };
    for (Case c : {Case{270.0f / 720, "270 x 480"}, Case{405.0f / 720, "405 x 720"}, Case{1, "720 x 1280"}}) {
        SCOPED_TRACE(c.window);
        DevOverlay::SetVisible(true);
        Display::SetPixelsPerPoint(c.pixelsPerPoint);
        SDL_Surface* shot = Shot(4);
        ASSERT_NE(shot, nullptr);
        SDL_Color panel = PixelAt(shot, 12, 154);  // inside the panel's top left corner
        EXPECT_LT(panel.r + panel.g + panel.b, 3 * 128) << "no overlay drawn";
        for (int y = 154; y < 1270; y += 4) {
            SDL_Color margin = PixelAt(shot, 716, y);  // right of the panel's 8-point margin
            ASSERT_GT(margin.r + margin.g + margin.b, 3 * 240) << "the overlay reaches the screen's edge at y " << y;
        }
        SDL_FreeSurface(shot);
    }
    DevOverlay::SetVisible(false);
    Display::SetPixelsPerPoint(1);
}

// ImGui builds one frame at a time; each world lays out its own. Two worlds laying out in
// the same frame count only their own elements, and a world that goes leaves nothing of
// its half-built frame to the next one.
TEST(GuiWorlds, EachWorldLaysOutItsOwnFrame) {
    auto buttons = [](int count) {
        for (int i = 0; i < count; ++i) {
            Gui::Button("button " + std::to_string(i), Gui::ButtonStyle());
        }
    };
    {
        World gone;
        World::Scope scope(gone);
        buttons(3);  // the frame is never finished
        ASSERT_EQ(Gui::ElementCount(), 3);
    }
    World first;
    World second;
    {
        World::Scope scope(first);
        EXPECT_EQ(Gui::ElementCount(), 0);
        buttons(1);
        EXPECT_EQ(Gui::ElementCount(), 1);
    }
    {
        World::Scope scope(second);
        buttons(2);
        EXPECT_EQ(Gui::ElementCount(), 2);
    }
    World::Scope scope(first);
    EXPECT_EQ(Gui::ElementCount(), 1);
}

TEST(DevOverlayWindow, F3TogglesTheOverlay) {
    TestSupport::UseOffscreenWindows();
    TestSupport::FreshStatics statics;  // the screen settings at their defaults
    DevOverlay::SetVisible(false);
    RuntimeOptions options;
    options.headless = false;
    options.windowWidth = 405;
    options.windowHeight = 720;
    std::unique_ptr<FrontEnd> window;
    try {
        window = CreateWindowFrontEnd(options);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no window on this machine: " << e.what();
    }
    auto pressF3 = [&] {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = SDLK_F3;
        event.key.keysym.scancode = SDL_SCANCODE_F3;
        SDL_PushEvent(&event);
        ASSERT_TRUE(window->PumpEvents());
    };
    pressF3();
    EXPECT_TRUE(DevOverlay::IsVisible());
    // 405 x 720 shows the design screen at 0.5625 pixels a point.
    EXPECT_NEAR(Display::PixelsPerPoint(), 0.5625f, 1e-4f);
    pressF3();
    EXPECT_FALSE(DevOverlay::IsVisible());
    window.reset();
}

// The window front end on SDL's offscreen video driver (no display needed): mouse and
// touch events become the first touch at letterboxed design points.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include <engine/display.h>
#include <engine/input.h>
#include <engine/window.h>

#include "test_support.h"

using namespace Engine;

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        Display::ResetToDefaults();
        Input::Reset();
        RuntimeOptions options;
        options.headless = false;
        options.windowWidth = 810;  // wider than the design shape: bars left and right
        options.windowHeight = 720;
        try {
            window = CreateWindowFrontEnd(options);
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no window on this machine: " << e.what();
        }
    }
    void TearDown() override {
        window.reset();
        Input::Reset();
    }

    static void Push(Uint32 type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_MOUSEMOTION) {
            event.motion.x = x;
            event.motion.y = y;
            event.motion.state = SDL_BUTTON_LMASK;
        } else {
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = x;
            event.button.y = y;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        }
        SDL_PushEvent(&event);
    }
    // One frame as the runtime runs it: this frame's touches, then the queued events.
    void Frame() {
        Input::BeginFrame();
        ASSERT_TRUE(window->PumpEvents());
        window->Render();
    }

    std::unique_ptr<FrontEnd> window;
};

}  // namespace

TEST_F(WindowTest, AMouseDragIsTheFirstTouchInDesignPoints) {
    Push(SDL_MOUSEBUTTONDOWN, 405, 360);  // the window's centre is the design screen's centre
    Frame();
    Frame();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_NEAR(Input::GetTouch(0).position.x, 360, 0.5f);
    EXPECT_NEAR(Input::GetTouch(0).position.y, 640, 0.5f);
    Push(SDL_MOUSEMOTION, 405 + 45, 360 - 90);  // 80 and 160 design points
    Frame();
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_NEAR(Input::GetTouch(0).position.x, 440, 0.5f);
    EXPECT_NEAR(Input::GetTouch(0).position.y, 800, 0.5f);
    Push(SDL_MOUSEBUTTONUP, 450, 270);
    Frame();
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Frame();
    EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(WindowTest, AClickInsideOneFrameIsStillSeen) {
    Push(SDL_MOUSEBUTTONDOWN, 300, 100);
    Push(SDL_MOUSEBUTTONUP, 300, 100);
    std::vector<TouchPhase> phases;
    for (int i = 0; i < 4; ++i) {
        Frame();
        for (const Touch& t : Input::Touches()) {
            phases.push_back(t.phase);
        }
    }
    ASSERT_GE(phases.size(), 2u);
    EXPECT_EQ(phases.front(), TouchPhase::Began);
    EXPECT_EQ(phases.back(), TouchPhase::Ended);
}

TEST_F(WindowTest, AQuitEventEndsTheRun) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    Input::BeginFrame();
    EXPECT_FALSE(window->PumpEvents());
}

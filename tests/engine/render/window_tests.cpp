// The window front end on SDL's offscreen video driver (no display needed): mouse and
// touch events become the first touch at letterboxed design points.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <engine/display.h>
#include <engine/input.h>
#include <engine/statics.h>
#include <engine/window.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include "fresh_statics.h"
#include "test_support.h"

using namespace Engine;

namespace {

// Drives a live window front end with synthetic SDL events and reads the outcome back through
// Input. Push only queues an event; nothing reaches Input until Frame pumps the queue. Since Frame
// runs BeginFrame before PumpEvents, the tests follow a push with two Frame calls: the first takes
// the event in, the second starts a frame that can show it.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestSupport::UseOffscreenWindows();
        RuntimeOptions options;
        options.headless = false;
        // The expected points imply a 720 x 1280 design screen. Fitted to 720 pixels of height it
        // scales by 720 / 1280 = 0.5625 and is 405 pixels wide, which leaves a bar of 202.5 pixels
        // on either side.
        options.windowWidth = 810;  // wider than the design shape: bars left and right
        options.windowHeight = 720;
        try {
            window = CreateWindowFrontEnd(options);
        } catch (const std::exception& e) {
            // A skip in SetUp keeps the test body from running, so no test touches a null window.
            // TearDown still runs, and resetting an empty pointer does nothing.
            GTEST_SKIP() << "no window on this machine: " << e.what();
        }
    }
    void TearDown() override { window.reset(); }

    static void Push(Uint32 type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        // SDL_Event is a union, so the type decides which member may be filled in; whatever isn't
        // a motion is taken to be a left button event.
        if (type == SDL_MOUSEMOTION) {
            event.motion.x = x;
            event.motion.y = y;
            // Marks the left button as held during the motion, which makes it a drag and not a
            // hover.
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
        // A failed ASSERT leaves only this helper, skipping the Render; the calling test carries
        // on.
        ASSERT_TRUE(window->PumpEvents());
        window->Render();
    }

    TestSupport::FreshStatics statics;
    TestSupport::FreshWorld world;  // the window's input goes to it, and with it
    // Declared last, so it is destroyed before the world that takes its input, even without
    // TearDown.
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
    // At 0.5625 pixels per design point, 45 / 0.5625 = 80 and 90 / 0.5625 = 160. Window y grows
    // downwards and design y upwards, so moving up by 90 pixels raises y from 640 to 800.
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
    // The ended touch is reported for one frame and is gone in the next.
    Frame();
    EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(WindowTest, AClickInsideOneFrameIsStillSeen) {
    // Press and release are both queued before the first pump, so one PumpEvents call takes in the
    // two of them. The release must not wipe out the press before a frame has shown it.
    Push(SDL_MOUSEBUTTONDOWN, 300, 100);
    Push(SDL_MOUSEBUTTONUP, 300, 100);
    std::vector<TouchPhase> phases;
    for (int i = 0; i < 4; ++i) {
        Frame();
        for (const Touch& t : Input::Touches()) {
            phases.push_back(t.phase);
        }
    }
    // Must be an ASSERT: front() and back() on an empty vector are undefined. Phases between the
    // first and the last are left open.
    ASSERT_GE(phases.size(), 2u);
    EXPECT_EQ(phases.front(), TouchPhase::Began);
    EXPECT_EQ(phases.back(), TouchPhase::Ended);
}

TEST_F(WindowTest, AQuitEventEndsTheRun) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // Pumps by hand because Frame() asserts that PumpEvents returns true, and false is the answer
    // wanted here.
    Input::BeginFrame();
    EXPECT_FALSE(window->PumpEvents());
}

namespace {

// Finds the front end's window without access to its internals by trying SDL's ids upwards from 1.
// It returns the first hit, so it relies on one window being open at a time; a reopened window may
// have a higher id than the first.
SDL_Window* TheWindow() {
    for (Uint32 id = 1; id < 1000; ++id) {
        if (SDL_Window* w = SDL_GetWindowFromID(id)) {
            return w;
        }
    }
    return nullptr;
}

// A file that can't be opened reads as an empty string, so a missing state file shows up as a
// failed comparison.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Leaves opening the window to the tests, so that one can write the state file beforehand or close
// and reopen with the same options.
class WindowStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestSupport::UseOffscreenWindows();
        options.headless = false;
        options.windowStateFile = temp.File("window.txt");
    }
    // Reports failure as a bool because GTEST_SKIP returns only from the function it stands in;
    // the test body has to do the skipping.
    bool Open() {
        try {
            window = CreateWindowFrontEnd(options);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    // As the runtime runs a frame: the window's events, then this frame's input.
    void Frame() {
        // Pumping comes first here, so BeginFrame already sees what was just queued and one Frame
        // per event is enough, unlike in WindowTest.
        window->PumpEvents();
        Input::BeginFrame();
    }
    static void Key(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
        // Queues the press and the release together, so both arrive in the same Frame.
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event event{};
            event.type = type;
            event.key.keysym.sym = key;
            event.key.keysym.mod = mod;
            SDL_PushEvent(&event);
        }
    }

    TestSupport::FreshStatics statics;
    // Declared before window and so destroyed after it: the state file's directory is still there
    // if a test ends with its window open.
    TestSupport::TempDir temp;
    RuntimeOptions options;
    TestSupport::FreshWorld world;  // the window's input goes to it, and with it
    std::unique_ptr<FrontEnd> window;
};

}  // namespace

TEST_F(WindowStateTest, SizeAndFullscreenAreKeptForTheNextLaunch) {
    if (!Open()) {
        GTEST_SKIP() << "no window on this machine";
    }
    SDL_SetWindowSize(TheWindow(), 500, 880);
    Frame();
    Key(SDLK_F11);
    Frame();
    EXPECT_NE(SDL_GetWindowFlags(TheWindow()) & SDL_WINDOW_FULLSCREEN, 0u);
    // Closes the window before the file is read. The saved size must be the windowed 500 x 880,
    // not the fullscreen size in use at that moment.
    window.reset();
    EXPECT_EQ(ReadAll(options.windowStateFile), "width=500\nheight=880\nfullscreen=1\n");

    ASSERT_TRUE(Open());  // opens fullscreen; Alt+Enter goes back to the remembered size
    EXPECT_NE(SDL_GetWindowFlags(TheWindow()) & SDL_WINDOW_FULLSCREEN, 0u);
    Key(SDLK_RETURN, KMOD_LALT);
    Frame();
    EXPECT_EQ(SDL_GetWindowFlags(TheWindow()) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_FALSE(Input::GetActionDown(Action::Confirm));  // Alt+Enter is not a confirm
    int w = 0, h = 0;
    SDL_GetWindowSize(TheWindow(), &w, &h);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 880);
    window.reset();
    EXPECT_EQ(ReadAll(options.windowStateFile), "width=500\nheight=880\nfullscreen=0\n");
}

TEST_F(WindowStateTest, ADamagedStateFileFallsBackToTheDefaultSize) {
    // One width that isn't a number, one size that parses but is too small to use, and one empty
    // file.
    for (const char* damaged : {"width=abc\nheight=720\n", "width=5\nheight=5\nfullscreen=0\n", ""}) {
        {
            // The inner block closes the stream, so the text is on disk before Open reads it;
            // trunc drops what the previous pass left there.
            std::ofstream out(options.windowStateFile, std::ios::trunc);
            out << damaged;
        }
        if (!Open()) {
            GTEST_SKIP() << "no window on this machine";
        }
        int w = 0, h = 0;
        SDL_GetWindowSize(TheWindow(), &w, &h);
        EXPECT_EQ(w, options.windowWidth) << damaged;
        EXPECT_EQ(h, options.windowHeight) << damaged;
        window.reset();
    }
}

TEST_F(WindowStateTest, KeysAreActionsByMeaning) {
    if (!Open()) {
        GTEST_SKIP() << "no window on this machine";
    }
    struct Case {
        SDL_Keycode key;
        Action action;
    } cases[] = {{SDLK_LEFT, Action::Left},      {SDLK_a, Action::Left},        {SDLK_RIGHT, Action::Right},
                 {SDLK_d, Action::Right},        {SDLK_UP, Action::Up},         {SDLK_DOWN, Action::Down},
                 {SDLK_RETURN, Action::Confirm}, {SDLK_SPACE, Action::Confirm}, {SDLK_ESCAPE, Action::Back},
                 {SDLK_p, Action::Pause}};
    for (const Case& c : cases) {
        Key(c.key);
        Frame();
        EXPECT_TRUE(Input::GetActionDown(c.action)) << SDL_GetKeyName(c.key);
        // The release came in the same frame, so the key counts as pressed in this frame but no
        // longer as held.
        EXPECT_FALSE(Input::GetAction(c.action)) << SDL_GetKeyName(c.key) << " was let go";
        Frame();
        EXPECT_FALSE(Input::GetActionDown(c.action)) << SDL_GetKeyName(c.key) << " is down once";
    }
}

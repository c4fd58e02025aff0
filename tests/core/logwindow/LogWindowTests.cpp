// The on-screen log window: entry format, capture through LogToFile, and its GUI pass
// driven by touches.

#include <utility>

#include <corvantis/core/LogToFile.h>
#include <corvantis/core/LogWindow.h>
#include <engine/display.h>
#include <engine/gui.h>
#include <engine/input.h>
#include <engine/paths.h>
#include <engine/platform_log.h>
#include <engine/scene.h>

#include <gtest/gtest.h>

#include "fresh_statics.h"
#include "test_support.h"

using Corvantis::LogWindow;

// Checks the on-screen log window from its time stamps to its buttons. Entries come either from
// the platform log by way of LogToFile, which passes on errors but not warnings, or straight from
// AddLog, and the newest is placed at index 0. The window tests run on a headless engine: finger
// positions are set, a step runs a GUI pass, and the window's state is read afterwards. Display
// settings, the log path and the callback are shared by the process, so SetUp sets them anew. Here
// hour 14 becomes 02 PM and hour 0 becomes 12 AM.
TEST(LogWindowFormat, TimeStampsFollowThePattern) {
    struct Case {
        int year, month, day, hour, minute, second;
        const char* text;
    };
    const Case cases[] = {
        {2024, 3, 7, 14, 5, 9, "3/7/2024 02:05:09 PM"},
        {2024, 12, 31, 0, 0, 0, "12/31/2024 12:00:00 AM"},
        {2025, 1, 1, 12, 30, 59, "1/1/2025 12:30:59 PM"},
        {2025, 6, 15, 9, 7, 3, "6/15/2025 09:07:03 AM"},
    };
    for (const Case& c : cases) {
        std::tm t{};
        // std::tm counts years from 1900 and months from 0, so 2024 is stored as 124 and March as
        // 2.
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        EXPECT_EQ(LogWindow::FormatTime(t), c.text);
    }
}

class LogWindowTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Paths::SetPersistentDataPath(dir.Path()); }
    TestSupport::FreshStatics statics;  // the screen settings and the file log at their start-up state
    TestSupport::TempDir dir;
    TestSupport::HeadlessEngine engine;
};

TEST_F(LogWindowTest, CapturedEntriesArriveNewestFirst) {
    TestSupport::LogCapture quiet;
    LogToFile::InitLogCallback();
    LogToFile::InitLogWindow();
    LogToFile::InitLogWindow();  // one window only
    Engine::GameObject* object = Engine::FindGameObject("LogWindow");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->SurvivesSceneChange());
    LogWindow* window = object->GetComponent<LogWindow>();
    ASSERT_NE(window, nullptr);
    Engine::PlatformLog::Write(Engine::LogCategory::Error, "first");
    Engine::PlatformLog::Write(Engine::LogCategory::Warning, "not captured");
    Engine::PlatformLog::Write(Engine::LogCategory::Error, "second");
    ASSERT_EQ(window->events.size(), 2u);
    EXPECT_NE(window->events[0].find("second"), std::string::npos);
    EXPECT_NE(window->events[1].find("first"), std::string::npos);
    // "<time>\n<entry>\n", the entry being the file line "[Error] [...] text".
    const std::string& entry = window->events[0];
    std::size_t newline = entry.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_TRUE(entry.compare(newline + 1, 8, "[Error] ") == 0) << entry;
    EXPECT_EQ(entry.back(), '\n');
    window->AddLog("x");
    EXPECT_EQ(window->events.size(), 3u);
    EXPECT_EQ(window->events[0].substr(window->events[0].size() - 3), "\nx\n");

    // A new world gets a window of its own, and the captured entries go there.
    TestSupport::FreshWorld next;
    LogToFile::InitLogWindow();
    Engine::GameObject* second = Engine::FindGameObject("LogWindow");
    ASSERT_NE(second, nullptr);
    Engine::PlatformLog::Write(Engine::LogCategory::Error, "third");
    EXPECT_EQ(second->GetComponent<LogWindow>()->events.size(), 1u);
    EXPECT_EQ(window->events.size(), 3u);
}

TEST_F(LogWindowTest, SizesFollowTheScreenDensity) {
    Engine::GameObject& object = Engine::CreateGameObject("w");
    LogWindow& window = object.AddComponent<LogWindow>();
    // The factor is the density over 160: 400 / 160 = 2.5, and 2.5 x 16 gives a font size of 40.
    Engine::Display::SetDpi(400);  // 2.5 -> 40
    EXPECT_FLOAT_EQ(window.ScaleFactor(), 2.5f);
    EXPECT_EQ(window.FontSize(), 40);
    Engine::Display::SetDpi(160);
    EXPECT_FLOAT_EQ(window.ScaleFactor(), 2.5f);  // computed once
    // The first window keeps its factor after the density changes, so a new one is needed to see
    // the effect of 190.
    LogWindow other;
    Engine::Display::SetDpi(190);  // 1.1875 x 16 = 19
    EXPECT_EQ(other.FontSize(), 19);
    EXPECT_EQ(LogWindow::ButtonHeight(), 60);
    EXPECT_FLOAT_EQ(LogWindow::MainWindowWidth(), 690);
    EXPECT_FLOAT_EQ(LogWindow::MainWindowFullWidth(), 720);
}

TEST_F(LogWindowTest, WithoutAReportedDensitySizesFollowTheWindow) {
    // A 405 x 720 window shows the design screen at 0.5625 pixels a point: text of 16
    // pixels needs 28 points.
    Engine::Display::SetPixelsPerPoint(0.5625f);
    LogWindow small;
    EXPECT_EQ(small.FontSize(), 28);
    Engine::Display::SetPixelsPerPoint(1);
    LogWindow full;
    EXPECT_EQ(full.FontSize(), 16);
    // The same window, resized (a page's canvas in a smaller browser window), and back:
    // its text and buttons keep 16 pixels.
    for (auto [pixelsPerPoint, points] : {std::pair{0.375f, 43}, std::pair{1.0f, 16}}) {
        Engine::Display::SetPixelsPerPoint(pixelsPerPoint);
        EXPECT_EQ(full.FontSize(), points) << pixelsPerPoint;
        EXPECT_EQ(full.TextStyle().fontSize, points) << pixelsPerPoint;
        EXPECT_EQ(full.ButtonStyle().fontSize, points) << pixelsPerPoint;
    }
}

TEST_F(LogWindowTest, TheButtonsOpenAndCloseTheList) {
    Engine::GameObject& object = Engine::CreateGameObject("w");
    LogWindow& window = object.AddComponent<LogWindow>();
    window.AddLog("something happened");
    // Elements are counted during a GUI pass, so one frame has to run before the count means
    // anything.
    engine.Step();
    EXPECT_FALSE(window.IsOpen);
    EXPECT_EQ(Engine::Gui::ElementCount(), 1);  // the "ShowLog" button alone
    // A tap on the button at the top of the screen (design points, origin lower left).
    auto tap = [&] {
        // A tap takes two frames, one that sees the finger down and one that sees it lifted; with
        // both changes in a single frame the button would never see the press.
        Engine::Input::PressFinger(0, {100, 1250});
        engine.Step();
        Engine::Input::ReleaseFinger(0);
        engine.Step();
    };
    tap();
    EXPECT_TRUE(window.IsOpen);
    // The tap flips IsOpen while a pass is under way. One more frame gives a pass that is drawn
    // open from the start.
    engine.Step();
    EXPECT_EQ(Engine::Gui::ElementCount(), 2);  // "Back" and the text area
    // Dragging upwards scrolls; the position stays within the text.
    Engine::Input::PressFinger(0, {300, 600});
    engine.Step();
    // The same finger moves from 600 to 640 without being lifted, which makes it a drag of 40
    // points and not a second tap.
    Engine::Input::PressFinger(0, {300, 640});
    engine.Step();
    Engine::Input::ReleaseFinger(0);
    engine.Step();
    EXPECT_GE(window.ScrollPosition().y, 0);
    // The same spot now holds the "Back" button, so the identical tap closes the list.
    tap();
    EXPECT_FALSE(window.IsOpen);
}

/*
 * Shows the log on screen. InitLogWindow makes one window object per world and sets a sink that
 * feeds it, AddLog stores the entries, and OnGui draws a button that opens them as a scrolling
 * text. Sizes depend on ScaleFactor, which throws away the cached text and button styles when a
 * followed scale changes, so the style getters call it before they look at their cache.
 */
#include <cmath>

#include <corvantis/core/LogToFile.h>
#include <corvantis/core/LogWindow.h>
#include <engine/display.h>
#include <engine/game_object.h>
#include <engine/input.h>
#include <engine/object.h>
#include <engine/scene.h>
#include <engine/world.h>

namespace Corvantis {
namespace {
// The current world's log window, made by the first InitLogWindow of its run.
struct WindowSlot {
    Engine::Ref<LogWindow> window;
};
Engine::Ref<LogWindow>& CurrentWindow() { return Engine::World::Current().Own<WindowSlot>().window; }
}  // namespace

std::string LogWindow::FormatTime(const std::tm& t) {
    int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%04d %02d:%02d:%02d %s", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, hour12,
                  t.tm_min, t.tm_sec, t.tm_hour < 12 ? "AM" : "PM");
    return text;
}

void LogWindow::AddLog(const std::string& log) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // New entries go to the front, so the latest stands at the top of the window.
    events.insert(events.begin(), FormatTime(local) + "\n" + log + "\n");
}

float LogWindow::ScaleFactor() {
    // A device that reports its density sizes the window by it, once; elsewhere the sizes
    // follow the window as it is now, so that text keeps its size in pixels however small
    // the window shows the design screen, also after it was resized (a page's canvas).
    if (!Engine::Display::DpiReported()) {
        float followed = 1.0f / Engine::Display::PixelsPerPoint();
        // At 0.5 pixels per point the scale is 2 and the font size 32. The cached styles hold a
        // size worked out from the old scale, so they are dropped and built again on their next
        // use.
        if (scaleFactor != followed) {
            scaleFactor = followed;
            textStyle.reset();
            buttonStyle.reset();
        }
    } else if (!scaleFactor) {
        scaleFactor = Engine::Display::Current().dpi / static_cast<float>(DpiScalingFactor);
    }
    return *scaleFactor;
}

int LogWindow::FontSize() { return static_cast<int>(std::nearbyint(ScaleFactor() * 16.0f)); }

const Engine::Gui::Style& LogWindow::TextStyle() {
    ScaleFactor();  // a resized window sizes the text anew
    if (!textStyle) {
        Engine::Gui::Style style = Engine::Gui::TextAreaStyle();
        style.padding = 10;
        style.wordWrap = true;
        style.fontSize = FontSize();
        textStyle = style;
    }
    return *textStyle;
}

const Engine::Gui::Style& LogWindow::ButtonStyle() {
    // Must come before the test, as it may reset buttonStyle.
    ScaleFactor();
    if (!buttonStyle) {
        Engine::Gui::Style style = Engine::Gui::ButtonStyle();
        style.fontSize = FontSize();
        buttonStyle = style;
    }
    return *buttonStyle;
}

float LogWindow::MainWindowWidth() { return static_cast<float>(Engine::Display::Current().width) - 30; }

float LogWindow::MainWindowFullWidth() { return static_cast<float>(Engine::Display::Current().width); }

bool LogWindow::Button(const std::string& label) {
    return Engine::Gui::Button(label, ButtonStyle(), ScaleFactor() * static_cast<float>(ButtonHeight()),
                               MainWindowWidth());
}

void LogWindow::OnGui() {
    Engine::Gui::BeginVertical(0, 0, MainWindowFullWidth());
    if (!IsOpen) {
        // The group opened above is closed on this way out too. A press falls through, so the log
        // is drawn within the same call.
        if (!Button("ShowLog")) {
            Engine::Gui::EndVertical();
            return;
        }
        IsOpen = true;
    }
    if (Button("Back")) {
        // The rest of this call still draws the log; the next call goes back to the ShowLog
        // button.
        IsOpen = false;
    }
    if (Engine::Input::TouchCount() > 0) {
        Engine::Touch touch = Engine::Input::GetTouch(0);
        if (touch.phase == Engine::TouchPhase::Moved) {
            scrollPosition.y += touch.deltaPosition.y;
        }
    }
    scrollPosition = Engine::Gui::BeginScrollView(scrollPosition, MainWindowFullWidth());
    std::string all;
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Entries already end in a line break, so this one leaves a blank line between them.
        all += (i ? "\n" : "") + events[i];
    }
    Engine::Gui::TextArea(all, TextStyle(), MainWindowWidth());
    Engine::Gui::EndScrollView();
    Engine::Gui::EndVertical();
}

}  // namespace Corvantis

void LogToFile::InitLogWindow() {
    using Corvantis::LogWindow;
    Engine::Ref<LogWindow>& current = Corvantis::CurrentWindow();
    // HasWindow() alone is not enough: the slot belongs to the current world and starts empty in a
    // new one, which then needs a window of its own.
    if (HasWindow() && current) {
        return;
    }
    Engine::GameObject& object = Engine::CreateGameObject("LogWindow");
    Engine::SurviveSceneChange(object);
    current = Engine::Ref<LogWindow>(&object.AddComponent<LogWindow>());
    Engine::Ref<LogWindow> window = current;
    // The sink holds a Ref rather than a pointer, so entries that arrive after the window is
    // destroyed are dropped.
    SetWindowSink([window](const std::string& entry) {
        if (LogWindow* live = window.Get()) {
            live->AddLog(entry);
        }
    });
}

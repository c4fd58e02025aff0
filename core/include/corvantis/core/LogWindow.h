#pragma once
// LogWindow: an on-screen list of the entries LogToFile captured, newest first, drawn with
// the immediate-mode GUI. A "ShowLog" button opens it, "Back" closes it, and dragging a
// finger scrolls it. LogToFile::InitLogWindow switches it on.

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <engine/component.h>
#include <engine/gui.h>
#include <engine/math.h>

namespace Corvantis {

class LogWindow : public Engine::Component {
public:
    LogWindow() { SetFrameHooks(Engine::kGuiHook); }

    static constexpr const char* datePatt = "M/d/yyyy hh:mm:ss tt";
    static constexpr int DpiScalingFactor = 160;

    // Puts "<local time>\n<log>\n" at the front of the list.
    void AddLog(const std::string& log);
    // The time stamp of an entry in the pattern datePatt ("3/7/2024 02:05:09 PM").
    static std::string FormatTime(const std::tm& time);

    float ScaleFactor();
    int FontSize();
    const Engine::Gui::Style& TextStyle();
    const Engine::Gui::Style& ButtonStyle();
    static int ButtonHeight() { return 60; }
    static float MainWindowWidth();
    static float MainWindowFullWidth();
    Engine::Vec2 ScrollPosition() const { return scrollPosition; }
    void SetScrollPosition(Engine::Vec2 position) { scrollPosition = position; }
    bool Button(const std::string& label);

    void OnGui() override;

    bool IsOpen = false;
    std::vector<std::string> events;
    Engine::Vec2 scrollPosition;

private:
    std::optional<float> scaleFactor;
    std::optional<Engine::Gui::Style> buttonStyle;
    std::optional<Engine::Gui::Style> textStyle;
};

}  // namespace Corvantis

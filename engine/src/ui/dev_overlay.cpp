/*
 * Collects frame timings, log lines and named figures for each world and shows them in an ImGui
 * panel. RecordFrame fills a ring of frame intervals whether or not the panel is visible, and Draw
 * reads it for the mean and the plot. The log is followed from the first time the overlay is
 * shown.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include <engine/dev_overlay.h>
#include <engine/display.h>
#include <engine/physics.h>
#include <engine/platform_log.h>
#include <engine/render.h>
#include <engine/scene.h>
#include <engine/time.h>

#include <imgui.h>

#include "../render/gui_internal.h"
#include "../world_parts.h"
#include "dev_overlay_internal.h"

namespace Engine {
namespace {

constexpr std::size_t kLogLines = 6;
constexpr std::size_t kLogLineLength = 90;
constexpr float kTargetFrameMs = 1000.0f / 60.0f;

using OverlayState = DevOverlayInternal::State;

OverlayState& O() { return CurrentWorld().GetParts().overlay; }

void ListenToLog() {
    OverlayState& o = O();
    if (o.listener) {
        return;
    }
    // The callback holds this world's state by reference, so lines land there whichever world is
    // current when they are written. The state must therefore outlive the registration.
    o.listener = PlatformLog::AddListener([&o](const std::string& text, const std::string&, LogCategory category) {
        std::string line = std::string(LogCategoryName(category)) + ": " + text.substr(0, text.find('\n'));
        // The limit includes the category prefix: a longer line keeps 87 characters and gains
        // three dots, making 90.
        if (line.size() > kLogLineLength) {
            line = line.substr(0, kLogLineLength - 3) + "...";
        }
        std::deque<std::string>& log = o.log;
        log.push_back(std::move(line));
        while (log.size() > kLogLines) {
            log.pop_front();
        }
    });
}

// Averages the newest intervals in milliseconds, over fewer frames when not enough have been
// recorded, and gives 0 when there are none.
float MeanInterval(int frames) {
    OverlayState& o = O();
    int n = std::min(frames, o.recorded);
    if (n == 0) {
        return 0;
    }
    float sum = 0;
    for (int i = 1; i <= n; ++i) {
        // The newest entry sits just before next. Adding kPlotFrames keeps the index from going
        // negative: with next at 0, the first step reads the last slot.
        sum += o.intervals[static_cast<std::size_t>((o.next - i + DevOverlay::kPlotFrames) % DevOverlay::kPlotFrames)];
    }
    return sum / static_cast<float>(n);
}

// The plot with the 60-frames-per-second budget drawn across it.
void FramePlot(float fontSize, float maxWidth) {
    OverlayState& o = O();
    // Reading from next puts the oldest interval first. Until the ring has filled, its unused
    // zeros come out at the left.
    std::array<float, DevOverlay::kPlotFrames> ordered{};
    for (int i = 0; i < DevOverlay::kPlotFrames; ++i) {
        ordered[static_cast<std::size_t>(i)] =
            o.intervals[static_cast<std::size_t>((o.next + i) % DevOverlay::kPlotFrames)];
    }
    // The scale ends at two budgets, about 33.3 ms, so the budget line falls at half height.
    const float top = 2 * kTargetFrameMs;
    ImVec2 size(std::min(fontSize * 20, maxWidth), fontSize * 4);
    ImGui::PlotLines("##frames", ordered.data(), DevOverlay::kPlotFrames, 0, nullptr, 0, top, size);
    // These return the rectangle of the last item, so they must directly follow the plot.
    ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    float y = max.y - (max.y - min.y) * (kTargetFrameMs / top);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, y), ImVec2(max.x, y), IM_COL32(255, 200, 60, 200), 1.5f);
}

}  // namespace

namespace DevOverlay {

// Hiding leaves the listener in place, so the log goes on filling while the panel is out of sight.
void SetVisible(bool visible) {
    O().visible = visible;
    if (visible) {
        ListenToLog();
    }
}

bool IsVisible() { return O().visible; }

void Toggle() { SetVisible(!IsVisible()); }

void SetFigure(const std::string& name, std::function<std::int64_t()> read) { O().figures[name] = std::move(read); }

void RemoveFigure(const std::string& name) { O().figures.erase(name); }

FrameTimings LastFrameTimings() { return O().last; }

}  // namespace DevOverlay

namespace DevOverlayInternal {

void RecordFrame(const DevOverlay::FrameTimings& timings, float interval) {
    OverlayState& o = O();
    o.last = timings;
    // The interval arrives in seconds and is stored in milliseconds: 0.016 becomes 16.
    o.intervals[static_cast<std::size_t>(o.next)] = interval * 1000.0f;
    o.next = (o.next + 1) % DevOverlay::kPlotFrames;
    o.recorded = std::min(o.recorded + 1, DevOverlay::kPlotFrames);
}

void Draw() {
    OverlayState& o = O();
    if (!o.visible) {
        return;
    }
    // Opens the ImGui frame if this world has none yet, which the ImGui calls below depend on.
    GuiInternal::BeginFrame();
    // About 15 output pixels high, whatever the window's size. In a small window that is
    // many design points: the panel then keeps inside the design screen, its lines wrapped
    // at the screen's edge and the plot narrowed to it.
    int points = std::max(8, static_cast<int>(std::lround(15.0f / Display::PixelsPerPoint())));
    const ImVec2 at(8, 150);
    const float screenWidth = static_cast<float>(Display::Current().width);
    const float screenHeight = static_cast<float>(Display::Current().height);
    // Leaves the left margin free at the right and bottom too: a 400 by 700 screen allows 384 by
    // 542. The floor of 1 keeps the limits positive on tiny screens.
    const ImVec2 most(std::max(1.0f, screenWidth - 2 * at.x), std::max(1.0f, screenHeight - at.y - at.x));
    ImGui::SetNextWindowPos(at, ImGuiCond_Always);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), most);
    ImGui::SetNextWindowBgAlpha(0.78f);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                             ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoInputs;
    if (ImGui::Begin("##developer overlay", nullptr, flags)) {
        GuiInternal::PushFont("Fonts/body", points);
        const float lineWidth = std::max(1.0f, most.x - 2 * ImGui::GetStyle().WindowPadding.x);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + lineWidth);
        float mean = MeanInterval(60);
        // A mean of 20 ms reads as 50 fps, and no recorded frames read as 0 instead of dividing by
        // zero.
        ImGui::Text("%.1f fps   %.2f ms a frame", mean > 0 ? 1000.0 / mean : 0.0, static_cast<double>(mean));
        FramePlot(static_cast<float>(points), lineWidth);
        const DevOverlay::FrameTimings& t = o.last;
        ImGui::Text("logic %.2f  physics %.2f  drawing %.2f ms", static_cast<double>(t.logic),
                    static_cast<double>(t.physics), static_cast<double>(t.drawing));
        Render::FrameStats render = Render::LastFrameStats();
        ImGui::Text("draw calls %d  graphics %d  triangles %d", render.batches, render.graphics, render.triangles);
        Scene& scene = CurrentScene();
        ImGui::Text("objects %zu  routines %zu", scene.ObjectCount(), scene.RoutineCount());
        Physics2D::Stats physics = Physics2D::GetStats();
        // Counts events delivered since the last drawn panel, so the first one after a hidden
        // spell covers that whole time. Taking the smaller value gives 0 instead of a huge
        // unsigned number if the total has dropped.
        std::uint64_t contacts = physics.eventsDelivered - std::min(physics.eventsDelivered, o.lastEvents);
        o.lastEvents = physics.eventsDelivered;
        ImGui::Text("contacts %llu  areas %zu  bodies %zu  pairs %zu", static_cast<unsigned long long>(contacts),
                    physics.areas, physics.bodies, physics.overlappingPairs);
        for (const auto& [name, read] : o.figures) {
            ImGui::Text("%s %lld", name.c_str(), static_cast<long long>(read ? read() : 0));
        }
        if (!o.log.empty()) {
            ImGui::Separator();
            for (const std::string& line : o.log) {
                // Printed without formatting, because a log line may contain percent signs.
                ImGui::TextUnformatted(line.c_str());
            }
        }
        ImGui::PopTextWrapPos();
        GuiInternal::PopFont();
    }
    // ImGui requires End after every Begin, even one that returned false.
    ImGui::End();
}

State::~State() {
    // Zero means the overlay was never shown in this world, so there is nothing to remove.
    if (listener) {
        PlatformLog::RemoveListener(listener);
    }
}

}  // namespace DevOverlayInternal
}  // namespace Engine

// The immediate-mode GUI on Dear ImGui.
//
// Layout happens in design points with the origin at the top left, which is also the
// space ImGui works in here: DisplaySize is the design screen. Touch 0 is ImGui's mouse,
// so the GUI answers touches, the mouse and the tests' pressed fingers alike. When a
// renderer draws the frame, the vertices are mapped from design points to the output's
// pixels (letterbox offset and scale) and handed to ImGui's SDL_Renderer backend.
//
// Fonts are rasterised at the pixel size they are shown at, so text stays sharp in a
// small window: a size asked for that is not in the atlas yet is drawn scaled from the
// nearest one for a frame, and the atlas is rebuilt with it before the next frame.
//
// The ImGui context, the atlas and the renderer and window bindings are the process's; the
// layout of a frame is its world's (ui/gui_frame.h). ImGui builds one frame at a time: a
// world that starts laying out ends another world's unfinished frame, and a renderer
// draws the GUI only of the world whose last frame ImGui's draw data holds.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <engine/display.h>
#include <engine/gui.h>
#include <engine/input.h>
#include <engine/platform_log.h>
#include <engine/resources.h>
#include <engine/statics.h>
#include <engine/time.h>

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>

#include "../render/gui_internal.h"
#include "../world_parts.h"

namespace Engine {
namespace {

using FontKey = std::pair<std::string, int>;  // font resource, pixel size

using GuiInternal::Column;
using GuiInternal::FrameState;

// Where the draw data's vertices are: design points, or the output of a renderer that
// already drew this frame (a window frame that is also captured as a screenshot).
struct Placement {
    float offsetX = 0, offsetY = 0, scale = 1;
    ImTextureID fontTexture = nullptr;
};

// The process's side of the GUI: one ImGui context with its font atlas, bound to the
// renderer that draws last and to the window, and which world's frame it holds.
struct GuiDevice {
    ImGuiContext* context = nullptr;
    float pixelsPerPoint = 1;  // of the output drawn last

    std::map<std::string, std::vector<unsigned char>> fontData;  // resource -> file bytes
    std::map<FontKey, ImFont*> fonts;                            // in the atlas
    std::set<FontKey> wanted;                                    // asked for, not in it yet
    std::set<FontKey> usedThisFrame;

    SDL_Renderer* renderer = nullptr;
    std::uint64_t rendererId = 0;
    bool fontTexture = false;
    bool platformBackend = false;

    std::map<ImGuiID, float> textPoints;          // window -> the smallest text drawn in it
    std::vector<GuiInternal::WindowBox> laidOut;  // the last finished frame's windows

    FrameState* open = nullptr;   // the world whose frame ImGui is building
    FrameState* drawn = nullptr;  // the world whose last frame ImGui's draw data holds
    Placement placed;             // where the draw data's vertices are now
};

GuiDevice& D() {
    static GuiDevice device;
    return device;
}

// The current world's GUI.
FrameState& F() { return CurrentWorld().GetParts().gui; }

float DesignWidth() { return static_cast<float>(Display::Current().width); }
float DesignHeight() { return static_cast<float>(Display::Current().height); }

ImU32 ToImGui(Color c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }
ImVec4 ToVec4(Color c) { return ImVec4(c.r, c.g, c.b, c.a); }

void EnsureContext() {
    GuiDevice& g = D();
    if (g.context) {
        return;
    }
    IMGUI_CHECKVERSION();
    g.context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of the GUI is saved between runs
    io.LogFilename = nullptr;
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0;
    style.FrameRounding = 0;
    style.WindowBorderSize = 0;
    style.FrameBorderSize = 0;
    io.Fonts->AddFontDefault();
    io.Fonts->Build();
}

const std::vector<unsigned char>* FontBytes(const std::string& resource) {
    GuiDevice& g = D();
    auto found = g.fontData.find(resource);
    if (found != g.fontData.end()) {
        return found->second.empty() ? nullptr : &found->second;
    }
    std::vector<unsigned char>& bytes = g.fontData[resource];
    std::string file = Resources::Locate(resource, {".ttf", ".otf", ""});
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (bytes.empty()) {
        PlatformLog::Write(LogCategory::Warning, "GUI font not found: " + resource + "; using the built-in font");
        return nullptr;
    }
    return &bytes;
}

// Rebuilds the atlas with the sizes used last frame and those asked for since.
void RebuildFontsIfNeeded() {
    GuiDevice& g = D();
    if (g.wanted.empty()) {
        g.usedThisFrame.clear();
        return;
    }
    std::set<FontKey> keys = g.usedThisFrame;
    keys.insert(g.wanted.begin(), g.wanted.end());
    g.wanted.clear();
    g.usedThisFrame.clear();
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    atlas.AddFontDefault();
    g.fonts.clear();
    for (const FontKey& key : keys) {
        const std::vector<unsigned char>* bytes = FontBytes(key.first);
        if (!bytes) {
            continue;
        }
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;  // the bytes stay in fontData
        config.OversampleH = 2;
        config.OversampleV = 1;
        config.PixelSnapH = true;
        void* data = const_cast<unsigned char*>(bytes->data());
        ImFont* font =
            atlas.AddFontFromMemoryTTF(data, static_cast<int>(bytes->size()), static_cast<float>(key.second), &config);
        if (font) {
            g.fonts[key] = font;
        }
    }
    atlas.Build();
    if (g.renderer && g.fontTexture) {
        ImGui_ImplSDLRenderer_DestroyFontsTexture();
        ImGui_ImplSDLRenderer_CreateFontsTexture();
    }
}

// The font for `resource` at `points` design points, scaled so that it measures exactly
// that; queues the matching pixel size for the atlas when it is missing.
ImFont* UseFont(const std::string& resource, int points) {
    GuiDevice& g = D();
    int pixels = std::max(1, static_cast<int>(std::lround(static_cast<float>(points) * g.pixelsPerPoint)));
    FontKey key{resource, pixels};
    ImFont* font = nullptr;
    auto found = g.fonts.find(key);
    if (found != g.fonts.end()) {
        font = found->second;
        g.usedThisFrame.insert(key);
    } else {
        if (g.fontData.find(resource) == g.fontData.end() || !g.fontData[resource].empty()) {
            g.wanted.insert(key);
        }
        // Meanwhile the nearest size of the same face, else the built-in font.
        int best = -1;
        for (const auto& [k, f] : g.fonts) {
            if (k.first == resource && (best < 0 || std::abs(k.second - pixels) < std::abs(best - pixels))) {
                best = k.second;
                font = f;
            }
        }
        if (!font) {
            font = ImGui::GetIO().Fonts->Fonts[0];
        }
    }
    font->Scale = static_cast<float>(points) / font->FontSize;
    // The text size each window draws with, for the checks of its layout (a font pushed
    // outside any window counts for none).
    if (ImGuiWindow* window = ImGui::GetCurrentContext()->CurrentWindow; window && !window->IsFallbackWindow) {
        auto [at, added] = g.textPoints.try_emplace(window->RootWindow->ID, static_cast<float>(points));
        if (!added) {
            at->second = std::min(at->second, static_cast<float>(points));
        }
    }
    return font;
}

void PushStyleFont(const Gui::Style& style) { ImGui::PushFont(UseFont(style.font, std::max(1, style.fontSize))); }

void FeedTouch(FrameState& f) {
    ImGuiIO& io = ImGui::GetIO();
    if (Input::TouchCount() > 0) {
        Touch t = Input::GetTouch(0);
        f.pointerX = t.position.x;
        f.pointerY = DesignHeight() - t.position.y;
        io.MouseDown[ImGuiMouseButton_Left] = t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
    } else {
        io.MouseDown[ImGuiMouseButton_Left] = false;
    }
    io.MousePos = ImVec2(f.pointerX, f.pointerY);
}

void EndScroll(FrameState& f) {
    if (!f.scrollOpen) {
        return;
    }
    f.scrollOpen = false;
    ImGui::EndChild();
}

void EndColumn(FrameState& f) {
    if (f.columns.empty()) {
        return;
    }
    if (f.scrollOpen && f.columns.size() == 1) {
        EndScroll(f);
    }
    Column column = f.columns.back();
    f.columns.pop_back();
    if (column.window) {
        ImGui::End();
        ImGui::PopStyleVar(3);
    } else {
        ImGui::EndGroup();
    }
}

void CloseOpenScopes(FrameState& f) {
    while (f.pushedFonts > 0) {
        ImGui::PopFont();
        --f.pushedFonts;
    }
    while (!f.columns.empty()) {
        EndColumn(f);
    }
}

// Ends the frame ImGui is building, whichever world's it is, without drawing it.
void AbandonOpenFrame() {
    GuiDevice& g = D();
    if (!g.open) {
        return;
    }
    CloseOpenScopes(*g.open);
    ImGui::EndFrame();
    g.open = nullptr;
}

// Back to no context at all, as at start-up: the frame being built is ended, the
// backends let go and the context with its font atlas destroyed. The next GUI call makes
// a new one, and reads the font files again.
void ResetDevice() {
    GuiDevice& g = D();
    AbandonOpenFrame();
    if (g.context) {
        if (g.renderer) {
            ImGui_ImplSDLRenderer_Shutdown();
        }
        if (g.platformBackend) {
            ImGui_ImplSDL2_Shutdown();
        }
        ImGui::DestroyContext(g.context);
    }
    g = GuiDevice{};
}

const Statics::ResetHook kResetHook{"Engine::GUI device", Statics::ResetRank::Services, &ResetDevice};

// A column for calls made outside any BeginVertical: the whole screen.
Column& CurrentColumn() {
    FrameState& f = F();
    if (f.columns.empty()) {
        Gui::BeginVertical(0, 0, 0);
    }
    return f.columns.back();
}

float AvailableWidth(float maxWidth) {
    float width = CurrentColumn().width;
    return maxWidth > 0 ? std::min(maxWidth, width) : width;
}

void MoveDrawData(ImDrawData& data, const Placement& from, const Placement& to) {
    auto map = [&](ImVec2 p) {
        return ImVec2(to.offsetX + (p.x - from.offsetX) / from.scale * to.scale,
                      to.offsetY + (p.y - from.offsetY) / from.scale * to.scale);
    };
    for (int n = 0; n < data.CmdListsCount; ++n) {
        ImDrawList* list = data.CmdLists[n];
        for (ImDrawVert& v : list->VtxBuffer) {
            v.pos = map(v.pos);
        }
        for (ImDrawCmd& cmd : list->CmdBuffer) {
            ImVec2 a = map(ImVec2(cmd.ClipRect.x, cmd.ClipRect.y));
            ImVec2 b = map(ImVec2(cmd.ClipRect.z, cmd.ClipRect.w));
            cmd.ClipRect = ImVec4(a.x, a.y, b.x, b.y);
            // Every texture the GUI draws with is the font atlas; commands recorded before
            // it existed, or for another renderer, carry another id.
            if (!cmd.TextureId || cmd.TextureId == from.fontTexture) {
                cmd.TextureId = to.fontTexture;
            }
        }
    }
}

void BindRenderer(SDL_Renderer* renderer, std::uint64_t rendererId) {
    GuiDevice& g = D();
    if (g.renderer == renderer && g.rendererId == rendererId) {
        return;
    }
    if (g.renderer) {
        ImGui_ImplSDLRenderer_Shutdown();
    }
    g.renderer = renderer;
    g.rendererId = rendererId;
    g.fontTexture = false;
    ImGui_ImplSDLRenderer_Init(renderer);
}

}  // namespace

namespace Gui {

Style ButtonStyle() { return Style{}; }

Style TextAreaStyle() {
    Style style;
    style.background = {0.02f, 0.03f, 0.06f, 0.82f};
    return style;
}

void BeginVertical(float x, float y, float width) {
    GuiInternal::BeginFrame();
    FrameState& g = F();
    if (g.columns.empty()) {
        float w = width > 0 ? width : DesignWidth() - x;
        ImGui::SetNextWindowPos(ImVec2(x, y));
        ImGui::SetNextWindowSize(ImVec2(w, std::max(1.0f, DesignHeight() - y)));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav |
                                 ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBringToFrontOnFocus;
        std::string name = "##column" + std::to_string(g.windows++);
        ImGui::Begin(name.c_str(), nullptr, flags);
        g.columns.push_back({w, true});
        return;
    }
    float w = width > 0 ? width : g.columns.back().width;
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    ImGui::BeginGroup();
    g.columns.push_back({w, false});
}

void EndVertical() { EndColumn(F()); }

bool Button(const std::string& label, const Style& style, float minHeight, float maxWidth) {
    FrameState& g = F();
    float width = AvailableWidth(maxWidth);
    PushStyleFont(style);
    ImVec2 textSize = ImGui::CalcTextSize(label.c_str(), nullptr, true);
    float height = std::max(minHeight, textSize.y + style.padding * 2);
    ImGui::PushStyleColor(ImGuiCol_Button, ToVec4(style.background));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ToVec4(style.background));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ToVec4(style.pressedBackground));
    ImGui::PushStyleColor(ImGuiCol_Text, ToVec4(style.textColor));
    ImGui::PushID(g.elements);
    bool pressed = ImGui::Button(label.c_str(), ImVec2(width, height));
    ImGui::PopID();
    ImGui::PopStyleColor(4);
    ImGui::PopFont();
    ++g.elements;
    return pressed;
}

Vec2 BeginScrollView(Vec2 scrollPosition, float minWidth) {
    FrameState& g = F();
    float width = std::max(minWidth, CurrentColumn().width);
    float height = std::max(1.0f, DesignHeight() - ImGui::GetCursorScreenPos().y);
    ImGui::BeginChild("##scroll", ImVec2(width, height), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
    g.scrollOpen = true;
    // The caller keeps the position (a drag moves it); the mouse wheel moves ImGui's.
    float current = ImGui::GetScrollY();
    float wanted = scrollPosition.y;
    if (wanted == g.scrollReturned && std::fabs(current - wanted) > 0.5f) {
        wanted = current;
    }
    wanted = std::clamp(wanted, 0.0f, std::max(0.0f, ImGui::GetScrollMaxY()));
    if (std::fabs(current - wanted) > 0.5f) {
        ImGui::SetScrollY(wanted);
    }
    g.scrollReturned = wanted;
    return {0, wanted};
}

void EndScrollView() { EndScroll(F()); }

void TextArea(const std::string& text, const Style& style, float maxWidth) {
    FrameState& g = F();
    float width = AvailableWidth(maxWidth);
    PushStyleFont(style);
    float wrap = style.wordWrap ? std::max(1.0f, width - style.padding * 2) : -1.0f;
    const char* begin = text.data();
    const char* end = begin + text.size();
    ImVec2 size = ImGui::CalcTextSize(begin, end, false, wrap);
    float height = size.y + style.padding * 2;
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(at, ImVec2(at.x + width, at.y + height), ToImGui(style.background));
    list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(at.x + style.padding, at.y + style.padding),
                  ToImGui(style.textColor), begin, end, wrap > 0 ? wrap : 0.0f);
    ImGui::Dummy(ImVec2(width, height));
    ImGui::PopFont();
    ++g.elements;
}

int ElementCount() {
    const FrameState& f = F();
    return f.frame == Time::FrameCount() ? f.elements : 0;
}

}  // namespace Gui

namespace GuiInternal {

void BeginFrame() {
    GuiDevice& g = D();
    FrameState& f = F();
    std::uint64_t frame = Time::FrameCount();
    if (g.open == &f && f.frame == frame) {
        return;
    }
    // This world's frame before, or another world's: ImGui builds one frame at a time.
    AbandonOpenFrame();
    EnsureContext();
    RebuildFontsIfNeeded();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(DesignWidth(), DesignHeight());
    io.DisplayFramebufferScale = ImVec2(1, 1);
    io.DeltaTime = std::max(1e-4f, Time::UnscaledDeltaTime());
    FeedTouch(f);
    if (g.renderer && !g.fontTexture) {
        ImGui_ImplSDLRenderer_CreateFontsTexture();
        g.fontTexture = true;
    }
    ImGui::NewFrame();
    g.textPoints.clear();
    g.open = &f;
    f.frame = frame;
    f.elements = 0;
    f.windows = 0;
}

void PushFont(const std::string& resource, int points) { ImGui::PushFont(UseFont(resource, points)); }

void PopFont() { ImGui::PopFont(); }

void FinishFrame() {
    GuiDevice& g = D();
    FrameState& f = F();
    if (g.drawn == &f) {
        g.drawn = nullptr;
    }
    if (g.open != &f) {
        return;  // nothing asked for the GUI this frame
    }
    CloseOpenScopes(f);
    ImGui::Render();
    g.laidOut.clear();
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (window->Active && !window->IsFallbackWindow && window->RootWindow == window) {
            auto points = g.textPoints.find(window->ID);
            g.laidOut.push_back({window->Name, window->Pos.x, window->Pos.y, window->Size.x, window->Size.y,
                                 points == g.textPoints.end() ? 0.0f : points->second});
        }
    }
    g.open = nullptr;
    g.drawn = &f;
    g.placed = Placement{0, 0, 1, ImGui::GetIO().Fonts->TexID};
}

void Forget() {
    AbandonOpenFrame();
    D().drawn = nullptr;
    D().laidOut.clear();
}

std::vector<WindowBox> LaidOutWindows() { return D().laidOut; }

FrameState::~FrameState() {
    GuiDevice& g = D();
    if (g.open == this) {
        AbandonOpenFrame();
    }
    if (g.drawn == this) {
        g.drawn = nullptr;
    }
}

void Render(SDL_Renderer* renderer, std::uint64_t rendererId, SDL_Rect viewport, float pixelsPerPoint) {
    GuiDevice& g = D();
    g.pixelsPerPoint = pixelsPerPoint > 0 ? pixelsPerPoint : 1;
    if (g.drawn != &F()) {
        return;  // the world drawn built no GUI in its last frame
    }
    BindRenderer(renderer, rendererId);
    if (!g.fontTexture) {
        ImGui_ImplSDLRenderer_CreateFontsTexture();
        g.fontTexture = true;
    }
    ImDrawData* data = ImGui::GetDrawData();
    if (!data || data->CmdListsCount == 0) {
        return;
    }
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    Placement to{static_cast<float>(viewport.x), static_cast<float>(viewport.y), g.pixelsPerPoint,
                 ImGui::GetIO().Fonts->TexID};
    MoveDrawData(*data, g.placed, to);
    g.placed = to;
    data->DisplayPos = ImVec2(0, 0);
    data->DisplaySize = ImVec2(static_cast<float>(outputWidth), static_cast<float>(outputHeight));
    data->FramebufferScale = ImVec2(1, 1);
    SDL_RenderSetScale(renderer, 1, 1);
    ImGui_ImplSDLRenderer_RenderDrawData(data);
}

void ForgetRenderer(std::uint64_t rendererId) {
    GuiDevice& g = D();
    if (g.renderer && g.rendererId == rendererId) {
        ImGui_ImplSDLRenderer_Shutdown();
        g.renderer = nullptr;
        g.rendererId = 0;
        g.fontTexture = false;
    }
}

void AttachWindow(SDL_Window* window) {
    EnsureContext();
    GuiDevice& g = D();
    if (g.platformBackend) {
        ImGui_ImplSDL2_Shutdown();
    }
    g.platformBackend = ImGui_ImplSDL2_InitForSDLRenderer(window);
}

void DetachWindow() {
    GuiDevice& g = D();
    if (g.platformBackend) {
        ImGui_ImplSDL2_Shutdown();
        g.platformBackend = false;
    }
}

void ProcessEvent(const SDL_Event& event, const float* designPoint) {
    GuiDevice& g = D();
    if (!g.platformBackend) {
        return;
    }
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: return;  // these arrive as touch 0
        case SDL_MOUSEMOTION:
            if (designPoint) {
                FrameState& f = F();
                f.pointerX = designPoint[0];
                f.pointerY = designPoint[1];
            }
            return;
        default: ImGui_ImplSDL2_ProcessEvent(&event); return;
    }
}

}  // namespace GuiInternal
}  // namespace Engine

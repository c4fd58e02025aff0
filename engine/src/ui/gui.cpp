#include <engine/gui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <engine/display.h>
#include <engine/input.h>
#include <engine/time.h>

#include "../render/fonts.h"
#include "../render/gui_internal.h"
#include "../render/texture.h"

namespace Engine::Gui {
namespace {

// Rectangles here are in GUI space: origin at the top left, y downwards.
struct Box {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
};

struct Command {
    Box box;
    Color color;
    std::optional<Box> clip;
    // Text pieces instead of a filled box when font is set.
    std::string font;
    int fontSize = 0;
    std::vector<TextPiece> pieces;
};

struct Column {
    float x = 0, y = 0, width = 0;
};

struct ScrollState {
    Box view;
    float offset = 0;
    float contentStart = 0;
};

struct State {
    std::uint64_t frame = ~std::uint64_t{0};
    std::vector<Command> commands;
    std::vector<Column> columns;
    std::optional<ScrollState> scroll;
    float lastContentHeight = 0;
    Vec2 pressStart{-1, -1};
    int elements = 0;
};

State& S() {
    static State state;
    std::uint64_t frame = Time::FrameCount();
    if (state.frame != frame) {
        state.frame = frame;
        state.commands.clear();
        state.columns.clear();
        state.scroll.reset();
        state.elements = 0;
        for (const Touch& t : Input::Touches()) {
            if (t.fingerId == Input::GetTouch(0).fingerId && t.phase == TouchPhase::Began) {
                float h = static_cast<float>(Display::Current().height);
                state.pressStart = {t.position.x, h - t.position.y};
            }
        }
    }
    return state;
}

float ScreenWidth() { return static_cast<float>(Display::Current().width); }
float ScreenHeight() { return static_cast<float>(Display::Current().height); }

// The first touch in GUI space, if any.
std::optional<Touch> FirstTouch() {
    if (Input::TouchCount() == 0) {
        return std::nullopt;
    }
    Touch t = Input::GetTouch(0);
    t.position.y = ScreenHeight() - t.position.y;
    return t;
}

Column& Current() {
    State& s = S();
    if (s.columns.empty()) {
        s.columns.push_back({0, 0, ScreenWidth()});
    }
    return s.columns.back();
}

std::optional<Box> CurrentClip() {
    State& s = S();
    if (s.scroll) {
        return s.scroll->view;
    }
    return std::nullopt;
}

// Places a box of height h in the current column and returns it in screen space.
Box Place(float width, float height) {
    Column& c = Current();
    Box box{c.x, c.y, width, height};
    c.y += height;
    State& s = S();
    if (s.scroll) {
        box.y -= s.scroll->offset;
    }
    ++s.elements;
    return box;
}

void AddText(const Box& box, const std::string& text, const Style& style, float wrap, TextAlignment alignment) {
    TextLayout layout = LayoutText(style.font, style.fontSize, {{text, style.textColor}}, wrap, alignment, 1);
    Command cmd;
    cmd.box = box;
    cmd.color = style.textColor;
    cmd.clip = CurrentClip();
    cmd.font = style.font;
    cmd.fontSize = style.fontSize;
    cmd.pieces = std::move(layout.pieces);
    float top = box.y + (box.h - layout.height) / 2;
    for (TextPiece& piece : cmd.pieces) {
        piece.x += box.x + style.padding;
        piece.y += top;
    }
    S().commands.push_back(std::move(cmd));
}

}  // namespace

Style ButtonStyle() { return Style{}; }

Style TextAreaStyle() {
    Style style;
    style.background = {0.02f, 0.03f, 0.06f, 0.82f};
    return style;
}

void BeginVertical(float x, float y, float width) {
    S().columns.push_back({x, y, width > 0 ? width : ScreenWidth() - x});
}

void EndVertical() {
    State& s = S();
    if (!s.columns.empty()) {
        s.columns.pop_back();
    }
}

bool Button(const std::string& label, const Style& style, float minHeight, float maxWidth) {
    State& s = S();
    Column& c = Current();
    float width = maxWidth > 0 ? std::min(maxWidth, c.width) : c.width;
    TextLayout layout = LayoutText(style.font, style.fontSize, {{label, style.textColor}}, 0, TextAlignment::Center, 1);
    float height = std::max(minHeight, layout.height + style.padding * 2);
    Box box = Place(width, height);
    std::optional<Touch> touch = FirstTouch();
    bool held = touch && touch->phase != TouchPhase::Ended && box.Contains(touch->position) &&
                box.Contains(s.pressStart);
    bool pressed = touch && touch->phase == TouchPhase::Ended && box.Contains(touch->position) &&
                   box.Contains(s.pressStart);
    s.commands.push_back({box, held ? style.pressedBackground : style.background, CurrentClip(), "", 0, {}});
    Style centred = style;
    centred.padding = (width - layout.width) / 2;
    AddText(box, label, centred, 0, TextAlignment::Left);
    return pressed;
}

Vec2 BeginScrollView(Vec2 scrollPosition, float minWidth) {
    State& s = S();
    Column& c = Current();
    float width = std::max(minWidth, c.width);
    Box view{c.x, c.y, width, std::max(0.0f, ScreenHeight() - c.y)};
    float maxOffset = std::max(0.0f, s.lastContentHeight - view.h);
    scrollPosition.y = std::clamp(scrollPosition.y, 0.0f, maxOffset);
    scrollPosition.x = 0;
    s.scroll = ScrollState{view, scrollPosition.y, c.y};
    s.columns.push_back({c.x, c.y, width});
    return scrollPosition;
}

void EndScrollView() {
    State& s = S();
    if (!s.scroll) {
        return;
    }
    if (!s.columns.empty()) {
        s.lastContentHeight = s.columns.back().y - s.scroll->contentStart;
        s.columns.pop_back();
        if (!s.columns.empty()) {
            s.columns.back().y = s.scroll->view.y + s.scroll->view.h;
        }
    }
    s.scroll.reset();
}

void TextArea(const std::string& text, const Style& style, float maxWidth) {
    Column& c = Current();
    float width = maxWidth > 0 ? std::min(maxWidth, c.width) : c.width;
    float wrap = style.wordWrap ? std::max(1.0f, width - style.padding * 2) : 0;
    TextLayout layout = LayoutText(style.font, style.fontSize, {{text, style.textColor}}, wrap, TextAlignment::Left, 1);
    Box box = Place(width, layout.height + style.padding * 2);
    S().commands.push_back({box, style.background, CurrentClip(), "", 0, {}});
    AddText(box, text, style, wrap, TextAlignment::Left);
}

int ElementCount() { return S().elements; }

}  // namespace Engine::Gui

namespace Engine::GuiInternal {

void DrawOverlay(DrawList& list, const DrawContext& ui) {
    using namespace Gui;
    State& s = S();
    float H = static_cast<float>(Display::Current().height);
    auto toOutput = [&](float x, float y) { return ui.Map({x, H - y}); };
    std::optional<ClipRect> saved = list.Clip();
    for (const Command& cmd : s.commands) {
        if (cmd.clip) {
            Vec2 a = toOutput(cmd.clip->x, cmd.clip->y), b = toOutput(cmd.clip->x + cmd.clip->w, cmd.clip->y + cmd.clip->h);
            list.SetClip(ClipRect{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x - a.x),
                                  static_cast<int>(b.y - a.y)});
        } else {
            list.SetClip(saved);
        }
        if (cmd.font.empty()) {
            const Box& b = cmd.box;
            Vec2 corners[4] = {toOutput(b.x, b.y + b.h), toOutput(b.x + b.w, b.y + b.h), toOutput(b.x + b.w, b.y),
                               toOutput(b.x, b.y)};
            Vec2 uv[4] = {};
            list.Quad(nullptr, corners, uv, cmd.color);
            continue;
        }
        int raster = std::max(1, static_cast<int>(std::lround(static_cast<float>(cmd.fontSize) * std::max(1.0f, ui.pixelsPerPoint))));
        float toPoints = static_cast<float>(cmd.fontSize) / static_cast<float>(raster);
        for (const TextPiece& piece : cmd.pieces) {
            Texture* texture = PieceTexture(cmd.font, raster, piece.text);
            if (!texture) {
                continue;
            }
            float w = static_cast<float>(texture->Width()) * toPoints, h = static_cast<float>(texture->Height()) * toPoints;
            Vec2 corners[4] = {toOutput(piece.x, piece.y + h), toOutput(piece.x + w, piece.y + h),
                               toOutput(piece.x + w, piece.y), toOutput(piece.x, piece.y)};
            static const Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            list.Quad(texture, corners, uv, piece.color);
        }
    }
    list.SetClip(saved);
}

}  // namespace Engine::GuiInternal

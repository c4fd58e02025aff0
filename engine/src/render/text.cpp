/*
 * Turns a text component's string into coloured quads. ParseRichText splits the markup into runs
 * of one colour, Layout passes them to LayoutText and keeps the result, and Draw puts one textured
 * quad per laid-out piece into the draw list. Measuring and drawing both go through Layout, so
 * unchanged text is laid out once for both.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include <engine/game_object.h>
#include <engine/transform.h>
#include <engine/ui.h>

#include <SDL.h>

#include "draw_list.h"
#include "fonts.h"
#include "geometry.h"
#include "texture.h"

namespace Engine {

struct Text::LayoutCache {
    std::string text;
    std::string font;
    int fontSize = 0;
    float wrap = 0;
    TextAlignment alignment = TextAlignment::Center;
    bool richText = true;
    float lineSpacing = 1;
    Color color;
    TextLayout layout;
};

namespace {

// Accepts an exact name from the table, or # followed by six or eight hex digits. `out` is written
// only on success, so a bad value leaves the caller's colour as it was.
bool ParseColorValue(std::string_view value, Color& out) {
    struct Named {
        const char* name;
        Color color;
    };
    static const Named kNames[] = {
        {"red", {1, 0, 0, 1}},  {"green", {0, 0.5f, 0, 1}}, {"blue", {0, 0, 1, 1}}, {"yellow", {1, 0.92f, 0.016f, 1}},
        {"aqua", {0, 1, 1, 1}}, {"white", {1, 1, 1, 1}},    {"black", {0, 0, 0, 1}}};
    for (const Named& n : kNames) {
        if (value == n.name) {
            out = n.color;
            return true;
        }
    }
    if ((value.size() != 7 && value.size() != 9) || value[0] != '#') {
        return false;
    }
    float channels[4] = {1, 1, 1, 1};
    // Each pass reads two digits. For #ff8000 it runs for i = 0, 1 and 2 and reads 255, 128 and 0,
    // about (1, 0.5, 0); alpha keeps its preset 1.
    for (std::size_t i = 0; i * 2 + 1 < value.size(); ++i) {
        unsigned v = 0;
        const char* begin = value.data() + 1 + i * 2;
        auto [end, error] = std::from_chars(begin, begin + 2, v, 16);
        // from_chars accepts "1g" after one digit, so the end pointer is checked too.
        if (error != std::errc() || end != begin + 2) {
            return false;
        }
        channels[i] = static_cast<float>(v) / 255.0f;
    }
    out = {channels[0], channels[1], channels[2], channels[3]};
    return true;
}

}  // namespace

// Tags nest through a stack whose bottom is defaultColor. "a<color=red>b</color>c" gives three
// runs: a, then b in red, then c in the default again.
std::vector<TextRun> ParseRichText(const std::string& text, Color defaultColor) {
    std::vector<TextRun> runs;
    std::vector<Color> stack{defaultColor};
    std::string current;
    auto flush = [&] {
        if (!current.empty()) {
            if (!runs.empty() && runs.back().color == stack.back()) {
                runs.back().text += current;
            } else {
                runs.push_back({current, stack.back()});
            }
            current.clear();
        }
    };
    std::size_t i = 0;
    while (i < text.size()) {
        // A tag with no '>' or with an unknown colour falls through and stays in the text
        // literally.
        if (text.compare(i, 7, "<color=") == 0) {
            std::size_t close = text.find('>', i);
            Color color;
            if (close != std::string::npos &&
                ParseColorValue(std::string_view(text).substr(i + 7, close - i - 7), color)) {
                flush();
                stack.push_back(color);
                i = close + 1;
                continue;
            }
        } else if (text.compare(i, 8, "</color>") == 0 && stack.size() > 1) {
            // The size check above keeps the default colour on the stack; a stray closing tag is
            // shown as text.
            flush();
            stack.pop_back();
            i += 8;
            continue;
        }
        current += text[i++];
    }
    flush();
    return runs;
}

std::string Text::PlainText() const {
    if (!richText) {
        return text;
    }
    std::string plain;
    for (const TextRun& run : ParseRichText(text, color)) {
        plain += run.text;
    }
    return plain;
}

// The cache key holds every input of the layout. A new field that affects LayoutText must be
// compared and stored here as well, or a stale layout is returned.
const Text::LayoutCache& Text::Layout() const {
    if (!mLayout) {
        mLayout = std::make_shared<LayoutCache>();
        mLayout->fontSize = -1;
    }
    LayoutCache& cache = *mLayout;
    float wrap = size.x > 0 ? size.x : 0;
    if (cache.text != text || cache.font != font || cache.fontSize != fontSize || cache.wrap != wrap ||
        cache.alignment != alignment || cache.richText != richText || cache.lineSpacing != lineSpacing ||
        cache.color != color) {
        cache.text = text;
        cache.font = font;
        cache.fontSize = fontSize;
        cache.wrap = wrap;
        cache.alignment = alignment;
        cache.richText = richText;
        cache.lineSpacing = lineSpacing;
        cache.color = color;
        std::vector<TextRun> runs = richText ? ParseRichText(text, color) : std::vector<TextRun>{{text, color}};
        cache.layout = LayoutText(font, fontSize, runs, wrap, alignment, lineSpacing);
    }
    return cache;
}

Vec2 Text::PreferredSize() const {
    const TextLayout& layout = Layout().layout;
    return {layout.width, layout.height};
}

Vec2 Text::DrawSize() const {
    Vec2 preferred = PreferredSize();
    return {size.x > 0 ? size.x : preferred.x, size.y > 0 ? size.y : preferred.y};
}

void Text::Draw(DrawList& list, const DrawContext& context) const {
    if (text.empty() || fontSize <= 0) {
        return;
    }
    const TextLayout& layout = Layout().layout;
    Vec2 box = DrawSize();
    Vec3 lossy = GetTransform().GetLossyScale();
    float scale = std::max(std::abs(lossy.x), std::abs(lossy.y)) * context.pixelsPerPoint;
    // Rasterise near the size it is shown at: sharp when magnified, cheap otherwise.
    int raster = std::max(1, static_cast<int>(std::lround(static_cast<float>(fontSize) * std::max(1.0f, scale))));
    // Converts raster pixels back to layout units. With fontSize 20 and scale 1.5, raster is 30
    // and a texture 90 pixels wide covers 60 units.
    float toPoints = static_cast<float>(fontSize) / static_cast<float>(raster);
    float left = -pivot.x * box.x;
    // Centres the text vertically in the box. With pivot.y 0.5, a box 100 high and a layout 40
    // high, top is 50 - 30 = 20, so the text spans 20 down to -20.
    float top = (1 - pivot.y) * box.y - (box.y - layout.height) / 2;
    float alpha = context.alpha;
    auto drawPieces = [&](Vec2 offset, const Color* override) {
        for (const TextPiece& piece : layout.pieces) {
            Texture* texture = PieceTexture(font, raster, piece.text);
            if (!texture) {
                continue;
            }
            float w = static_cast<float>(texture->Width()) * toPoints;
            float h = static_cast<float>(texture->Height()) * toPoints;
            float x0 = left + piece.x + offset.x, y1 = top - piece.y + offset.y;
            Vec2 corners[4] = {LocalToOutput(*this, {x0, y1 - h}, context),
                               LocalToOutput(*this, {x0 + w, y1 - h}, context),
                               LocalToOutput(*this, {x0 + w, y1}, context), LocalToOutput(*this, {x0, y1}, context)};
            // The corners start at the bottom left with y upwards, while the texture's rows run
            // downwards, so v is 1 at the bottom.
            static const Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            Color c = override ? *override : piece.color;
            // An outline replaces the piece's colour, so it takes the text's own alpha here to
            // fade along with it.
            c.a *= alpha * (override ? color.a : 1);
            if (c.a > 0) {
                list.Quad(texture, corners, uv, c);
            }
        }
    };
    // The outline is the same text drawn at eight offsets, before the fill so that the fill covers
    // it.
    if (outlineWidth > 0 && outlineColor.a > 0) {
        float o = static_cast<float>(outlineWidth);
        const Vec2 offsets[8] = {{-o, 0}, {o, 0}, {0, -o}, {0, o}, {-o, -o}, {o, o}, {-o, o}, {o, -o}};
        for (Vec2 offset : offsets) {
            drawPieces(offset, &outlineColor);
        }
    }
    drawPieces({0, 0}, nullptr);
}

}  // namespace Engine

/*
 * Turns strings into positioned pieces of text and into textures to draw them with, using SDL_ttf.
 * LayoutText splits coloured runs into tokens, measures them, and arranges them into wrapped and
 * aligned lines. PieceTexture renders a string once and serves it from a cache afterwards. Both
 * get their font from FindFont, which opens each path and size on demand and falls back to the
 * body font. Fonts and textures live in one shared state that the reset hook empties.
 */
#include "fonts.h"

#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include <engine/platform_log.h>
#include <engine/resources.h>
#include <engine/statics.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include "texture.h"

namespace Engine {
namespace {

// Pieces change with every new number on screen; between frames the cache is emptied
// when it has grown past this, which costs one re-render of what is visible.
constexpr std::size_t kMaxPieces = 4096;

// The fonts open in the process and the text drawn with them: TrueType's library state,
// shared by every world. Closed when the process ends, and with the other process-wide
// holders (Engine::Statics).
struct FontState {
    bool started = false;
    // Keyed by path and pixel size. A value may be the body font standing in for a missing one, or
    // null when that is missing too.
    std::map<std::pair<std::string, int>, TTF_Font*> fonts;
    // The resource paths said to hold no font, said once.
    std::set<std::string> reported;
    // Owns the textures; PieceTexture hands out plain pointers into this map.
    std::unordered_map<std::string, std::unique_ptr<Texture>> pieces;

    void CloseFonts() {
        // A missing font's entry shares the body font: close each font once.
        std::set<TTF_Font*> open;
        for (auto& [key, font] : fonts) {
            if (font) {
                open.insert(font);
            }
        }
        for (TTF_Font* font : open) {
            TTF_CloseFont(font);
        }
        fonts.clear();
    }
    // Fonts must be closed while the library is still up, so TTF_Quit comes last.
    ~FontState() {
        CloseFonts();
        if (TTF_WasInit()) {
            TTF_Quit();
        }
    }
};

FontState& Fonts() {
    static FontState state;
    return state;
}

// A failed start is not remembered, so the next call tries again.
bool StartFonts() {
    FontState& state = Fonts();
    if (!state.started) {
        state.started = TTF_WasInit() || TTF_Init() == 0;
    }
    return state.started;
}

// Empty text and text that cannot be measured both have width 0.
float Measure(TTF_Font* font, const std::string& text) {
    int w = 0, h = 0;
    if (text.empty() || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) {
        return 0;
    }
    return static_cast<float>(w);
}

struct Token {
    std::string text;
    Color color;
    bool space = false;
    bool newline = false;
};

// Splits runs into words, stretches of spaces, and line breaks: "ab  c\nd" gives "ab", two spaces,
// "c", a break and "d". Comparing single bytes works for UTF-8, where a space or line break never
// occurs inside a longer character. Tokens do not cross runs, so each has one colour.
std::vector<Token> Tokenise(const std::vector<TextRun>& runs) {
    std::vector<Token> tokens;
    for (const TextRun& run : runs) {
        std::size_t i = 0;
        while (i < run.text.size()) {
            char c = run.text[i];
            if (c == '\n') {
                tokens.push_back({"", run.color, false, true});
                ++i;
            } else if (c == ' ') {
                std::size_t j = i;
                while (j < run.text.size() && run.text[j] == ' ') {
                    ++j;
                }
                tokens.push_back({run.text.substr(i, j - i), run.color, true, false});
                i = j;
            } else {
                std::size_t j = i;
                while (j < run.text.size() && run.text[j] != ' ' && run.text[j] != '\n') {
                    ++j;
                }
                tokens.push_back({run.text.substr(i, j - i), run.color, false, false});
                i = j;
            }
        }
    }
    return tokens;
}

}  // namespace

// The cache owns the returned font, so callers must not close it, and it is gone after a reset.
// Returns null if the library does not start or neither the requested font nor the body font
// opens.
TTF_Font* FindFont(const std::string& path, int pixelSize) {
    if (!StartFonts()) {
        return nullptr;
    }
    // Clamped before the key is made, so sizes 600 and 512 share one entry.
    pixelSize = std::clamp(pixelSize, 1, 512);
    auto key = std::make_pair(path, pixelSize);
    auto& fonts = Fonts().fonts;
    if (auto it = fonts.find(key); it != fonts.end()) {
        return it->second;
    }
    TTF_Font* font = nullptr;
    std::string file = Resources::Locate(path, {".ttf", ".otf", ""});
    if (!file.empty()) {
        font = TTF_OpenFont(file.c_str(), pixelSize);
    }
    if (!font) {
        // Recorded by path alone, so a font missing at several sizes is logged once.
        if (Fonts().reported.insert(path).second) {
            PlatformLog::Write(LogCategory::Error, "No font at the resource path '" + path + "'");
        }
        // The test ends the recursion when the body font is itself the missing one.
        if (path != "Fonts/body") {
            font = FindFont("Fonts/body", pixelSize);
        }
    }
    // Stored even when null or borrowed, so a missing file is not searched for again on each call.
    fonts.emplace(key, font);
    return font;
}

// Positions are relative to the top left of the text, with y growing downwards. A wrapWidth of 0
// or less turns wrapping off, and without a font the layout comes back empty.
TextLayout LayoutText(const std::string& fontPath, int fontSize, const std::vector<TextRun>& runs, float wrapWidth,
                      TextAlignment alignment, float lineSpacing) {
    TextLayout layout;
    TTF_Font* font = FindFont(fontPath, fontSize);
    if (!font) {
        return layout;
    }
    float lineHeight = static_cast<float>(TTF_FontHeight(font));
    // Rounded so that lines start at whole units: a line skip of 25 with a spacing of 1.5 gives
    // 38.
    float advance = std::round(static_cast<float>(TTF_FontLineSkip(font)) * lineSpacing);
    layout.lineHeight = lineHeight;

    struct Line {
        std::vector<TextPiece> pieces;
        float width = 0;
    };
    std::vector<Line> lines(1);
    auto place = [&](const Token& token, float width) {
        Line& line = lines.back();
        // A token that directly follows a piece of the same colour is joined to it, so "Hi", a
        // space and "you" become one piece and need one texture.
        if (!line.pieces.empty() && line.pieces.back().color == token.color &&
            line.pieces.back().x + line.pieces.back().width == line.width) {
            line.pieces.back().text += token.text;
            line.pieces.back().width += width;
        } else {
            line.pieces.push_back({token.text, token.color, line.width, 0, width});
        }
        line.width += width;
    };
    for (const Token& token : Tokenise(runs)) {
        if (token.newline) {
            lines.emplace_back();
            continue;
        }
        float width = Measure(font, token.text);
        if (token.space) {
            // Leading spaces are kept only on the first line; after a wrap or a line break they
            // are dropped.
            if (!lines.back().pieces.empty() || lines.size() == 1) {
                place(token, width);
            }
            continue;
        }
        // With wrapWidth 100, a line at 70 and a word of 40 make 110, so the word moves down. A
        // line still at width 0 accepts any word, so one wider than the limit stays whole and
        // sticks out.
        if (wrapWidth > 0 && lines.back().width > 0 && lines.back().width + width > wrapWidth) {
            // Trailing spaces of the broken line do not count.
            Line& line = lines.back();
            while (!line.pieces.empty() && line.pieces.back().text.find_first_not_of(' ') == std::string::npos) {
                line.width -= line.pieces.back().width;
                line.pieces.pop_back();
            }
            lines.emplace_back();
        }
        place(token, width);
    }
    float y = 0;
    for (Line& line : lines) {
        layout.width = std::max(layout.width, line.width);
    }
    // Without wrapping, lines are aligned against the widest of them.
    float box = wrapWidth > 0 ? wrapWidth : layout.width;
    for (Line& line : lines) {
        // In a box of 200, a line of 120 moves by 40 when centred and by 80 when right-aligned.
        float shift = alignment == TextAlignment::Left     ? 0
                      : alignment == TextAlignment::Center ? (box - line.width) / 2
                                                           : box - line.width;
        for (TextPiece& piece : line.pieces) {
            if (piece.text.find_first_not_of(' ') == std::string::npos) {
                continue;  // spaces only move what follows
            }
            piece.x += shift;
            piece.y = y;
            layout.pieces.push_back(std::move(piece));
        }
        y += advance;
    }
    // The last line adds its own height, not a full advance: three lines with advance 30 and
    // height 28 make 88. There is at least one line, so empty text is still one line tall.
    layout.height = lines.empty() ? 0 : advance * static_cast<float>(lines.size() - 1) + lineHeight;
    if (wrapWidth > 0) {
        layout.width = wrapWidth;
    }
    return layout;
}

// The pointer belongs to the cache and is valid until the cache is cleared or trimmed, so look it
// up again rather than keep it. Returns null for empty text, a missing font or failed rendering;
// failures are not cached.
Texture* PieceTexture(const std::string& fontPath, int pixelSize, const std::string& text) {
    if (text.empty()) {
        return nullptr;
    }
    // The separator keeps the fields apart: without it, size 1 with text "23" and size 12 with
    // text "3" would share a key.
    std::string key = fontPath + '\x1f' + std::to_string(pixelSize) + '\x1f' + text;
    auto& pieces = Fonts().pieces;
    if (auto it = pieces.find(key); it != pieces.end()) {
        return it->second.get();
    }
    TTF_Font* font = FindFont(fontPath, pixelSize);
    if (!font) {
        return nullptr;
    }
    // Rendered in white and with no colour in the key, so one texture can be tinted to serve every
    // colour.
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surface) {
        return nullptr;
    }
    auto texture = std::make_unique<Texture>(surface);
    Texture* raw = texture.get();
    pieces.emplace(std::move(key), std::move(texture));
    return raw;
}

void ClearTextCache() { Fonts().pieces.clear(); }

// Empties the whole cache rather than its oldest entries, as no order of use is kept. Call it only
// when no pointer from PieceTexture is still in use.
void TrimTextCache() {
    if (Fonts().pieces.size() > kMaxPieces) {
        Fonts().pieces.clear();
    }
}

}  // namespace Engine

namespace {
// Fonts are opened again, and a missing one said again, after every other process-wide
// holder is back at its start (Engine::Statics).
const Engine::Statics::ResetHook kResetHook{"Engine::Fonts", Engine::Statics::ResetRank::Settings, [] {
                                                // The library itself stays started; only fonts,
                                                // textures and the list of reported paths go.
                                                auto& state = Engine::Fonts();
                                                state.pieces.clear();
                                                state.reported.clear();
                                                state.CloseFonts();
                                            }};

}  // namespace

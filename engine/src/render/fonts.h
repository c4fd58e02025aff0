#pragma once
// Fonts (SDL2_ttf), text layout and the cache of rendered pieces of text.

#include <memory>
#include <string>
#include <vector>

#include <engine/math.h>
#include <engine/ui.h>

typedef struct _TTF_Font TTF_Font;

namespace Engine {

class Texture;

// The font of a resource path at a pixel size; nullptr (logged once) when missing.
TTF_Font* FindFont(const std::string& path, int pixelSize);

struct TextPiece {
    std::string text;
    Color color;
    float x = 0;  // from the block's left edge
    float y = 0;  // line top, downwards from the block's top edge
    float width = 0;
};

struct TextLayout {
    std::vector<TextPiece> pieces;
    float width = 0;
    float height = 0;
    float lineHeight = 0;
};

// Lays runs out in lines of at most `wrapWidth` (0: no wrapping) at `fontSize`.
TextLayout LayoutText(const std::string& font, int fontSize, const std::vector<TextRun>& runs, float wrapWidth,
                      TextAlignment alignment, float lineSpacing);

// The piece rendered in white at `pixelSize` (tinted when drawn); nullptr for empty text.
Texture* PieceTexture(const std::string& font, int pixelSize, const std::string& text);
void ClearTextCache();
// Between frames only: drops the cache when it has grown too large.
void TrimTextCache();

}  // namespace Engine

#pragma once
// A small immediate-mode GUI, drawn over everything, for tools such as the log window.
// Calls are made from a component's OnGui hook; each call lays out and draws its
// element in the current frame and answers the input of that frame. Coordinates are
// design-screen points with the origin at the top left (y grows downwards), as GUI code
// traditionally counts them. Elements are stacked in a vertical column.

#include <string>

#include <engine/math.h>

namespace Engine::Gui {

struct Style {
    int fontSize = 16;
    Color textColor{0.92f, 0.94f, 0.98f, 1};
    Color background{0.12f, 0.14f, 0.2f, 0.88f};
    Color pressedBackground{0.25f, 0.3f, 0.45f, 0.95f};
    float padding = 10;
    bool wordWrap = true;
    std::string font = "Fonts/body";
};

Style ButtonStyle();
Style TextAreaStyle();

// A vertical column starting at (x, y), `width` wide.
void BeginVertical(float x = 0, float y = 0, float width = 0);
void EndVertical();
// A button of at least `minHeight` and at most `maxWidth` (0: the column's width); true in
// the frame in which a touch that began on it ended on it.
bool Button(const std::string& label, const Style& style, float minHeight = 0, float maxWidth = 0);
// A scroll view filling the rest of the column; returns the scroll position to keep.
Vec2 BeginScrollView(Vec2 scrollPosition, float minWidth = 0);
void EndScrollView();
// A block of text, `maxWidth` wide at most (0: the column's width), as high as it needs.
void TextArea(const std::string& text, const Style& style, float maxWidth = 0);

// For the renderer and tests: what the GUI drew this frame.
int ElementCount();

}  // namespace Engine::Gui

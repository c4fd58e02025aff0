#pragma once
// The base of everything that draws: sprites, images, texts and particle effects.
//
// Where a graphic is drawn depends on its place in the tree:
//  - below an object with a Canvas it is UI: positions are design-screen points (the
//    720 x 1280 design screen, origin at the lower left), drawn above the world in
//    hierarchy order (a later sibling on top), canvases ordered by their sortingOrder;
//  - anywhere else it is in the world, seen through the main camera, ordered by
//    sortingOrder and then by hierarchy order.
// A graphic covers `size` (local units, scaled by the object's scale) around its object's
// position; `pivot` is the point of that box which sits at the position ((0.5, 0.5) is
// the centre, (0, 0) the lower-left corner).

#include <engine/component.h>
#include <engine/math.h>

namespace Engine {

class DrawList;
struct DrawContext;

class Graphic : public Component {
public:
    Vec2 size;  // 0 x 0: the graphic's natural size (see DrawSize)
    Vec2 pivot{0.5f, 0.5f};
    Color color = Color::White();
    int sortingOrder = 0;       // world graphics only
    bool raycastTarget = true;  // UI graphics only: takes part in touch hit tests

    Color GetColor() const { return color; }
    void SetColor(Color newColor) { color = newColor; }
    Vec2 GetSize() const { return size; }
    void SetSize(Vec2 newSize) { size = newSize; }

    // The box that is drawn, in local units before the object's scale.
    virtual Vec2 DrawSize() const { return size; }
    // The drawn box in the space it is drawn in (design points for UI, world units
    // otherwise), rotation ignored.
    Rect GetRect() const;
    // True when this graphic lies below a Canvas.
    bool IsUI() const;

    // Adds this graphic's triangles; called by the renderer for active graphics only.
    virtual void Draw(DrawList& list, const DrawContext& context) const = 0;
};

// Marks the root of a UI tree.
class Canvas : public Component {
public:
    int sortingOrder = 0;
};

}  // namespace Engine

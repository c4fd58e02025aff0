#pragma once
// Where a graphic's box lands in output pixels.

#include <engine/graphic.h>
#include <engine/sprite.h>

#include "draw_list.h"

namespace Engine {

// The corners (lower-left, lower-right, upper-right, upper-left) of the part
// [fx0, fx1] x [fy0, fy1] (fractions of the box) of a box of `size` local units, placed
// by the graphic's transform and pivot.
void BoxCorners(const Graphic& graphic, Vec2 size, const DrawContext& context, Vec2 out[4], float fx0 = 0,
                float fx1 = 1, float fy0 = 0, float fy1 = 1);

// A point of the graphic's local box (in local units relative to its position) in output pixels.
Vec2 LocalToOutput(const Graphic& graphic, Vec2 local, const DrawContext& context);

// Rim points of an ellipse or rounded rectangle filling the box, in output pixels.
// With fills below 1 the shape covers that part of the box from its left and bottom edges.
std::vector<Vec2> ShapeRim(const Graphic& graphic, Vec2 size, int shape, float cornerRadius, const DrawContext& context,
                           float fillX = 1, float fillY = 1);

// Draws a sprite stretched over the box (or a plain shape), the first fillX and fillY of it.
void DrawSprite(const Graphic& graphic, const SpriteRef& sprite, ShapeKind shape, float cornerRadius, Vec2 box,
                bool flipX, bool flipY, DrawList& list, const DrawContext& context, float fillX, float fillY);

// The soft round dot used for particles without a sprite.
Texture* DotTexture();

}  // namespace Engine

/*
 * Sizes an image's box, trims it by the fill amount and hands it to DrawSprite.
 */
#include <algorithm>

#include <engine/ui.h>

#include "draw_list.h"
#include "geometry.h"

namespace Engine {

void Image::SetFillAmount(float amount) { fillAmount = std::clamp(amount, 0.0f, 1.0f); }

// One nonzero component is enough for the explicit size to be used whole.
Vec2 Image::DrawSize() const {
    if (size.x != 0 || size.y != 0) {
        return size;
    }
    return sprite ? sprite->Size() : Vec2{100, 100};
}

void Image::Draw(DrawList& list, const DrawContext& context) const {
    Vec2 box = DrawSize();
    float fillX = 1, fillY = 1;
    float amount = std::clamp(fillAmount, 0.0f, 1.0f);
    if (fillMethod == FillMethod::Horizontal) {
        fillX = amount;
    } else if (fillMethod == FillMethod::Vertical) {
        fillY = amount;
    }
    if (fillX <= 0 || fillY <= 0) {
        return;
    }
    // The box only shrinks, so the sprite fits inside it, placed by the same pivot: a square
    // sprite in 200 x 100 draws at 100 x 100.
    if (preserveAspect && sprite && sprite->Size().x > 0 && sprite->Size().y > 0) {
        float aspect = sprite->Size().x / sprite->Size().y;
        if (box.x / box.y > aspect) {
            box.x = box.y * aspect;
        } else {
            box.y = box.x / aspect;
        }
    }
    DrawSprite(*this, sprite, shape, cornerRadius, box, false, false, list, context, fillX, fillY);
}

}  // namespace Engine

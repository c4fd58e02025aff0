/*
 * Gives a graphic's world rectangle and whether it sits under a Canvas. The rectangle leaves
 * rotation out, and absolute scale keeps its size positive: width 100 at scale -2 gives 200.
 */
#include <engine/game_object.h>
#include <engine/graphic.h>
#include <engine/transform.h>

namespace Engine {

Rect Graphic::GetRect() const {
    const Transform& t = GetTransform();
    Vec3 position = t.GetPosition();
    Vec3 scale = t.GetLossyScale();
    Vec2 box = DrawSize();
    float w = box.x * std::abs(scale.x), h = box.y * std::abs(scale.y);
    return {position.x - pivot.x * w, position.y - pivot.y * h, w, h};
}

bool Graphic::IsUI() const { return GetGameObject().GetComponentInParent<Canvas>() != nullptr; }

}  // namespace Engine

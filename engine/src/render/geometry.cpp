/*
 * Turns points of a graphic's local box into output pixels and builds the soft dot used for
 * particles. Each point is scaled by the transform's lossy scale, rotated about the graphic's
 * position, moved to that position and only then passed to the context's Map; changing that order
 * would shear or displace rotated graphics. ShapeRim sends each rim point through LocalToOutput,
 * while BoxCorners repeats the same steps so that it reads the transform once for four corners.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <engine/game_object.h>
#include <engine/sprite.h>
#include <engine/transform.h>

#include <SDL.h>

#include "texture.h"

namespace Engine {

Vec2 LocalToOutput(const Graphic& graphic, Vec2 local, const DrawContext& context) {
    const Transform& t = graphic.GetTransform();
    Vec3 scale = t.GetLossyScale();
    Vec3 position = t.GetPosition();
    float radians = t.GetRotation() * kDegToRad;
    float c = std::cos(radians), s = std::sin(radians);
    float x = local.x * scale.x, y = local.y * scale.y;
    Vec2 world{position.x + x * c - y * s, position.y + x * s + y * c};
    return context.Map(world);
}

void BoxCorners(const Graphic& graphic, Vec2 size, const DrawContext& context, Vec2 out[4], float fx0, float fx1,
                float fy0, float fy1) {
    const Transform& t = graphic.GetTransform();
    Vec3 scale = t.GetLossyScale();
    Vec3 position = t.GetPosition();
    float rotation = t.GetRotation();
    // Measuring from the pivot puts the pivot itself on the graphic's position. With pivot 0.5,
    // size 100 and scale 2, the full box runs from -100 to 100, and fx1 = 0.25 ends it at -50.
    float x0 = (fx0 - graphic.pivot.x) * size.x * scale.x, x1 = (fx1 - graphic.pivot.x) * size.x * scale.x;
    float y0 = (fy0 - graphic.pivot.y) * size.y * scale.y, y1 = (fy1 - graphic.pivot.y) * size.y * scale.y;
    Vec2 local[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    // Unrotated boxes skip the sine and cosine; the result is the same as with an angle of zero.
    if (rotation == 0) {
        for (int i = 0; i < 4; ++i) {
            out[i] = context.Map({position.x + local[i].x, position.y + local[i].y});
        }
        return;
    }
    float radians = rotation * kDegToRad;
    float c = std::cos(radians), s = std::sin(radians);
    for (int i = 0; i < 4; ++i) {
        out[i] =
            context.Map({position.x + local[i].x * c - local[i].y * s, position.y + local[i].x * s + local[i].y * c});
    }
}

std::vector<Vec2> ShapeRim(const Graphic& graphic, Vec2 size, int shape, float cornerRadius, const DrawContext& context,
                           float fillX, float fillY) {
    std::vector<Vec2> rim;
    float left = -graphic.pivot.x * size.x, bottom = -graphic.pivot.y * size.y;
    // Half extents of the filled part, which stays anchored at the left and bottom edges: size
    // 100, pivot 0.5 and fillX 0.5 give left = -50, hw = 25 and cx = -25, so the shape covers -50
    // to 0.
    float hw = size.x * fillX / 2, hh = size.y * fillY / 2;
    float cx = left + hw, cy = bottom + hh;
    constexpr float kPi = 3.14159265f;
    if (shape == static_cast<int>(ShapeKind::Ellipse)) {
        constexpr int kSegments = 40;
        for (int i = 0; i < kSegments; ++i) {
            float a = 2 * kPi * static_cast<float>(i) / kSegments;
            rim.push_back(LocalToOutput(graphic, {cx + hw * std::cos(a), cy + hh * std::sin(a)}, context));
        }
        return rim;
    }
    // The radius cannot exceed half of either filled side, otherwise the corner centres below
    // would cross over.
    float r = std::min({cornerRadius, hw, hh});
    constexpr int kCornerSegments = 8;
    const Vec2 centres[4] = {{hw - r, hh - r}, {-hw + r, hh - r}, {-hw + r, -hh + r}, {hw - r, -hh + r}};
    for (int corner = 0; corner < 4; ++corner) {
        for (int i = 0; i <= kCornerSegments; ++i) {
            // Corners follow the centres counter-clockwise from the upper right, a quarter turn
            // each: corner 1 at i = 4 gives 1.5 * 90 = 135 degrees. Both ends of each arc are
            // included, so the straight sides are simply the gaps between arcs.
            float a = (static_cast<float>(corner) + static_cast<float>(i) / kCornerSegments) * kPi / 2;
            rim.push_back(LocalToOutput(
                graphic, {cx + centres[corner].x + r * std::cos(a), cy + centres[corner].y + r * std::sin(a)},
                context));
        }
    }
    return rim;
}

Texture* DotTexture() {
    static std::unique_ptr<Texture> dot = [] {
        constexpr int kSize = 64;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32);
        auto* pixels = static_cast<Uint8*>(surface->pixels);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                float dx = (static_cast<float>(x) + 0.5f) / kSize * 2 - 1;
                float dy = (static_cast<float>(y) + 0.5f) / kSize * 2 - 1;
                float d = std::sqrt(dx * dx + dy * dy);
                float a = std::clamp(1.0f - d, 0.0f, 1.0f);
                // Steepening the falloff leaves a solid core and a soft edge: at d = 0.5 this
                // gives 0.9, squared below to 0.81, so alpha is 206.
                a = std::min(1.0f, a * 1.8f);
                Uint8* p =
                    pixels + static_cast<std::ptrdiff_t>(y) * surface->pitch + static_cast<std::ptrdiff_t>(x) * 4;
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<Uint8>(a * a * 255);
            }
        }
        return std::make_unique<Texture>(surface);
    }();
    return dot.get();
}

}  // namespace Engine

#pragma once
// The triangles of one frame, gathered from the graphics in draw order and drawn in
// batches: consecutive triangles with the same texture, blend mode and clip rectangle go
// to the renderer in one call, so a change of texture is what breaks a batch.

#include <cstdint>
#include <optional>
#include <vector>

#include <engine/math.h>

#include <SDL.h>

namespace Engine {

class Texture;

// Maps points of the space a graphic is drawn in (world units or design points) to
// output pixels (origin at the top left).
struct DrawContext {
    // output = (x * scaleX + offsetX, y * scaleY + offsetY); scaleY is negative because
    // output rows grow downwards.
    float scaleX = 1;
    float scaleY = -1;
    float offsetX = 0;
    float offsetY = 0;
    // Output pixels per design point, for choosing text raster sizes.
    float pixelsPerPoint = 1;
    float alpha = 1;
    bool ui = false;

    Vec2 Map(Vec2 p) const { return {p.x * scaleX + offsetX, p.y * scaleY + offsetY}; }
};

struct ClipRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const ClipRect&) const = default;
};

class DrawList {
public:
    void Reset(SDL_Renderer* renderer, std::uint64_t rendererId);
    void SetClip(std::optional<ClipRect> clip) { mClip = clip; }
    const std::optional<ClipRect>& Clip() const { return mClip; }

    // A textured (or, without texture, plain) quad; corners in output pixels in the order
    // lower-left, lower-right, upper-right, upper-left; uv the same order.
    void Quad(Texture* texture, const Vec2 corners[4], const Vec2 uv[4], Color color, bool additive = false);
    // A convex polygon given as a fan around `center` (plain colour, output pixels).
    void Fan(Vec2 center, const std::vector<Vec2>& rim, Color color);
    // Draws every batch and empties the list.
    void Flush();

    int Batches() const { return mBatchesDrawn; }
    int Triangles() const { return mTrianglesDrawn; }
    SDL_Renderer* Renderer() const { return mRenderer; }
    std::uint64_t RendererId() const { return mRendererId; }

private:
    struct Batch {
        SDL_Texture* texture;
        bool additive;
        std::optional<ClipRect> clip;
        int firstVertex;
        int firstIndex;
        int indexCount;
        bool quadsOnly;  // four vertices per quad, nothing else
    };
    Batch& BatchFor(SDL_Texture* texture, bool additive);
    // The software renderer's fast path for batches of axis-aligned quads.
    bool DrawCopies(const Batch& batch, int vertexEnd);

    SDL_Renderer* mRenderer = nullptr;
    std::uint64_t mRendererId = 0;
    bool mSoftware = false;
    std::optional<ClipRect> mClip;
    std::vector<SDL_Vertex> mVertices;
    std::vector<int> mIndices;
    std::vector<Batch> mBatches;
    int mBatchesDrawn = 0;
    int mTrianglesDrawn = 0;
};

SDL_Color ToSdl(Color c, float alpha = 1);

}  // namespace Engine

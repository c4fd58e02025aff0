/*
 * Gathers coloured and textured triangles into shared vertex and index arrays and hands them to
 * SDL batch by batch, in the order they were added. Quad and Fan append geometry to the batch that
 * BatchFor picks, and Flush draws the batches and empties the arrays. Reset comes first, because
 * it sets the renderer that textures are looked up for. On SDL's software renderer, batches made
 * only of axis-aligned quads are drawn as fills and copies instead of triangles.
 */
#include "draw_list.h"

#include <algorithm>
#include <cmath>

#include "texture.h"

namespace Engine {

// The extra alpha scales only the colour's own alpha, and the product is clamped, not the factors.
// A channel of 0.5 gives 127.5 + 0.5 = 128.
SDL_Color ToSdl(Color c, float alpha) {
    // Clamped to [0, 1] first, so adding a half and truncating rounds to nearest.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    auto byte = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a * alpha)};
}

// Drops whatever was gathered but not flushed, and clears the clip. The drawn counters restart
// only here, so they add up over several flushes. A null renderer is allowed and counts as not
// software.
void DrawList::Reset(SDL_Renderer* renderer, std::uint64_t rendererId) {
    mRenderer = renderer;
    mRendererId = rendererId;
    SDL_RendererInfo info;
    mSoftware = renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    mClip.reset();
    mVertices.clear();
    mIndices.clear();
    mBatches.clear();
    mBatchesDrawn = 0;
    mTrianglesDrawn = 0;
}

// Only the last batch is a candidate, since joining an earlier one would change the drawing order:
// textures A, A, B, A make three batches. The reference holds only until the next batch is added.
DrawList::Batch& DrawList::BatchFor(SDL_Texture* texture, bool additive) {
    if (mBatches.empty() || mBatches.back().texture != texture || mBatches.back().additive != additive ||
        mBatches.back().clip != mClip) {
        // The batch starts where the shared arrays end now, so its geometry must be appended
        // before another batch is opened.
        mBatches.push_back(
            {texture, additive, mClip, static_cast<int>(mVertices.size()), static_cast<int>(mIndices.size()), 0, true});
    }
    return mBatches.back();
}

// A texture that has no native form for this renderer draws nothing, rather than falling back to a
// plain quad.
void DrawList::Quad(Texture* texture, const Vec2 corners[4], const Vec2 uv[4], Color color, bool additive) {
    SDL_Texture* native = texture && mRenderer ? texture->On(mRenderer, mRendererId) : nullptr;
    if (texture && !native) {
        return;
    }
    Batch& batch = BatchFor(native, additive);
    // Indices count from the batch's first vertex, because Flush passes a pointer to that vertex.
    // The second quad of a batch has base 4 and indices 4, 5, 6, 4, 6, 7.
    int base = static_cast<int>(mVertices.size()) - batch.firstVertex;
    SDL_Color c = ToSdl(color);
    for (int i = 0; i < 4; ++i) {
        mVertices.push_back({{corners[i].x, corners[i].y}, c, {uv[i].x, uv[i].y}});
    }
    for (int i : {0, 1, 2, 0, 2, 3}) {
        mIndices.push_back(base + i);
    }
    batch.indexCount += 6;
}

// The rim is closed: the last triangle wraps round to the first rim point. With four points the
// triangles are (0,1,2), (0,2,3), (0,3,4) and (0,4,1), where 0 is the center.
void DrawList::Fan(Vec2 center, const std::vector<Vec2>& rim, Color color) {
    if (rim.size() < 2) {
        return;
    }
    Batch& batch = BatchFor(nullptr, false);
    // A fan has rim.size() + 1 vertices, which breaks the four-vertex stride of DrawCopies. Plain
    // quads sharing this batch are then drawn as triangles too.
    batch.quadsOnly = false;
    int base = static_cast<int>(mVertices.size()) - batch.firstVertex;
    SDL_Color c = ToSdl(color);
    mVertices.push_back({{center.x, center.y}, c, {0, 0}});
    for (Vec2 p : rim) {
        mVertices.push_back({{p.x, p.y}, c, {0, 0}});
    }
    int n = static_cast<int>(rim.size());
    for (int i = 0; i < n; ++i) {
        mIndices.push_back(base);
        mIndices.push_back(base + 1 + i);
        mIndices.push_back(base + 1 + (i + 1) % n);
    }
    batch.indexCount += n * 3;
}

namespace {

// The software renderer rasterises triangles one pixel at a time; plain axis-aligned
// quads are much cheaper as scaled copies. True when the quad at `v` was drawn that way.
bool CopyQuad(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Vertex* v) {
    if (v[0].position.y != v[1].position.y || v[2].position.y != v[3].position.y ||
        v[0].position.x != v[3].position.x || v[1].position.x != v[2].position.x) {
        return false;
    }
    // One vertex can speak for the whole quad, as Quad gives all four the same colour.
    const SDL_Color c = v[0].color;
    float x0 = std::min(v[0].position.x, v[1].position.x), x1 = std::max(v[0].position.x, v[1].position.x);
    float y0 = std::min(v[0].position.y, v[3].position.y), y1 = std::max(v[0].position.y, v[3].position.y);
    SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
    if (!texture) {
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(renderer, &dst);
        return true;
    }
    int w = 0, h = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
    // uv of the upper-left (v[3]) and lower-right (v[1]) corners on screen.
    float u0 = v[3].tex_coord.x, t0 = v[3].tex_coord.y, u1 = v[1].tex_coord.x, t1 = v[1].tex_coord.y;
    // A flip is needed only when screen and texture run in opposite directions along an axis. A
    // quad mirrored both in its corners and in its uv comes out unflipped.
    bool flipX = (v[0].position.x > v[1].position.x) != (u0 > u1);
    bool flipY = (v[3].position.y > v[0].position.y) != (t0 > t1);
    // The uv range becomes whole texels: u from 0.25 to 0.75 on a texture 64 wide gives x 16 and
    // width 32.
    SDL_Rect src{static_cast<int>(std::lround(std::min(u0, u1) * static_cast<float>(w))),
                 static_cast<int>(std::lround(std::min(t0, t1) * static_cast<float>(h))),
                 static_cast<int>(std::lround(std::abs(u1 - u0) * static_cast<float>(w))),
                 static_cast<int>(std::lround(std::abs(t1 - t0) * static_cast<float>(h)))};
    if (src.w <= 0 || src.h <= 0) {
        return true;
    }
    // Untinted copies take the renderer's fastest blitters.
    bool tinted = c.r != 255 || c.g != 255 || c.b != 255 || c.a != 255;
    if (tinted) {
        SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(texture, c.a);
    }
    int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
    if (flip == 0) {
        SDL_RenderCopyF(renderer, texture, &src, &dst);
    } else {
        SDL_RenderCopyExF(renderer, texture, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    }
    // The modulation is state of the texture itself, so without this the next untinted copy would
    // still carry the tint.
    if (tinted) {
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
    }
    return true;
}

}  // namespace

void DrawList::Flush() {
    // With no renderer the geometry is discarded, so the arrays do not grow from flush to flush.
    if (!mRenderer) {
        mVertices.clear();
        mIndices.clear();
        mBatches.clear();
        return;
    }
    for (std::size_t i = 0; i < mBatches.size(); ++i) {
        const Batch& batch = mBatches[i];
        if (batch.indexCount == 0) {
            continue;
        }
        if (batch.clip) {
            SDL_Rect r{batch.clip->x, batch.clip->y, batch.clip->w, batch.clip->h};
            SDL_RenderSetClipRect(mRenderer, &r);
        } else {
            SDL_RenderSetClipRect(mRenderer, nullptr);
        }
        // SDL keeps the blend mode on the texture for textured drawing and on the renderer for
        // plain drawing.
        SDL_BlendMode mode = batch.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
        if (batch.texture) {
            SDL_SetTextureBlendMode(batch.texture, mode);
        } else {
            SDL_SetRenderDrawBlendMode(mRenderer, mode);
        }
        // A batch's vertices run up to the next batch's first vertex.
        int vertexEnd = i + 1 < mBatches.size() ? mBatches[i + 1].firstVertex : static_cast<int>(mVertices.size());
        // DrawCopies refuses before it has drawn anything, so falling through to the triangles
        // below never draws a quad twice. Copied quads still count as two triangles each.
        if (mSoftware && batch.quadsOnly && DrawCopies(batch, vertexEnd)) {
            ++mBatchesDrawn;
            mTrianglesDrawn += batch.indexCount / 3;
            continue;
        }
        SDL_RenderGeometry(mRenderer, batch.texture, mVertices.data() + batch.firstVertex,
                           vertexEnd - batch.firstVertex, mIndices.data() + batch.firstIndex, batch.indexCount);
        ++mBatchesDrawn;
        mTrianglesDrawn += batch.indexCount / 3;
    }
    // The clip rectangle persists in the renderer and would otherwise cut off what is drawn after
    // this.
    SDL_RenderSetClipRect(mRenderer, nullptr);
    mVertices.clear();
    mIndices.clear();
    mBatches.clear();
}

// Checks all quads first and draws in a second pass. Needs a batch with quadsOnly set, because it
// steps four vertices at a time.
bool DrawList::DrawCopies(const Batch& batch, int vertexEnd) {
    // Only when every quad of the batch is axis-aligned: mixing the two ways would
    // change the drawing order inside the batch.
    for (int v = batch.firstVertex; v + 3 < vertexEnd; v += 4) {
        const SDL_Vertex* q = mVertices.data() + v;
        if (q[0].position.y != q[1].position.y || q[2].position.y != q[3].position.y ||
            q[0].position.x != q[3].position.x || q[1].position.x != q[2].position.x) {
            return false;
        }
    }
    for (int v = batch.firstVertex; v + 3 < vertexEnd; v += 4) {
        // The result can be ignored: the loop above has already made the same test that CopyQuad
        // makes.
        CopyQuad(mRenderer, batch.texture, mVertices.data() + v);
    }
    return true;
}

}  // namespace Engine

#include "draw_list.h"

#include <algorithm>

#include "texture.h"

namespace Engine {

SDL_Color ToSdl(Color c, float alpha) {
    auto byte = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a * alpha)};
}

void DrawList::Reset(SDL_Renderer* renderer, std::uint64_t rendererId) {
    mRenderer = renderer;
    mRendererId = rendererId;
    mClip.reset();
    mVertices.clear();
    mIndices.clear();
    mBatches.clear();
    mBatchesDrawn = 0;
    mTrianglesDrawn = 0;
}

DrawList::Batch& DrawList::BatchFor(SDL_Texture* texture, bool additive) {
    if (mBatches.empty() || mBatches.back().texture != texture || mBatches.back().additive != additive ||
        mBatches.back().clip != mClip) {
        mBatches.push_back({texture, additive, mClip, static_cast<int>(mVertices.size()),
                            static_cast<int>(mIndices.size()), 0});
    }
    return mBatches.back();
}

void DrawList::Quad(Texture* texture, const Vec2 corners[4], const Vec2 uv[4], Color color, bool additive) {
    SDL_Texture* native = texture && mRenderer ? texture->On(mRenderer, mRendererId) : nullptr;
    if (texture && !native) {
        return;
    }
    Batch& batch = BatchFor(native, additive);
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

void DrawList::Fan(Vec2 center, const std::vector<Vec2>& rim, Color color) {
    if (rim.size() < 2) {
        return;
    }
    Batch& batch = BatchFor(nullptr, false);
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

void DrawList::Flush() {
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
        SDL_BlendMode mode = batch.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
        if (batch.texture) {
            SDL_SetTextureBlendMode(batch.texture, mode);
        } else {
            SDL_SetRenderDrawBlendMode(mRenderer, mode);
        }
        // A batch's vertices run up to the next batch's first vertex.
        int vertexEnd = i + 1 < mBatches.size() ? mBatches[i + 1].firstVertex : static_cast<int>(mVertices.size());
        SDL_RenderGeometry(mRenderer, batch.texture, mVertices.data() + batch.firstVertex,
                           vertexEnd - batch.firstVertex, mIndices.data() + batch.firstIndex, batch.indexCount);
        ++mBatchesDrawn;
        mTrianglesDrawn += batch.indexCount / 3;
    }
    SDL_RenderSetClipRect(mRenderer, nullptr);
    mVertices.clear();
    mIndices.clear();
    mBatches.clear();
}

}  // namespace Engine

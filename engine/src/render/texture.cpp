/*
 * Holds an image's pixels and hands out one SDL texture per renderer. On looks for a copy made for
 * the renderer's id, and otherwise has Surface decode the image if needed and uploads it. The set
 * of live ids tells both On and the destructor which copies still exist, so a renderer has to be
 * registered before it draws and unregistered when it goes.
 */
#include "texture.h"

#include <algorithm>
#include <set>

#include <engine/platform_log.h>

#include <SDL.h>
#include <SDL_image.h>

#include "gui_internal.h"

namespace Engine {
namespace {
std::set<std::uint64_t>& Live() {
    static std::set<std::uint64_t> live;
    return live;
}
// Ids only count up, so a copy made for a renderer that is gone cannot match a later one, even at
// the same address.
std::uint64_t gNextId = 1;
}  // namespace

namespace RenderTargets {
std::uint64_t Register(SDL_Renderer*) {
    std::uint64_t id = gNextId++;
    Live().insert(id);
    return id;
}
void Unregister(std::uint64_t id) {
    GuiInternal::ForgetRenderer(id);
    Live().erase(id);
}
bool IsLive(std::uint64_t id) { return Live().count(id) != 0; }
}  // namespace RenderTargets

Texture::Texture(SDL_Surface* surface) {
    if (surface && surface->format->format != SDL_PIXELFORMAT_RGBA32) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
        // The conversion makes a new surface, so the one taken over is freed here whether or not
        // it worked.
        SDL_FreeSurface(surface);
        surface = converted;
    }
    mSurface = surface;
    if (mSurface) {
        mWidth = mSurface->w;
        mHeight = mSurface->h;
    }
}

Texture::Texture(std::shared_ptr<const std::vector<std::uint8_t>> encoded, int width, int height, std::string what)
    : mEncoded(std::move(encoded)), mWhat(std::move(what)), mWidth(width), mHeight(height) {}

SDL_Surface* Texture::Surface() {
    if (mSurface || !mEncoded) {
        return mSurface;
    }
    static const bool imageLoader = IMG_Init(IMG_INIT_PNG) != 0;
    (void)imageLoader;
    // Moving the bytes out makes this a single attempt: after a failure mEncoded is empty and
    // later calls return nullptr at the top. The local keeps them alive while the stream reads
    // them.
    std::shared_ptr<const std::vector<std::uint8_t>> encoded = std::move(mEncoded);
    const int size = static_cast<int>(std::min<std::size_t>(encoded->size(), 0x7FFFFFFF));
    SDL_RWops* stream = SDL_RWFromConstMem(encoded->data(), size);
    SDL_Surface* surface = stream ? IMG_Load_RW(stream, 1) : nullptr;
    std::string why = surface ? std::string() : std::string(SDL_GetError());
    // Layout may already have used the header's size through Width and Height, so pixels of
    // another size are refused.
    if (surface && (surface->w != mWidth || surface->h != mHeight)) {
        SDL_FreeSurface(surface);
        surface = nullptr;
        why = "its pixels are not of the size its header gives";
    }
    if (!surface) {
        // Said once: the bytes are dropped, and the texture draws as none from now on.
        PlatformLog::Write(LogCategory::Error, "Cannot decode the image '" + mWhat + "': " + why);
        return nullptr;
    }
    if (surface->format->format != SDL_PIXELFORMAT_RGBA32) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(surface);
        surface = converted;
    }
    mSurface = surface;
    return mSurface;
}

Texture::~Texture() {
    for (const Copy& copy : mCopies) {
        // A renderer that is gone has freed its textures itself; destroying them again would be a
        // double free.
        if (RenderTargets::IsLive(copy.rendererId)) {
            SDL_DestroyTexture(copy.texture);
        }
    }
    if (mSurface) {
        SDL_FreeSurface(mSurface);
    }
}

SDL_Texture* Texture::On(SDL_Renderer* renderer, std::uint64_t rendererId) {
    std::erase_if(mCopies, [](const Copy& c) { return !RenderTargets::IsLive(c.rendererId); });
    for (const Copy& copy : mCopies) {
        if (copy.rendererId == rendererId) {
            return copy.texture;
        }
    }
    if (!Surface()) {
        return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, mSurface);
    // A failed upload is not stored, so the next call tries again.
    if (texture) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        // Smooth when scaled, also in the software renderer of screenshots.
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        mCopies.push_back({rendererId, texture});
    }
    return texture;
}

}  // namespace Engine

/*
 * Loads, caches and draws sprites. Load asks the cache, which is given one callback for an image
 * in a mounted bundle and one for a file; both end in FromEncoded, which either wraps a PNG for
 * later decoding or decodes at once. FromPixels builds a sprite from raw pixels without touching
 * the cache. For drawing, SpriteRenderer::Draw passes its fields to DrawSprite, which emits a fan
 * for ellipses and rounded rectangles or a textured quad for the rest.
 */
#include <algorithm>
#include <cstring>

#include <engine/sprite.h>

#include <SDL.h>
#include <SDL_image.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <map>
#include <vector>

#include <engine/files.h>
#include <engine/game_object.h>
#include <engine/platform_log.h>
#include <engine/resources.h>
#include <engine/statics.h>
#include <engine/template_binder.h>

#include "../mounted_cache.h"
#include "draw_list.h"
#include "geometry.h"
#include "texture.h"

namespace Engine {
namespace {

detail::MountedCache<Sprite>& Cache() {
    static detail::MountedCache<Sprite> cache{std::uint64_t{4} << 20};
    return cache;
}

// "ui/icons/star" gives "star"; a path without a slash is returned whole.
std::string LastPart(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void EnsureImageLoader() {
    // The static's initializer runs once, on the first call, so later calls cost next to nothing.
    static bool started = [] {
        IMG_Init(IMG_INIT_PNG);
        return true;
    }();
    (void)started;
}

}  // namespace

SpriteRef Sprite::Load(std::string_view path) {
    return Cache().Get(
        path, {AssetKind::Image},
        [path](const Resources::MountedAsset& mounted) -> SpriteRef {
            auto bytes = mounted.bundle->ReadBytes(mounted.entry->name);
            return bytes ? FromEncoded(path, bytes->data(), bytes->size()) : nullptr;
        },
        [path]() -> SpriteRef {
            // The path is tried with .png added first, then as it stands. A missing or unreadable
            // file is logged and gives nullptr, so callers must expect an empty sprite.
            std::string file = Resources::Locate(path, {".png", ""});
            if (file.empty()) {
                PlatformLog::Write(LogCategory::Error, "No image at the resource path '" + std::string(path) + "'");
                return nullptr;
            }
            std::vector<std::uint8_t> bytes;
            try {
                bytes = Files::ReadAllBytes(file);
            } catch (const std::exception& e) {
                PlatformLog::Write(LogCategory::Error, "Cannot read the image '" + file + "': " + e.what());
                return nullptr;
            }
            return FromEncoded(path, bytes.data(), bytes.size());
        });
}

namespace {

// The size a PNG file's header gives (the first chunk, IHDR, holds it), when the bytes
// begin as a PNG file does and the size is one a decoder would accept.
bool PngSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
    // The eight signature bytes, then the first chunk's length (13) and its type, IHDR.
    static constexpr std::uint8_t kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                                0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // 33 bytes hold the signature (8), the chunk's length and type (8), its data (13) and its
    // checksum (4), so the reads at 16 and 20 stay inside the data.
    if (size < 33 || std::memcmp(data, kStart, sizeof kStart) != 0) {
        return false;
    }
    // PNG stores numbers with the high byte first: 0, 0, 1, 0 reads as 256. Widening each byte
    // before the shift keeps the top one from overflowing a signed int.
    auto big = [data](std::size_t at) {
        return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
               (std::uint32_t{data[at + 2]} << 8) | std::uint32_t{data[at + 3]};
    };
    const std::uint32_t w = big(16);
    const std::uint32_t h = big(20);
    constexpr std::uint32_t kMaxSide = 1u << 16;
    // Checked while still unsigned, so the casts to int below cannot overflow.
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace

SpriteRef Sprite::FromEncoded(std::string_view path, const std::uint8_t* data, std::size_t size) {
    // A PNG file is decoded when first drawn; anything else (or a header that does not
    // read as one) is decoded now, so what cannot be decoded is told at once.
    int width = 0;
    int height = 0;
    if (PngSize(data, size, width, height)) {
        // The bytes are copied because the texture needs them after this call, when the caller's
        // buffer may be gone; Load's file buffer is a local vector.
        auto encoded = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
        auto texture = std::make_shared<Texture>(std::move(encoded), width, height, std::string(path));
        return std::make_shared<const Sprite>(LastPart(path), std::string(path), texture,
                                              Vec2{static_cast<float>(width), static_cast<float>(height)});
    }
    EnsureImageLoader();
    // SDL takes the length as an int, hence the cap at its largest value.
    SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(std::min<std::size_t>(size, 0x7FFFFFFF)));
    // The 1 makes IMG_Load_RW close the stream, on failure too, so it is not closed here.
    SDL_Surface* surface = stream ? IMG_Load_RW(stream, 1) : nullptr;
    if (!surface) {
        PlatformLog::Write(LogCategory::Error,
                           "Cannot decode the image '" + std::string(path) + "': " + IMG_GetError());
        return nullptr;
    }
    auto texture = std::make_shared<Texture>(surface);
    return std::make_shared<const Sprite>(
        LastPart(path), std::string(path), texture,
        Vec2{static_cast<float>(texture->Width()), static_cast<float>(texture->Height())});
}

void Sprite::EvictMount(std::uint64_t mountId) {
    std::size_t evicted = Cache().EvictMount(mountId);
#ifdef __GLIBC__
    // A level's bundle goes with its level and its images with it: decoded pixels are the
    // largest blocks the game frees, and without this their holes stay in the heap, so a
    // long session's resident size would creep up level after level.
    if (evicted > 0) {
        malloc_trim(0);
    }
#else
    (void)evicted;
#endif
}

// `rgba` holds height rows of width * 4 bytes with no padding, top row first; they are copied, so
// the caller keeps its buffer. The sprite has an empty resource path.
SpriteRef Sprite::FromPixels(std::string name, int width, int height, const void* rgba) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        return nullptr;
    }
    const auto* source = static_cast<const Uint8*>(rgba);
    for (int y = 0; y < height; ++y) {
        // Copied row by row, since the surface's pitch may be wider than width * 4.
        std::memcpy(static_cast<Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch,
                    source + static_cast<std::ptrdiff_t>(y) * width * 4, static_cast<std::size_t>(width) * 4);
    }
    auto texture = std::make_shared<Texture>(surface);
    return std::make_shared<const Sprite>(std::move(name), "", texture,
                                          Vec2{static_cast<float>(width), static_cast<float>(height)});
}

void Sprite::ClearCache() { Cache().Clear(); }

SpriteRef detail::SpriteOfEntry(const BundleEntry& entry, const std::function<SpriteRef()>& make) {
    return Cache().OfEntry(entry, make);
}

void FieldCodec<SpriteRef>::Read(const Json& j, SpriteRef& out, BuildContext& ctx) {
    // Both null and an empty string give no sprite; neither reaches Load, which would log a
    // missing image.
    if (j.is_null()) {
        out.reset();
        return;
    }
    if (!j.is_string()) {
        ctx.Fail("expected the resource path of an image");
    }
    std::string path = j.get<std::string>();
    out = path.empty() ? nullptr : Sprite::Load(path);
}

// An explicit size wins as soon as one side is set: {50, 0} is returned as it is, and DrawSprite
// then draws nothing because the height is zero. With both sides zero the sprite's own size is
// used, or 100 by 100 without a sprite.
Vec2 SpriteRenderer::DrawSize() const {
    if (size.x != 0 || size.y != 0) {
        return size;
    }
    if (sprite) {
        return sprite->Size();
    }
    return {100, 100};
}

void DrawSprite(const Graphic& graphic, const SpriteRef& sprite, ShapeKind shape, float cornerRadius, Vec2 box,
                bool flipX, bool flipY, DrawList& list, const DrawContext& context, float fillX, float fillY) {
    Color color = graphic.color;
    color.a *= context.alpha;
    // A zero side draws nothing; a negative one passes and mirrors the box about its pivot.
    if (color.a <= 0 || box.x == 0 || box.y == 0) {
        return;
    }
    // An ellipse is drawn as a plain shape even when a sprite is set, while a rounded rectangle
    // gives way to the sprite and, without a radius, becomes an ordinary quad.
    bool plainShape =
        shape == ShapeKind::Ellipse || (shape == ShapeKind::RoundedRectangle && !sprite && cornerRadius > 0);
    if (plainShape) {
        std::vector<Vec2> rim = ShapeRim(graphic, box, static_cast<int>(shape), cornerRadius, context, fillX, fillY);
        // The mean of the rim points serves as the fan's hub. ShapeRim returns 40 or 36 points, so
        // the division is never by zero.
        Vec2 centre{0, 0};
        for (Vec2 p : rim) {
            centre = centre + p;
        }
        list.Fan(centre / static_cast<float>(rim.size()), rim, color);
        return;
    }
    Vec2 corners[4];
    BoxCorners(graphic, box, context, corners, 0, fillX, 0, fillY);
    // The texture is cut along with the box, so a partial fill reveals the image instead of
    // squeezing it: fillX = 0.25 spans u from 0 to 0.25, or from 1 to 0.75 when flipped.
    float u0 = flipX ? 1 : 0, u1 = flipX ? 1 - fillX : fillX;
    float v0 = flipY ? 0 : 1, v1 = flipY ? fillY : 1 - fillY;  // image rows run top down
    Vec2 uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    list.Quad(sprite ? sprite->GetTexture().get() : nullptr, corners, uv, color);
}

void SpriteRenderer::Draw(DrawList& list, const DrawContext& context) const {
    DrawSprite(*this, sprite, shape, cornerRadius, DrawSize(), flipX, flipY, list, context, 1, 1);
}

}  // namespace Engine

namespace {
// Back to the start-up state with every other process-wide holder (Engine::Statics).
const Engine::Statics::ResetHook kResetHook{"Engine::Sprite cache", Engine::Statics::ResetRank::Settings,
                                            &Engine::Sprite::ClearCache};
}  // namespace

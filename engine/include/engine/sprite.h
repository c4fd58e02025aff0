#pragma once
// Sprites: images loaded from the built-in resources (PNG files, found by path without
// extension: "Art/planes/plane_1" is <Resources>/Art/planes/plane_1.png), shared and
// cached by path. A sprite is named after the last part of its path ("plane_1").
//
// SpriteRenderer draws a sprite, or a plain coloured shape when it has none, in the
// world, seen through the main camera. World units are design pixels.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <engine/graphic.h>
#include <engine/templates.h>

namespace Engine {

class Texture;

class Sprite {
public:
    const std::string& Name() const { return mName; }
    const std::string& Path() const { return mPath; }
    // Size in pixels of the image.
    Vec2 Size() const { return mSize; }
    const std::shared_ptr<Texture>& GetTexture() const { return mTexture; }

    // The cached sprite of a resource path; nullptr (and an error in the platform log)
    // when there is no such image or it cannot be read.
    static std::shared_ptr<const Sprite> Load(std::string_view path);
    // A sprite made from pixels in memory (RGBA, 4 bytes a pixel, rows top down).
    static std::shared_ptr<const Sprite> FromPixels(std::string name, int width, int height, const void* rgba);
    // A sprite decoded from an encoded image (PNG) in memory, named after the last part
    // of `path`; nullptr (and an error in the platform log) when it cannot be decoded.
    static std::shared_ptr<const Sprite> FromEncoded(std::string_view path, const std::uint8_t* data, std::size_t size);
    static void ClearCache();
    // Drops the cached sprites that the mounted bundle `mountId` provided.
    static void EvictMount(std::uint64_t mountId);

    Sprite(std::string name, std::string path, std::shared_ptr<Texture> texture, Vec2 size)
        : mName(std::move(name)), mPath(std::move(path)), mTexture(std::move(texture)), mSize(size) {}

private:
    std::string mName;
    std::string mPath;
    std::shared_ptr<Texture> mTexture;
    Vec2 mSize;
};

using SpriteRef = std::shared_ptr<const Sprite>;

// In templates a sprite is its resource path ("Art/ui/button"), or null for none.
template <>
struct FieldCodec<SpriteRef> {
    static void Read(const Json& j, SpriteRef& out, BuildContext& ctx);
};

enum class ShapeKind : int {
    Rectangle = 0,  // the sprite stretched over the size, or a filled rectangle
    Ellipse = 1,    // a filled ellipse inside the size (the sprite, if any, is ignored)
    RoundedRectangle = 2,
};

// A sprite or a shape in the world.
class SpriteRenderer : public Graphic {
public:
    SpriteRef sprite;
    ShapeKind shape = ShapeKind::Rectangle;
    float cornerRadius = 0;  // for RoundedRectangle, in local units
    bool flipX = false;
    bool flipY = false;

    void SetSprite(SpriteRef newSprite) { sprite = std::move(newSprite); }
    const SpriteRef& GetSprite() const { return sprite; }
    // The size drawn: `size` when set, else the sprite's pixel size, else 100 x 100.
    Vec2 DrawSize() const override;

    void Draw(DrawList& list, const DrawContext& context) const override;
};

}  // namespace Engine

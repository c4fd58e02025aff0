#pragma once
// A picture in memory (an SDL surface in RGBA) and its copies on the GPU side, one per
// renderer that drew it. Renderers are tracked by id, because a renderer frees its own
// textures when it is destroyed.
// A texture made from an encoded image keeps the encoded bytes and decodes them when it
// is first drawn: its size comes from the image's header, so a run that draws nothing
// (headless) decodes nothing, and an image that is never drawn costs its file's bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Surface;
struct SDL_Renderer;
struct SDL_Texture;

namespace Engine {

class Texture {
public:
    // Takes the surface over (converted to RGBA).
    explicit Texture(SDL_Surface* surface);
    // An encoded image of the given size (from its header), decoded when first asked for;
    // `what` names it in the message when it cannot be decoded then.
    Texture(std::shared_ptr<const std::vector<std::uint8_t>> encoded, int width, int height, std::string what);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    // The pixels, decoded now if they were not yet; nullptr when they cannot be.
    SDL_Surface* Surface();
    bool IsDecoded() const { return mSurface != nullptr; }
    // This texture on `renderer` (registered with RenderTargets), made on first use.
    SDL_Texture* On(SDL_Renderer* renderer, std::uint64_t rendererId);

private:
    struct Copy {
        std::uint64_t rendererId;
        SDL_Texture* texture;
    };
    SDL_Surface* mSurface = nullptr;
    std::shared_ptr<const std::vector<std::uint8_t>> mEncoded;  // until decoded
    std::string mWhat;
    int mWidth = 0;
    int mHeight = 0;
    std::vector<Copy> mCopies;
};

namespace RenderTargets {
std::uint64_t Register(SDL_Renderer* renderer);
void Unregister(std::uint64_t id);
bool IsLive(std::uint64_t id);
}  // namespace RenderTargets

}  // namespace Engine

#pragma once
// A picture in memory (an SDL surface in RGBA) and its copies on the GPU side, one per
// renderer that drew it. Renderers are tracked by id, because a renderer frees its own
// textures when it is destroyed.

#include <cstdint>
#include <vector>

struct SDL_Surface;
struct SDL_Renderer;
struct SDL_Texture;

namespace Engine {

class Texture {
public:
    // Takes the surface over (converted to RGBA).
    explicit Texture(SDL_Surface* surface);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    SDL_Surface* Surface() const { return mSurface; }
    // This texture on `renderer` (registered with RenderTargets), made on first use.
    SDL_Texture* On(SDL_Renderer* renderer, std::uint64_t rendererId);

private:
    struct Copy {
        std::uint64_t rendererId;
        SDL_Texture* texture;
    };
    SDL_Surface* mSurface = nullptr;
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

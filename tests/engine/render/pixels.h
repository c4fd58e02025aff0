#pragma once
// Reading a screenshot back: the colour of one pixel of a surface.

#include <cstring>

#include <SDL.h>

inline SDL_Color PixelAt(SDL_Surface* s, int x, int y) {
    SDL_Color c{};
    Uint32 value = 0;
    std::memcpy(&value, static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                s->format->BytesPerPixel);
    SDL_GetRGBA(value, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

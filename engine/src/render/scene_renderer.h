#pragma once
// Walks the scene and draws it: the world through the main camera, then the UI
// canvases, then the immediate-mode GUI.

#include <cstdint>
#include <optional>
#include <vector>

#include <engine/graphic.h>

#include <SDL.h>

#include "draw_list.h"

namespace Engine {

class Scene;

struct UIEntry {
    Graphic* graphic;
    std::optional<Rect> clip;  // design points
};

// Every active UI graphic of the scene, in draw order (the last one is on top).
void CollectUI(Scene& scene, std::vector<UIEntry>& out);

// Draws the design screen into `viewport` (output pixels) of the renderer's target,
// with black bars around it.
void DrawScene(SDL_Renderer* renderer, std::uint64_t rendererId, SDL_Rect viewport);

}  // namespace Engine

#pragma once
// What the immediate-mode GUI recorded this frame, drawn over everything else.

#include "draw_list.h"

namespace Engine::GuiInternal {

// `ui` maps design points (origin lower left) to output pixels.
void DrawOverlay(DrawList& list, const DrawContext& ui);

}  // namespace Engine::GuiInternal

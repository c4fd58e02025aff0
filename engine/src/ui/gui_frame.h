#pragma once
// What one world's immediate-mode GUI keeps for its run (World::Parts): the layout of the
// frame it is building. The ImGui context, its fonts and the renderers and window it is
// bound to are the process's (ui/gui.cpp): one world at a time builds a frame in it, and
// the drawing it holds is of one world's last frame. A world that goes lets go of both.

#include <cfloat>
#include <cstdint>
#include <vector>

namespace Engine::GuiInternal {

struct Column {
    float width = 0;
    bool window = false;  // a top-level ImGui window rather than a group inside one
};

struct FrameState {
    FrameState() = default;
    ~FrameState();
    FrameState(const FrameState&) = delete;
    FrameState& operator=(const FrameState&) = delete;

    std::uint64_t frame = 0;  // the world's frame the layout is of
    std::vector<Column> columns;
    int windows = 0;  // top-level windows opened this frame
    int elements = 0;
    int pushedFonts = 0;
    bool scrollOpen = false;
    // The last touch or mouse position, in design points from the top left; none yet.
    float pointerX = -FLT_MAX;
    float pointerY = -FLT_MAX;
    float scrollReturned = -1;
};

}  // namespace Engine::GuiInternal

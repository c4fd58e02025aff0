#pragma once
// The immediate-mode GUI's side facing the renderer, the window and the frame loop.
// The GUI runs on Dear ImGui in design points (origin at the top left, y downwards); an
// ImGui frame opens with the first GUI call of a logic frame, closes when that frame ends,
// and is drawn over the scene by whichever renderers draw until the next one ends.

#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>

namespace Engine::GuiInternal {

// Opens this engine frame's ImGui frame if it is not open yet.
void BeginFrame();
// Draws this frame's GUI, if any, into `viewport` of the renderer's output, at
// `pixelsPerPoint` output pixels per design point.
void Render(SDL_Renderer* renderer, std::uint64_t rendererId, SDL_Rect viewport, float pixelsPerPoint);
// For the engine's own panels: the font `resource` at `points` design points, sharp at
// the output's size.
void PushFont(const std::string& resource, int points);
void PopFont();
// Ends the logic frame's GUI: what it laid out becomes what Render draws, until the next
// logic frame ends (a display frame without logic draws it again).
void FinishFrame();
// Drops the GUI frame being built and the last one drawn, whichever world's they are (a
// new runtime starts with none).
void Forget();
// Called before a renderer is destroyed: the GUI lets go of what it made on it.
void ForgetRenderer(std::uint64_t rendererId);

// The GUI's top-level windows as the last finished frame laid them out, in design points
// (origin at the top left), each with the smallest text it drew, in design points: what a
// check of the layout reads.
struct WindowBox {
    std::string name;
    float x = 0, y = 0, width = 0, height = 0;
    float textPoints = 0;  // 0: no text
};
std::vector<WindowBox> LaidOutWindows();

// The window front end hands its window and events over.
void AttachWindow(SDL_Window* window);
void DetachWindow();
// `designPoint` is the mouse position in design points (origin at the top left), or
// null for events without one. Mouse buttons are not forwarded: presses reach the GUI
// as touches, as they reach the rest of the game.
void ProcessEvent(const SDL_Event& event, const float* designPoint);

}  // namespace Engine::GuiInternal

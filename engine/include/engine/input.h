#pragma once
// Touch input: real touches and the mouse both give touches, in screen pixels of the
// design screen (0,0 at the lower left, as the camera's screen space).

#include <vector>

#include <engine/math.h>

namespace Engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;
    Vec2 deltaPosition;  // movement since the last frame
    TouchPhase phase = TouchPhase::Began;
};

namespace Input {

int TouchCount();
// The touch at `index`; a default touch for an index out of range.
Touch GetTouch(int index);
const std::vector<Touch>& Touches();

// Fed by the window each frame, or by tests and the autoplay driver:
// press or move a finger to a point, or lift it.
void PressFinger(int fingerId, Vec2 position);
void ReleaseFinger(int fingerId);
// Turns the fingers pressed since the last frame into this frame's touches.
void BeginFrame();
void Reset();

}  // namespace Input
}  // namespace Engine

#pragma once
// Touch input: real touches and the mouse both give touches, in screen pixels of the
// design screen (0,0 at the lower left, as the camera's screen space).
//
// Keys and game controllers give actions by meaning (a direction, confirm, back, pause)
// and a movement direction; the window front end maps the keys and controller buttons.

#include <cstdint>
#include <vector>

#include <engine/math.h>

namespace Engine {

class World;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;
    Vec2 deltaPosition;  // movement since the last frame
    TouchPhase phase = TouchPhase::Began;
};

// What a key or a controller button means to the game and the screens.
enum class Action : int { Left, Right, Up, Down, Confirm, Back, Pause };
inline constexpr int kActionCount = 7;

namespace Input {

int TouchCount();
// The touch at `index`; a default touch for an index out of range.
Touch GetTouch(int index);
const std::vector<Touch>& Touches();

// Fed by the window each frame, or by tests and the autoplay driver:
// press or move a finger to a point, or lift it.
void PressFinger(int fingerId, Vec2 position);
void ReleaseFinger(int fingerId);
// Actions: held while any of its keys or buttons is down; "down" in the frame after the
// first press (a press and release inside one frame is still seen once).
bool GetAction(Action action);
bool GetActionDown(Action action);
// Fed by the window front end (and tests): a key or button of `source` went down or up.
// Each source (the keyboard, a controller) holds an action on its own.
void PressAction(Action action, int source = 0);
void ReleaseAction(Action action, int source = 0);
// Lets go of everything `source` holds (a controller unplugged, the window losing focus).
void ReleaseSource(int source);
// A controller's stick, each axis in [-1, 1] with y up; zero in its dead zone.
void SetStick(Vec2 direction);
// Where keys, d-pad and stick point together, each axis in [-1, 1] with y up.
Vec2 MoveDirection();

// Turns the fingers pressed since the last frame into this frame's touches, and the
// actions pressed since then into this frame's downs.
// The input as the window or a driver left it for the next frame: what BeginFrame turns
// into this frame's touches and actions. A recorder reads it; a replay puts a recorded one
// in its place (every action then held by one source).
struct FingerState {
    int fingerId = 0;
    Vec2 position;
    bool down = false;
};
struct Pending {
    std::vector<FingerState> fingers;
    std::uint32_t held = 0;     // bit i: Action i is held
    std::uint32_t pressed = 0;  // bit i: Action i was pressed since the last frame
    Vec2 stick;
};
Pending PendingInput();
void SetPendingInput(const Pending& pending);
void BeginFrame();
void Reset();

// The same of a named world: code above the engine names the world it runs in (through
// its object's GetWorld(), or the runtime or world it was given); the calls above act on
// the current one.
int TouchCount(World& world);
Touch GetTouch(World& world, int index);
void PressFinger(World& world, int fingerId, Vec2 position);
void ReleaseFinger(World& world, int fingerId);
bool GetActionDown(World& world, Action action);
void PressAction(World& world, Action action, int source = 0);
void ReleaseSource(World& world, int source);
Vec2 MoveDirection(World& world);
Pending PendingInput(World& world);
void SetPendingInput(World& world, const Pending& pending);

}  // namespace Input
}  // namespace Engine

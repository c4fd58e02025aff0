/*
 * Keeps the input of the current world in two layers. Press, release and stick calls change the
 * raw state (fingers, held, pressedSince, stick) whenever they arrive; BeginFrame turns that into
 * what a frame sees (touches with their phases, and the actions that went down). GetTouch and
 * GetActionDown therefore stay the same for a whole frame, while GetAction and MoveDirection read
 * the raw state at once. PendingInput and SetPendingInput carry the raw layer out and back in.
 */
#include <algorithm>
#include <array>
#include <cstdint>

#include <engine/input.h>

#include "world_parts.h"

namespace Engine::Input {
namespace {

// An action out of range falls back to entry 0, so the arrays are never indexed past their end; a
// negative value becomes a huge one in the cast and is caught too.
std::size_t Index(Action action) {
    auto i = static_cast<std::size_t>(action);
    return i < static_cast<std::size_t>(kActionCount) ? i : 0;
}

// Each source holds an action through its own bit of a 64-bit mask. The number wraps at 64, so
// source 64 shares the bit of source 0.
std::uint64_t Bit(int source) { return std::uint64_t{1} << (static_cast<unsigned>(source) & 63u); }

State& GetState() { return CurrentWorld().GetParts().input; }

}  // namespace

int TouchCount() { return static_cast<int>(GetState().touches.size()); }

// An index out of range gives a default Touch instead of failing.
Touch GetTouch(int index) {
    const auto& touches = GetState().touches;
    if (index < 0 || index >= static_cast<int>(touches.size())) {
        return {};
    }
    return touches[static_cast<std::size_t>(index)];
}

const std::vector<Touch>& Touches() { return GetState().touches; }

void PressFinger(int fingerId, Vec2 position) {
    auto& fingers = GetState().fingers;
    auto it = std::find_if(fingers.begin(), fingers.end(), [&](const Finger& f) { return f.id == fingerId; });
    if (it == fingers.end()) {
        fingers.push_back({fingerId, position, true});
    } else {
        // A finger already known is moved, not added again: there is one entry per id, which
        // BeginFrame counts on when it matches fingers to touches.
        it->position = position;
        it->down = true;
    }
}

void ReleaseFinger(int fingerId) {
    for (Finger& f : GetState().fingers) {
        if (f.id == fingerId) {
            // The entry stays, marked as up, so that the next BeginFrame can still report the
            // touch as Ended before dropping it.
            f.down = false;
        }
    }
}

bool GetAction(Action action) { return GetState().held[Index(action)] != 0; }

bool GetActionDown(Action action) { return GetState().down[Index(action)]; }

void PressAction(Action action, int source) {
    State& state = GetState();
    std::uint64_t& held = state.held[Index(action)];
    // Only a source that wasn't holding the action yet counts as a press, so repeated calls for a
    // key kept down don't make it go down again. A second source pressing the same action does
    // count.
    if ((held & Bit(source)) == 0) {
        held |= Bit(source);
        state.pressedSince[Index(action)] = true;
    }
}

// Other sources' bits stay, so the action is held until the last of them lets go. pressedSince
// isn't touched: a press and release between two frames still shows up in GetActionDown.
void ReleaseAction(Action action, int source) { GetState().held[Index(action)] &= ~Bit(source); }

void ReleaseSource(int source) {
    for (std::uint64_t& held : GetState().held) {
        held &= ~Bit(source);
    }
}

void SetStick(Vec2 direction) {
    GetState().stick = {std::clamp(direction.x, -1.0f, 1.0f), std::clamp(direction.y, -1.0f, 1.0f)};
}

Vec2 MoveDirection() {
    const State& state = GetState();
    // Opposite keys cancel out, and keys and stick add up within the range: Right held with the
    // stick at 0.5 gives 1.5, clamped to 1.
    auto axis = [&](Action negative, Action positive, float stick) {
        float keys = (state.held[Index(positive)] ? 1.0f : 0.0f) - (state.held[Index(negative)] ? 1.0f : 0.0f);
        return std::clamp(keys + stick, -1.0f, 1.0f);
    };
    return {axis(Action::Left, Action::Right, state.stick.x), axis(Action::Down, Action::Up, state.stick.y)};
}

Pending PendingInput() {
    const State& state = GetState();
    Pending out;
    for (const Finger& f : state.fingers) {
        out.fingers.push_back({f.id, f.position, f.down});
    }
    for (int i = 0; i < kActionCount; ++i) {
        std::size_t at = static_cast<std::size_t>(i);
        // One bit per action, in a mask that doesn't say which sources hold it.
        out.held |= state.held[at] != 0 ? 1u << i : 0u;
        out.pressed |= state.pressedSince[at] ? 1u << i : 0u;
    }
    out.stick = state.stick;
    return out;
}

void SetPendingInput(const Pending& pending) {
    State& state = GetState();
    state.fingers.clear();
    for (const FingerState& f : pending.fingers) {
        state.fingers.push_back({f.fingerId, f.position, f.down});
    }
    for (int i = 0; i < kActionCount; ++i) {
        std::size_t at = static_cast<std::size_t>(i);
        // The mask has no sources, so a held action comes back as held by source 0 alone.
        state.held[at] = (pending.held >> i) & 1u ? Bit(0) : 0;
        state.pressedSince[at] = ((pending.pressed >> i) & 1u) != 0;
    }
    state.stick = pending.stick;
}

void BeginFrame() {
    State& state = GetState();
    // Presses gathered since the last call become this frame's, then the gathering starts over, so
    // each shows for exactly one frame.
    state.down = state.pressedSince;
    state.pressedSince = {};
    std::vector<Touch> next;
    for (const Finger& finger : state.fingers) {
        auto previous = std::find_if(state.touches.begin(), state.touches.end(),
                                     [&](const Touch& t) { return t.fingerId == finger.id; });
        // A touch that had Ended doesn't count as down, so the same finger id pressed again starts
        // with Began.
        bool wasDown = previous != state.touches.end() && previous->phase != TouchPhase::Ended &&
                       previous->phase != TouchPhase::Canceled;
        Touch touch;
        touch.fingerId = finger.id;
        touch.position = finger.position;
        if (!finger.down) {
            // Pressed and lifted between two frames: no frame saw it down, so there is no touch to
            // end.
            if (!wasDown) {
                continue;
            }
            touch.phase = TouchPhase::Ended;
            touch.deltaPosition = finger.position - previous->position;
        } else if (!wasDown) {
            touch.phase = TouchPhase::Began;
        } else {
            // The distance since the last frame, however many times the finger was moved in
            // between.
            touch.deltaPosition = finger.position - previous->position;
            touch.phase = touch.deltaPosition == Vec2{} ? TouchPhase::Stationary : TouchPhase::Moved;
        }
        next.push_back(touch);
    }
    // Lifted fingers go only now, after the loop has made their Ended touches; next frame those
    // touches are gone as well.
    std::erase_if(state.fingers, [](const Finger& f) { return !f.down; });
    state.touches = std::move(next);
}

void Reset() { GetState() = State{}; }

// The named world's forms: the same calls with that world current while they run.
int TouchCount(World& world) {
    World::Scope scope(world);
    return TouchCount();
}
Touch GetTouch(World& world, int index) {
    World::Scope scope(world);
    return GetTouch(index);
}
void PressFinger(World& world, int fingerId, Vec2 position) {
    World::Scope scope(world);
    PressFinger(fingerId, position);
}
void ReleaseFinger(World& world, int fingerId) {
    World::Scope scope(world);
    ReleaseFinger(fingerId);
}
bool GetActionDown(World& world, Action action) {
    World::Scope scope(world);
    return GetActionDown(action);
}
void PressAction(World& world, Action action, int source) {
    World::Scope scope(world);
    PressAction(action, source);
}
void ReleaseSource(World& world, int source) {
    World::Scope scope(world);
    ReleaseSource(source);
}
Vec2 MoveDirection(World& world) {
    World::Scope scope(world);
    return MoveDirection();
}
Pending PendingInput(World& world) {
    World::Scope scope(world);
    return PendingInput();
}
void SetPendingInput(World& world, const Pending& pending) {
    World::Scope scope(world);
    SetPendingInput(pending);
}

}  // namespace Engine::Input

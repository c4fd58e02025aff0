#include <engine/input.h>

#include <algorithm>

namespace Engine::Input {
namespace {

struct Finger {
    int id;
    Vec2 position;
    bool down;
};

struct State {
    std::vector<Finger> fingers;  // as the window or a driver left them
    std::vector<Touch> touches;   // this frame's view
};

State& GetState() {
    static State state;
    return state;
}

}  // namespace

int TouchCount() { return static_cast<int>(GetState().touches.size()); }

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
        it->position = position;
        it->down = true;
    }
}

void ReleaseFinger(int fingerId) {
    for (Finger& f : GetState().fingers) {
        if (f.id == fingerId) {
            f.down = false;
        }
    }
}

void BeginFrame() {
    State& state = GetState();
    std::vector<Touch> next;
    for (const Finger& finger : state.fingers) {
        auto previous = std::find_if(state.touches.begin(), state.touches.end(),
                                     [&](const Touch& t) { return t.fingerId == finger.id; });
        bool wasDown = previous != state.touches.end() && previous->phase != TouchPhase::Ended &&
                       previous->phase != TouchPhase::Canceled;
        Touch touch;
        touch.fingerId = finger.id;
        touch.position = finger.position;
        if (!finger.down) {
            if (!wasDown) {
                continue;
            }
            touch.phase = TouchPhase::Ended;
            touch.deltaPosition = finger.position - previous->position;
        } else if (!wasDown) {
            touch.phase = TouchPhase::Began;
        } else {
            touch.deltaPosition = finger.position - previous->position;
            touch.phase = touch.deltaPosition == Vec2{} ? TouchPhase::Stationary : TouchPhase::Moved;
        }
        next.push_back(touch);
    }
    std::erase_if(state.fingers, [](const Finger& f) { return !f.down; });
    state.touches = std::move(next);
}

void Reset() { GetState() = State{}; }

}  // namespace Engine::Input

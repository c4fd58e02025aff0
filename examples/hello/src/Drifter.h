#pragma once
// Drifter: moves its object at a constant velocity and turns it back at the edges of a
// box around the origin, as a ball bounces off the walls.

#include <engine/component.h>
#include <engine/math.h>
#include <engine/object.h>

namespace Engine {
class ComponentRegistry;
class GameObject;
}  // namespace Engine

namespace Hello {

class Drifter : public Engine::Component {
public:
    // Set by the template.
    Engine::Vec2 velocity{0, 0};           // world units per second
    Engine::Vec2 bounds{300, 600};         // half the width and height of the box
    Engine::Ref<Engine::GameObject> body;  // the object that shows the drifter

    Drifter() { SetFrameHooks(Engine::kFrameHook); }
    void OnFrame() override;
};

// Lets templates name "Drifter" with the fields "velocity", "bounds" and "body".
void RegisterComponents(Engine::ComponentRegistry& registry);

}  // namespace Hello

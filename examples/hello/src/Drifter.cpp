/*
 * Moves an object by its velocity each frame and reflects it at the box edges, one axis at a time.
 * Registration ties the template field names to the members that steer this.
 */
#include "Drifter.h"

#include <engine/template_binder.h>
#include <engine/time.h>
#include <engine/transform.h>

namespace Hello {

void Drifter::OnFrame() {
    Engine::Transform& transform = GetTransform();
    Engine::Vec3 position = transform.GetPosition();
    float dt = Engine::Time::DeltaTime();
    position.x += velocity.x * dt;
    position.y += velocity.y * dt;
    // Past an edge: back onto it, moving the other way.
    if (position.x > bounds.x || position.x < -bounds.x) {
        // Clamping along with the flip keeps the next frame from flipping again: x = 303 with
        // bounds.x = 300 becomes 300, which no longer counts as past.
        position.x = position.x > 0 ? bounds.x : -bounds.x;
        velocity.x = -velocity.x;
    }
    if (position.y > bounds.y || position.y < -bounds.y) {
        position.y = position.y > 0 ? bounds.y : -bounds.y;
        velocity.y = -velocity.y;
    }
    transform.SetPosition(position);
}

void RegisterComponents(Engine::ComponentRegistry& registry) {
    registry.Register<Drifter>("Drifter")
        .Field("velocity", &Drifter::velocity)
        .Field("bounds", &Drifter::bounds)
        .Field("body", &Drifter::body);
}

}  // namespace Hello

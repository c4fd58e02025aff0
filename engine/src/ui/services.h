#pragma once
// The engine's own per-frame work for the presentation: the UI event pass (touches to
// buttons, toggles and scroll views) and the tweens. It lives on a scene object of its
// own that survives scene changes, one in each world, made when first needed.

namespace Engine {
class World;
}

namespace Engine::Services {

void Ensure(World& world);

}  // namespace Engine::Services

#pragma once
// The engine's own per-frame work for the presentation: the UI event pass (touches to
// buttons, toggles and scroll views) and the tweens. It lives on a scene object of its
// own that survives scene changes, made when first needed.

namespace Engine::Services {

void Ensure();

}  // namespace Engine::Services

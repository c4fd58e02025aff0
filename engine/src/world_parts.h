#pragma once
// What a world holds, for the engine's own sources. Each part is the state its
// subsystem once kept process-wide; the subsystem's functions reach the current world's
// part through CurrentWorld().

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include <engine/bundle.h>
#include <engine/fwd.h>
#include <engine/input.h>
#include <engine/object.h>
#include <engine/render.h>
#include <engine/scene.h>
#include <engine/world.h>

#include "mounted_cache.h"
#include "physics/physics_world.h"
#include "ui/dev_overlay_internal.h"
#include "ui/gui_frame.h"

namespace Engine {

namespace Time {
struct Clock {
    float delta = 0;
    float unscaledDelta = 0;
    double game = 0;
    double real = 0;
    float scale = 1;
    float fixedDelta = 0.02f;
    std::uint64_t frames = 0;
    bool inFixedStep = false;
};
}  // namespace Time

namespace Input {
struct Finger {
    int id;
    Vec2 position;
    bool down;
};
struct State {
    std::vector<Finger> fingers;  // as the window or a driver left them
    std::vector<Touch> touches;   // this frame's view
    // Per action, the sources holding it, as bits (source 0..63).
    std::array<std::uint64_t, kActionCount> held{};
    std::array<bool, kActionCount> pressedSince{};
    std::array<bool, kActionCount> down{};
    Vec2 stick;
};
}  // namespace Input

namespace Resources {
// A mount generation no world has used: the sprite and clip caches outlive worlds, so a
// generation they saw in one world must not come round again in the next.
std::uint64_t FreshGeneration();
// The template cache and the mounted bundles, oldest first.
struct State {
    // Idle: the prefabs' templates and a level's or two (parsed, a level is large).
    detail::MountedCache<Template> templates{std::uint64_t{64} << 10};
    std::vector<std::shared_ptr<Bundle>> mounts;
    std::uint64_t generation = FreshGeneration();
};
// Takes the world's bundles out of the sprite and clip caches, for a world that goes.
void EvictMounts(const State& state);
}  // namespace Resources

namespace detail {
struct TweenState;
}
class UIEventSystem;
class AudioMixerGroup;
class DrawList;

namespace Presentation {
// What the run shows and sounds and how it answers touches, beside the scene's own objects.
struct State {
    // Playing tweens, oldest first (ui/tween.cpp).
    std::vector<std::shared_ptr<detail::TweenState>> tweens;
    // Active cameras, in the order they became active (render/scene_renderer.cpp).
    std::vector<Ref<Camera>> cameras;
    // The scene object that runs the UI events and the tweens, made when first needed
    // (ui/services.cpp).
    Ref<UIEventSystem> services;
    // What the last frame drawn of this world took.
    Render::FrameStats lastFrame;
    // The mixer groups by name, with their volumes (audio/audio.cpp).
    std::map<std::string, std::shared_ptr<AudioMixerGroup>> mixerGroups;
    // The UI event bindings already reported as going nowhere (ui/widgets.cpp).
    std::set<std::string> reportedBindings;
    // The triangles of a frame of this world being drawn, kept between frames for their
    // room (render/scene_renderer.cpp).
    std::shared_ptr<DrawList> drawList;
};
// The world's first active camera, the one on an object tagged "MainCamera" preferred
// (Camera::Main for the current world).
Camera* MainCamera(World& world);
}  // namespace Presentation

struct World::Parts {
    explicit Parts(World& world);
    ~Parts();
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    // Held apart so the template binder (and JSON) stays out of the engine's other sources.
    std::unique_ptr<ComponentRegistry> registry;
    Time::Clock clock;
    Input::State input;
    Resources::State resources;
    PhysicsWorld physics;
    Presentation::State presentation;
    DevOverlayInternal::State overlay;
    GuiInternal::FrameState gui;
    // The objects the layers above keep for a run (World::Own), oldest first.
    struct Owned {
        const std::type_info* type;
        std::shared_ptr<void> object;
    };
    std::vector<Owned> owned;
    Scene scene;  // last: its objects go first, while the other parts still stand
};

// The world the engine's calls act on (see engine/world.h).
World& CurrentWorld();
// The world current when no Scope is: made when first asked for and kept to the end of
// the process, since destroying it while the process exits would run component hooks
// after the holders they call have gone.
World& DefaultWorld();
inline Scene& CurrentScene() { return CurrentWorld().GetScene(); }

}  // namespace Engine

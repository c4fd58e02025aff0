// hello: a sprite that drifts and bounces, in a window or headless.
//
//   hello [--headless] [--frames N]
//
// Headless (also when there is no display), it stops after 600 frames unless told
// otherwise and prints where the ship ended up.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>

#include <corvantis/startup/Install.h>
#include <engine/game_object.h>
#include <engine/paths.h>
#include <engine/resources.h>
#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/transform.h>

#include "Drifter.h"

namespace {

int Run(Engine::RuntimeOptions options) {
    std::unique_ptr<Engine::Runtime> runtime;
    try {
        runtime = std::make_unique<Engine::Runtime>(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hello: no window (%s); running headless\n", e.what());
        options.headless = true;
        runtime = std::make_unique<Engine::Runtime>(options);
    }
    // The framework first (this game has no script classes), then the game's own types.
    Corvantis::InstallOptions framework;
    framework.scripts = false;
    Corvantis::Install(*runtime, framework);
    Hello::RegisterComponents(runtime->GetWorld().GetRegistry());

    if (!Engine::Resources::Instantiate("Hello/Scene")) {
        std::fprintf(stderr, "hello: the scene template Hello/Scene is missing\n");
        return 1;
    }
    int status = runtime->Run();
    if (Engine::GameObject* ship = Engine::FindGameObject("Scene(Clone)/Ship")) {
        Engine::Vec3 at = ship->GetTransform().GetPosition();
        std::printf("hello: the ship is at %.0f %.0f after %lld frames\n", at.x, at.y,
                    static_cast<long long>(runtime->FramesRun()));
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The game's per-user folder (saves, logs) is ~/.local/share/hello.
    Engine::Paths::SetApplicationName("hello");
    Engine::RuntimeOptions options;
    options.title = "Hello";
    options.headless = !(std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"));
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--frames" && i + 1 < argc) {
            std::string_view value = argv[++i];
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.maxFrames);
            if (error != std::errc() || end != value.data() + value.size() || options.maxFrames < 0) {
                std::fprintf(stderr, "hello: --frames wants a whole number\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: hello [--headless] [--frames N]\n");
            return 2;
        }
    }
    if (options.headless && options.maxFrames < 0) {
        options.maxFrames = 600;
    }
    try {
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hello: %s\n", e.what());
        return 1;
    }
}

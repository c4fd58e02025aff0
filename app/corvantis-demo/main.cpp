// corvantis-demo: the script bridge at work. It installs the bridge in mode 3 (the
// program's own script classes), builds the scene "Demo/CrateScene" from its template and
// runs it: a ball falls into a crate whose trigger plays an event sequence (the lid's
// "open" animation, a sound, sparks, a script call, a wait), a button handled by a UI
// script, a visibility script on the ball, a pointer script on the crate and an
// application-pause script. Every call the
// components forward to a script prints "frame object method [argument]".
//
//   corvantis-demo [--headless] [--frames N] [--screenshot OUT.png] [--help]
//
// Headless, the run is exact (a fixed frame time) and presses the button itself at frame
// 300; in a window the button is clicked with the mouse.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <corvantis/startup/Install.h>
#include <engine/game_object.h>
#include <engine/input.h>
#include <engine/platform_log.h>
#include <engine/render.h>
#include <engine/resources.h>
#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/ui.h>
#include <engine/window.h>

namespace {

constexpr const char* kUsage =
    "Usage: corvantis-demo [options]\n"
    "  --headless        run without a window (the default when no display exists)\n"
    "  --frames N        stop after N frames\n"
    "  --screenshot PNG  write frame 165 (or the last one, if earlier) as a 720 x 1280 PNG\n"
    "  --help            show this text\n";

// Headless, the demo presses its button here, where the button sits on the design screen.
constexpr std::int64_t kPressFrame = 300;
constexpr Engine::Vec2 kButtonPoint{360, 120};

struct Options {
    Engine::RuntimeOptions runtime;
    std::string screenshot;
};

std::optional<int> Parse(int argc, char** argv, Options& options) {
    options.runtime.headless = !(std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"));
    options.runtime.title = "Corvantis demo";
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--headless") {
            options.runtime.headless = true;
        } else if ((arg == "--frames" || arg == "--screenshot") && i + 1 < argc) {
            std::string_view value = argv[++i];
            if (arg == "--screenshot") {
                options.screenshot = std::string(value);
                continue;
            }
            std::int64_t frames = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), frames);
            if (error != std::errc() || end != value.data() + value.size() || frames < 0) {
                std::fprintf(stderr, "corvantis-demo: --frames wants a whole number\n");
                return 2;
            }
            options.runtime.maxFrames = frames;
        } else {
            std::fprintf(stderr, "corvantis-demo: unknown or incomplete option '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }
    return std::nullopt;
}

// Presses and lets go of the button, as a finger would, in the headless run.
class HeadlessPress final : public Engine::Component {
public:
    HeadlessPress() { SetFrameHooks(Engine::kFrameHook); }
    void OnFrame() override {
        Engine::World& world = GetGameObject().GetWorld();
        Engine::Runtime* runtime = world.GetRuntime();
        std::int64_t frame = runtime ? runtime->FramesRun() : 0;
        if (frame == kPressFrame - 1) {
            Engine::Input::PressFinger(world, 0, kButtonPoint);
        } else if (frame == kPressFrame + 1) {
            Engine::Input::ReleaseFinger(world, 0);
        }
    }
};

int Run(Options& options) {
    Engine::PlatformLog::InstallTerminateHook();
    std::unique_ptr<Engine::Runtime> runtime;
    try {
        runtime = std::make_unique<Engine::Runtime>(options.runtime);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvantis-demo: no window (%s); running headless\n", e.what());
        options.runtime.headless = true;
        runtime = std::make_unique<Engine::Runtime>(options.runtime);
    }
    bool headless = options.runtime.headless;
    if (!options.screenshot.empty()) {
        std::int64_t capture = 165;
        if (options.runtime.maxFrames >= 0 && options.runtime.maxFrames <= capture) {
            capture = options.runtime.maxFrames > 0 ? options.runtime.maxFrames - 1 : 0;
        }
        if (options.runtime.maxFrames < 0) {
            runtime = nullptr;
            options.runtime.maxFrames = capture + 1;
            options.runtime.headless = true;
            runtime = std::make_unique<Engine::Runtime>(options.runtime);
        }
        runtime->SetFrontEnd(Engine::CreateOffscreenFrontEnd(options.screenshot, capture));
        headless = true;
    }

    // Presentation, physics with pointer events, and the script bridge over the
    // program's own script classes.
    Corvantis::Install(*runtime);

    Engine::World& world = runtime->GetWorld();
    Engine::GameObject& camera = world.GetScene().CreateGameObject("Camera");
    camera.SetTag("MainCamera");
    camera.AddComponent<Engine::Camera>();
    if (!Engine::Resources::Instantiate(world, "Demo/CrateScene")) {
        std::fprintf(stderr, "corvantis-demo: the scene template Demo/CrateScene is missing\n");
        return 1;
    }
    if (headless) {
        world.GetScene().CreateGameObject("HeadlessPress").AddComponent<HeadlessPress>();
    }
    return runtime->Run();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (auto status = Parse(argc, argv, options)) {
        return *status;
    }
    try {
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvantis-demo: %s\n", e.what());
        return 1;
    }
}

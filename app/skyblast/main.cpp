// skyblast: boots the engine with the boot scene and runs until quit.
//
//   skyblast [--headless] [--frames N] [--data-dir DIR] [--screenshot OUT.png] [--show-ui NAME]
//            [--consent yes|no] [--content bundles|files]
//            [--autoplay [--levels N] [--seed S] [--verbose] [--balance]]
//            [--overlay] [--log-window] [--press FRAME:KEY,...] [--install-pack URL] [--help]

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <corvantis/core/DLog.h>
#include <corvantis/core/GameCore.h>
#include <corvantis/core/LogToFile.h>
#include <corvantis/core/LogWindow.h>
#include <corvantis/core/UpdateManagers.h>
#include <corvantis/io/FolderLock.h>
#include <corvantis/startup/Install.h>
#include <engine/dev_overlay.h>
#include <engine/files.h>
#include <engine/game_object.h>
#include <engine/input.h>
#include <engine/paths.h>
#include <engine/platform_log.h>
#include <engine/render.h>
#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/time.h>
#include <engine/transform.h>
#include <engine/ui.h>
#include <engine/window.h>
#include <platform/consent.h>
#include <platform/native_bridge.h>
#include <platform/overlays.h>

#include "game/actors/Bullet.h"
#include "game/actors/Friendly.h"
#include "game/anim/AnimTemplates.h"
#include "game/boot/StartApp.h"
#include "game/data/PlayerInfo.h"
#include "game/flow/AutoPlay.h"
#include "game/flow/GamePause.h"
#include "game/flow/Replay.h"
#include "game/flow/SceneMain.h"
#include "game/level/Helper.h"
#include "game/level/LevelRoot.h"
#include "game/packs/PackInstall.h"
#include "game/packs/ProgressBar.h"
#include "game/screens/ScreenComponents.h"
#include "game/ui/SpriteArray.h"
#include "game/ui/UIManager.h"

#include "stop_signals.h"

namespace {

struct LaunchOptions {
    Engine::RuntimeOptions runtime;
    std::string dataDir;
    std::string screenshot;
    std::string showUi;
    std::optional<bool> consent;
    bool autoplay = false;
    std::string record;
    std::string replay;
    std::string installPack;
    bool overlay = false;
    bool logWindow = false;
    AutoPlayOptions autoplayOptions;
    std::vector<std::pair<std::int64_t, Engine::Action>> presses;
};

// The bullets in flight, for the developer overlay (read only while it is shown).
std::int64_t LiveBullets(const Engine::Scene& scene) {
    std::int64_t count = 0;
    auto walk = [&count](auto& self, Engine::GameObject& object) -> void {
        if (const MuzzleBase* muzzle = object.GetComponent<MuzzleBase>()) {
            count += static_cast<std::int64_t>(muzzle->bulletLife.size());
        }
        for (Engine::Transform* child : object.GetTransform().Children()) {
            self(self, child->GetGameObject());
        }
    };
    for (Engine::GameObject* root : scene.Roots()) {
        walk(walk, *root);
    }
    return count;
}

std::optional<std::int64_t> ParseCount(std::string_view text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// "120:pause,130:down" -> the frames and actions; false for anything else.
bool ParsePresses(std::string_view text, std::vector<std::pair<std::int64_t, Engine::Action>>& out) {
    static const std::pair<const char*, Engine::Action> kNames[] = {
        {"left", Engine::Action::Left},  {"right", Engine::Action::Right},     {"up", Engine::Action::Up},
        {"down", Engine::Action::Down},  {"confirm", Engine::Action::Confirm}, {"back", Engine::Action::Back},
        {"pause", Engine::Action::Pause}};
    for (bool more = !text.empty(); more;) {
        std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        more = comma != std::string_view::npos;
        text = more ? text.substr(comma + 1) : std::string_view{};
        std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) {
            return false;
        }
        auto frame = ParseCount(item.substr(0, colon));
        std::string_view name = item.substr(colon + 1);
        auto found = std::find_if(std::begin(kNames), std::end(kNames), [&](const auto& n) { return name == n.first; });
        if (!frame || found == std::end(kNames)) {
            return false;
        }
        out.emplace_back(*frame, found->second);
    }
    return !out.empty();
}

// The setters of an option that keeps its value, and of one that is a switch.
template <std::string LaunchOptions::*Field>
bool Keep(LaunchOptions& options, std::string_view value) {
    options.*Field = value;
    return true;
}
template <bool LaunchOptions::*Field>
bool Raise(LaunchOptions& options, std::string_view) {
    options.*Field = true;
    return true;
}

// One command-line option: its name, the value it takes (empty: none), what it sets and its
// lines in the usage text. A setter returns false for a value the option does not take;
// the complaint then says what the option wants, after the value or before the usage.
struct Option {
    std::string_view name;
    std::string_view argument;
    bool (*set)(LaunchOptions& options, std::string_view value);
    const char* wants = nullptr;      // what a refused value should have been
    bool usageWithComplaint = false;  // the complaint is followed by the usage, not the value
    std::string_view help = {};       // its usage lines, '\n' between them
};

// "--help" and "-h" stop at once with the usage; every other option is in this table.
const Option kOptions[] = {
    {"--headless", "",
     [](LaunchOptions& o, std::string_view) {
         o.runtime.headless = true;
         return true;
     },
     nullptr, false, "run without a window (also the default when no display exists)"},
    {"--frames", "N",
     [](LaunchOptions& o, std::string_view text) {
         auto count = ParseCount(text);
         o.runtime.maxFrames = count.value_or(o.runtime.maxFrames);
         return count.has_value();
     },
     "a whole number", false, "stop after N frames"},
    {"--data-dir", "DIR", Keep<&LaunchOptions::dataDir>, nullptr, false,
     "keep the save file, logs and downloads in DIR"},
    {"--install-pack", "URL",
     [](LaunchOptions& o, std::string_view text) {
         if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0) {
             return false;
         }
         o.installPack = text;
         return true;
     },
     "an http:// or https:// address", false,
     "download the content pack at URL and install it into the data\n"
     "folder before the game starts (a pack that fails installs nothing,\n"
     "and the game starts with what it had)"},
    {"--screenshot", "PNG", Keep<&LaunchOptions::screenshot>, nullptr, false,
     "write the last frame (720 x 1280) to PNG; with no --frames, after 1 frame"},
    {"--show-ui", "NAME", Keep<&LaunchOptions::showUi>, nullptr, false,
     "show the screen UI/NAME at start (UIDemo shows the UI toolkit)"},
    {"--consent", "yes|no",
     [](LaunchOptions& o, std::string_view text) {
         if (text != "yes" && text != "no") {
             return false;
         }
         o.consent = text == "yes";
         return true;
     },
     "yes or no", true,
     "answer the data-protection dialog (default: the answer of the\n"
     "last run, else the dialog in a window (--autoplay: yes), else yes;\n"
     "a window asks again after a refusal)"},
    {"--content", "KIND",
     [](LaunchOptions&, std::string_view text) {
         if (text != "bundles" && text != "files") {
             return false;
         }
         LevelRoot::SetContentFromBundles(text == "bundles");
         return true;
     },
     "bundles or files", false,
     "where levels come from: bundles (the default: the shipped bundles\n"
     "and any content pack) or files (the loose templates)"},
    {"--autoplay", "", Raise<&LaunchOptions::autoplay>, nullptr, false,
     "let the autopilot play (home, levels, deaths, revives) and print\n"
     "one line per level and a summary"},
    {"--levels", "N",
     [](LaunchOptions& o, std::string_view text) {
         auto count = ParseCount(text);
         if (!count || *count == 0 || *count > 100000) {
             return false;
         }
         o.autoplayOptions.levels = static_cast<int>(*count);
         return true;
     },
     "a whole number", false, "autoplay: stop after N levels (default 5)"},
    {"--seed", "S",
     [](LaunchOptions& o, std::string_view text) {
         auto count = ParseCount(text);
         if (!count || *count > 0xFFFFFFFFll) {
             return false;
         }
         o.autoplayOptions.seed = static_cast<std::uint32_t>(*count);
         return true;
     },
     "a whole number", false, "autoplay: seed of the game's random generator (default 7)"},
    {"--verbose", "",
     [](LaunchOptions& o, std::string_view) {
         o.autoplayOptions.verbose = true;
         return true;
     },
     nullptr, false, "autoplay: print a checksum of the run state every 600 frames"},
    {"--balance", "",
     [](LaunchOptions& o, std::string_view) {
         o.autoplayOptions.balance = true;
         return true;
     },
     nullptr, false,
     "autoplay: add the blocks' hit points, the plane's damage per second\n"
     "and the death frames to each level line, and print the gold prices"},
    {"--record", "FILE", Keep<&LaunchOptions::record>, nullptr, false,
     "write the run's seed, content version and every frame's input to\n"
     "FILE (with or without --autoplay, in a window or headless)"},
    {"--replay", "FILE", Keep<&LaunchOptions::replay>, nullptr, false,
     "play a recorded run again headless and print its lines and summary"},
    {"--overlay", "", Raise<&LaunchOptions::overlay>, nullptr, false,
     "show the developer overlay (F3 toggles it in a window)"},
    {"--log-window", "", Raise<&LaunchOptions::logWindow>, nullptr, false, "show the on-screen log window"},
    {"--press", "LIST", [](LaunchOptions& o, std::string_view text) { return ParsePresses(text, o.presses); },
     "FRAME:KEY[,FRAME:KEY...]", false,
     "press keys at frames, as a player would: FRAME:KEY[,FRAME:KEY...]\n"
     "with KEY one of left right up down confirm back pause"},
};

// The usage text, laid out from the table: each option and its value in a column of 18,
// its help beside it and under it.
constexpr std::size_t kUsageColumn = 18;

std::string Usage() {
    std::string text = "Usage: skyblast [options]\n";
    auto add = [&text](std::string_view left, std::string_view help) {
        std::string head(left);
        head.resize(std::max(kUsageColumn, head.size() + 1), ' ');
        for (bool first = true; !help.empty() || first; first = false) {
            std::size_t newline = help.find('\n');
            text += "  " + (first ? head : std::string(kUsageColumn, ' '));
            text += help.substr(0, newline);
            text += '\n';
            help = newline == std::string_view::npos ? std::string_view{} : help.substr(newline + 1);
        }
    };
    for (const Option& option : kOptions) {
        std::string left(option.name);
        if (!option.argument.empty()) {
            left += ' ';
            left += option.argument;
        }
        add(left, option.help);
    }
    add("--help", "show this text");
    return text;
}

// Returns an exit status when the program should stop at once (help or a bad option).
std::optional<int> ParseArguments(int argc, char** argv, LaunchOptions& options) {
    bool hasDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    options.runtime.headless = !hasDisplay;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        }
        const Option* option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                            [arg](const Option& candidate) { return candidate.name == arg; });
        if (option == std::end(kOptions)) {
            std::fprintf(stderr, "skyblast: unknown option '%s'\n%s", argv[i], Usage().c_str());
            return 2;
        }
        std::string_view text;
        if (!option->argument.empty()) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "skyblast: %s needs a value\n%s", argv[i], Usage().c_str());
                return 2;
            }
            // An empty value is a mistake of the caller (an unset variable), never a choice:
            // "" as a data folder would be the player's own, as a screen the whole game.
            if (argv[i + 1][0] == '\0') {
                std::fprintf(stderr, "skyblast: %s needs a value, not an empty one\n", argv[i]);
                return 2;
            }
            text = argv[++i];
        }
        if (!option->set(options, text)) {
            const char* name = option->name.data();
            if (option->usageWithComplaint) {
                std::fprintf(stderr, "skyblast: %s wants %s\n%s", name, option->wants, Usage().c_str());
            } else {
                std::fprintf(stderr, "skyblast: %s wants %s, not '%.*s'\n", name, option->wants,
                             static_cast<int>(text.size()), text.data());
            }
            return 2;
        }
    }
    return std::nullopt;
}

// The folders the game cannot run without, checked before anything starts: a data folder
// that cannot be made, or shipped content that is not there, is an error at once rather
// than a game that logs errors and never plays.
std::optional<int> CheckFolders() {
    try {
        Engine::Paths::PersistentDataPath();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skyblast: cannot use the data folder: %s\n", e.what());
        return 1;
    }
    std::string resources = Engine::Paths::ResourcesPath();
    struct Needed {
        std::string path;
        bool folder;
    };
    for (const Needed& needed : {Needed{resources, true}, Needed{resources + "/GameRoot.json", false},
                                 Needed{resources + "/Data/ConfigData", true}}) {
        bool present = needed.folder ? Engine::Files::DirectoryExists(needed.path) : Engine::Files::Exists(needed.path);
        if (!present) {
            std::fprintf(stderr, "skyblast: the game's content is missing: no %s\n", needed.path.c_str());
            return 1;
        }
    }
    return std::nullopt;
}

int Run(LaunchOptions& options);

constexpr const char* kSaveFile = "GameData.bytes";

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// A replay plays in a data folder of its own, made for it and removed after it, so it
// starts from the profile the recorded run started from and touches no player's save.
struct ReplayFolder {
    ReplayFolder() {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) {
            // TMPDIR naming a folder that is not there: said, not thrown past main.
            const char* named = std::getenv("TMPDIR");
            problem = "the folder for temporary files (TMPDIR=" + std::string(named ? named : "") +
                      ") is not there: " + error.message();
            return;
        }
        std::string pattern = (base / "skyblast-replay-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            path = pattern;
        } else {
            problem = pattern + ": " + std::strerror(errno);
        }
    }
    ~ReplayFolder() {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    ReplayFolder(const ReplayFolder&) = delete;
    ReplayFolder& operator=(const ReplayFolder&) = delete;
    std::string path;
    std::string problem;  // why there is no folder
};

// Reads the replay and checks it against this build; an exit status when it cannot play.
std::optional<int> PrepareReplay(LaunchOptions& options) {
    if (!options.dataDir.empty() || !options.record.empty() || options.autoplay || !options.installPack.empty()) {
        std::fputs(
            "skyblast: --replay plays the recorded run alone, in a folder of its own "
            "(no --data-dir, --record, --autoplay or --install-pack with it)\n",
            stderr);
        return 2;
    }
    try {
        options.autoplayOptions.replay = Replay::Read(options.replay);
        Replay::CheckContent(options.autoplayOptions.replay, Replay::ContentVersion());
    } catch (const Replay::Error& e) {
        std::fprintf(stderr, "skyblast: %s\n", e.what());
        return 1;
    }
    options.autoplayOptions.mode = AutoPlayMode::Replay;
    options.runtime.headless = true;
    if (!options.consent) {
        options.consent = true;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    StopSignals::Install();
    LaunchOptions options;
    if (auto status = ParseArguments(argc, argv, options)) {
        return *status;
    }
    std::optional<ReplayFolder> replayFolder;
    if (!options.replay.empty()) {
        if (auto status = PrepareReplay(options)) {
            return *status;
        }
        replayFolder.emplace();
        if (replayFolder->path.empty()) {
            std::fprintf(stderr, "skyblast: cannot make a folder for the replay: %s\n", replayFolder->problem.c_str());
            return 1;
        }
        options.dataDir = replayFolder->path;
    }
    if (!options.dataDir.empty()) {
        Engine::Paths::SetPersistentDataPath(options.dataDir);
    }
    if (options.autoplay && !options.consent) {
        // The autopilot plays a window too, where nobody may be there to answer the
        // dialog: it answers as the folder's last answer did, else yes.
        options.consent = Platform::Consent::RememberedAnswer().value_or(true);
    }
    if (auto status = CheckFolders()) {
        return *status;
    }
    // One program at a time in a data folder: two would race for the save.
    Corvantis::IO::FolderLock lock(Engine::Paths::PersistentDataPath());
    if (!lock.Held()) {
        std::fprintf(stderr, "skyblast: the data folder %s is %s; close the other skyblast first\n",
                     Engine::Paths::PersistentDataPath().c_str(), lock.Error().c_str());
        return 1;
    }
    if (!options.record.empty()) {
        options.autoplayOptions.record = true;
        if (!options.autoplay) {
            options.autoplayOptions.mode = AutoPlayMode::Observe;
        }
        options.autoplayOptions.startingSave = ReadFileBytes(Engine::Paths::PersistentDataPath() + "/" + kSaveFile);
    }
    if (replayFolder && !options.autoplayOptions.replay.save.empty() &&
        !WriteFileBytes(Engine::Paths::PersistentDataPath() + "/" + kSaveFile, options.autoplayOptions.replay.save)) {
        std::fputs("skyblast: cannot lay out the replay's starting save\n", stderr);
        return 1;
    }
    try {
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skyblast: %s\n", e.what());
        return 1;
    }
}

namespace {

// Whether the autopilot drives the run: playing, recording or replaying.
bool Autoplayed(const LaunchOptions& options) {
    return options.showUi.empty() && (options.autoplay || !options.record.empty() || !options.replay.empty());
}

// The runtime, in a window when asked and one can open, else headless (said on stderr);
// null when even a headless one cannot start (said too), and when no window opens in a
// page, where a headless run would never hand control back (the page says why the game
// did not start, from stderr's last line).
std::unique_ptr<Engine::Runtime> StartRuntime(LaunchOptions& options) {
    if (!options.runtime.headless) {
        options.runtime.windowStateFile = Engine::Paths::PersistentDataPath() + "/window.txt";
    }
    if (!options.screenshot.empty() && options.runtime.maxFrames < 0) {
        options.runtime.maxFrames = 1;
    }
    Engine::PlatformLog::InstallTerminateHook();
    try {
        return std::make_unique<Engine::Runtime>(options.runtime);
    } catch (const std::exception& e) {
        if (options.runtime.headless || !Engine::Runtime::HeadlessRunsHere()) {
            std::fprintf(stderr, "skyblast: %s\n", e.what());
            return nullptr;
        }
        std::fprintf(stderr, "skyblast: %s; running headless instead\n", e.what());
        options.runtime.headless = true;
        return std::make_unique<Engine::Runtime>(options.runtime);
    }
}

// The framework: the presentation's component types and the update manager. The game
// controller installs the physics when it starts; the game has no script classes. Then the
// game's component types templates use, and what draws the frames.
void InstallFramework(Engine::Runtime& runtime, const LaunchOptions& options) {
    Corvantis::InstallOptions framework;
    framework.physics = framework.pointerEvents = framework.scripts = false;
    Corvantis::Install(runtime, framework);
    Engine::ComponentRegistry& registry = runtime.GetWorld().GetRegistry();
    RegisterUIComponents(registry);
    RegisterAnimationComponents(registry);
    RegisterScreenComponents(registry);
    if (options.screenshot.empty()) {
        return;
    }
    std::int64_t last = options.runtime.maxFrames - 1;
    if (options.runtime.headless) {
        runtime.SetFrontEnd(Engine::CreateOffscreenFrontEnd(options.screenshot, last));
    } else {
        Engine::Runtime* run = &runtime;
        std::string path = options.screenshot;
        runtime.SetAfterRender([run, path, last] {
            if (run->FramesRun() == last) {
                Engine::Render::SaveScreenshot(path);
            }
        });
    }
}

// The start-up component brings up log capture once consent is given; a screen shown on
// its own (--show-ui) does without the start-up. False when there is no such screen.
bool ShowScreen(Engine::Runtime& runtime, const LaunchOptions& options) {
    if (!options.showUi.empty()) {
        RegisterGameComponents(runtime.GetWorld().GetRegistry());  // screens that show a plane's or a bullet's numbers
        LogToFile::InitLogCallback();
        DLog::SetMinLogType(DLogType::Error);
    }
    StopSignals::WatchFrom(runtime);
    if (!options.showUi.empty() && !UIManager::Show(options.showUi, false)) {
        std::fprintf(stderr, "skyblast: no screen UI/%s\n", options.showUi.c_str());
        return false;
    }
    return true;
}

// The platform side: vibration through the bridge, the window's dialog and ad overlays,
// then the boot scene's start-up component (consent, then the game), with the autopilot
// when it plays. The start-up component, when the game boots.
Engine::Ref<StartApp> BootGame(Engine::Runtime& runtime, LaunchOptions& options) {
    DeviceTool::SetVibrator([](int milliseconds) {
        Platform::NativeBridge::CurrentActivity().Call("SetVibrator", {std::int32_t{milliseconds}});
    });
    Platform::Consent::SetCommandLineAnswer(options.consent);
    if (!options.runtime.headless) {
        Platform::InstallWindowOverlays();
    }
    Engine::Ref<StartApp> startApp;
    if (!options.showUi.empty()) {
        return startApp;
    }
    InstallGameController();
    startApp = Engine::Ref<StartApp>(StartApp::Boot());
    // The window losing its focus or being minimised pauses a level in play: the
    // runtime tells the start-up component, which tells the game.
    startApp->SetGamePauseHandler([](bool paused) { GamePause::OnApplicationPause(paused); });
    if (Autoplayed(options)) {
        options.autoplayOptions.runtime = &runtime;
        AutoPlay::Install(options.autoplayOptions);
    }
    if (!options.record.empty() || !options.replay.empty()) {
        runtime.SetInputHook(AutoPlay::InputFrame);
    }
    return startApp;
}

// The content pack asked for (--install-pack) goes in before the game boots: an update polls
// the install once a frame and boots the game when it is over, installed or not. A pack that
// fails is said on stderr and installs nothing; the game starts with what it had. Null when
// no pack was asked for. The options are the update's own copy: in a page, the frames run on
// after main has returned.
struct PackWait {
    Packs::InstallProgress progress;  // in a terminal, the bars drawn while the window waits
    bool booted = false;              // the install is over and the game booted
};
std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> InstallPackFirst(
    Engine::Runtime& runtime, const LaunchOptions& options, const std::shared_ptr<Engine::Ref<StartApp>>& startApp,
    const std::shared_ptr<PackWait>& wait) {
    if (options.installPack.empty()) {
        return nullptr;
    }
    auto install = std::make_shared<Packs::PackInstall>(
        options.installPack, [wait](Packs::PackInstall::Stage stage, std::int64_t done, std::int64_t total,
                                    float fraction) { wait->progress(stage, done, total, fraction); });
    auto launch = std::make_shared<LaunchOptions>(options);
    Engine::Runtime* run = &runtime;
    auto installing =
        std::make_shared<Corvantis::UpdateSpace::UpdateObject>("pack install", [install, launch, run, startApp, wait] {
            if (wait->booted || !install->Poll()) {
                return;
            }
            wait->booted = true;
            wait->progress.End();
            if (const auto& error = install->Error()) {
                std::fprintf(stderr, "skyblast: the content pack %s was not installed: %s\n", install->Url().c_str(),
                             error->c_str());
            } else {
                std::fprintf(stderr, "skyblast: installed the content pack %s\n", install->Url().c_str());
            }
            *startApp = BootGame(*run, *launch);
        });
    installing->SetMaxTime(0);
    Corvantis::GameUpdateManager::RegUpdate(installing);
    return installing;
}

// The developer's aids: the overlay and its bullet count, the log window.
void InstallDeveloperAids(Engine::Runtime& runtime, const LaunchOptions& options) {
    Engine::DevOverlay::SetFigure("bullets", [&scene = runtime.GetWorld().GetScene()] { return LiveBullets(scene); });
    Engine::DevOverlay::SetVisible(options.overlay);
    if (options.logWindow) {
        LogToFile::InitLogWindow();
        if (Engine::GameObject* object = runtime.GetWorld().GetScene().Find("LogWindow")) {
            if (auto* window = object->GetComponent<Corvantis::LogWindow>()) {
                window->IsOpen = true;
            }
        }
    }
}

// Scripted key presses: held from the frame before, so the frame named sees them go down.
// The update that presses them (kept for the run), or null when there are none.
std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> ScriptPresses(Engine::Runtime& runtime,
                                                                    const LaunchOptions& options) {
    if (options.presses.empty()) {
        return nullptr;
    }
    Engine::Runtime* run = &runtime;
    auto pressing =
        std::make_shared<Corvantis::UpdateSpace::UpdateObject>("scripted keys", [run, presses = options.presses] {
            constexpr int kScriptSource = 63;
            Engine::Input::ReleaseSource(run->GetWorld(), kScriptSource);
            for (const auto& [frame, action] : presses) {
                if (frame == run->FramesRun() + 1) {
                    Engine::Input::PressAction(run->GetWorld(), action, kScriptSource);
                }
            }
        });
    pressing->SetMaxTime(0);
    Corvantis::GameUpdateManager::RegUpdate(pressing);
    return pressing;
}

// After the loop: a stop by a signal, the recording, the refusal said, the game told it
// quits and the headless run's last line. The exit status.
int FinishRun(Engine::Runtime& runtime, const LaunchOptions& options, const Engine::Ref<StartApp>& startApp,
              int status) {
    if (StopSignals::Received() != 0) {
        // Stopped by a signal: the profile as it stands is saved, as a pause would save it
        // (a save that changes nothing writes nothing), and an autoplayed run prints its
        // summary, ended where it was.
        if (StartApp* app = startApp.Get(); app && app->isInit) {
            PlayerInfo::Save();
        }
        if (Autoplayed(options)) {
            AutoPlay::FinishNow();
        }
        status = StopSignals::ExitStatus();
    }
    if (!options.record.empty()) {
        AutoPlay::FinishNow();  // a player's run ends when the window closes
        try {
            Replay::Write(AutoPlay::Recorded(), options.record);
        } catch (const Replay::Error& e) {
            std::fprintf(stderr, "skyblast: %s\n", e.what());
            status = status ? status : 1;
        }
    }
    if (status == StartApp::kConsentRefusedExit) {
        std::fputs("skyblast: consent was refused; run with --consent yes to play\n", stderr);
    }
    if (StartApp* app = startApp.Get()) {
        app->OnApplicationQuit();
    }
    if (options.runtime.headless) {
        std::printf("skyblast: ran %lld frames (%.2f s of game time); data in %s\n",
                    static_cast<long long>(runtime.FramesRun()), Engine::Time::GameTime(runtime.GetWorld()),
                    Corvantis::GameCore::AppPersistentAssetsPath().c_str());
    }
    return status;
}

int Run(LaunchOptions& options) {
    std::unique_ptr<Engine::Runtime> runtime = StartRuntime(options);
    if (!runtime) {
        return 1;
    }
    InstallFramework(*runtime, options);
    if (!ShowScreen(*runtime, options)) {
        runtime->GetWorld().GetScene().Reset();
        return 1;
    }
    auto startApp = std::make_shared<Engine::Ref<StartApp>>();
    auto packWait = std::make_shared<PackWait>();
    std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> installing =
        InstallPackFirst(*runtime, options, startApp, packWait);
    if (!installing) {
        *startApp = BootGame(*runtime, options);
    }
    InstallDeveloperAids(*runtime, options);
    std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> pressing = ScriptPresses(*runtime, options);
    int status = runtime->Run();
    if (!runtime->Ended()) {
        // The platform's loop runs the game on after Run returned (a page: the browser calls
        // the frames): the runtime and what it runs stay alive, and nothing is torn down.
        struct RunningOn {
            std::unique_ptr<Engine::Runtime> runtime;
            std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> pressing;
            std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> installing;
            std::shared_ptr<Engine::Ref<StartApp>> startApp;
        };
        static RunningOn kept;
        kept = {std::move(runtime), std::move(pressing), std::move(installing), std::move(startApp)};
        return status;
    }
    if (installing && !packWait->booted) {
        packWait->progress.End();
        // A pack goes in whole or not at all: what was downloaded so far waits in Downloads,
        // and the next install of the same address resumes it.
        std::fprintf(stderr, "skyblast: the content pack %s was not installed: the run ended before it was\n",
                     options.installPack.c_str());
    }
    status = FinishRun(*runtime, options, *startApp, status);
    runtime->GetWorld().GetScene().Reset();
    return status;
}

}  // namespace

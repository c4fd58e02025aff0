#pragma once
// Small fixtures shared by the test executables: a fresh temporary folder, a capture of
// the platform log, a headless engine with a fixed frame time, and a command run through
// the shell as a script would run a tool, found where the build put it.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <engine/platform_log.h>
#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/world.h>

#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

// A folder of its own under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "skyblast-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::abort();
        }
        mPath = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// Collects the main thread's platform-log messages while it lives; echo is off meanwhile.
class LogCapture {
public:
    struct Entry {
        std::string text;
        std::string stack;
        Engine::LogCategory category;
    };

    LogCapture() {
        Engine::PlatformLog::MarkMainThread();
        Engine::PlatformLog::SetEcho(false);
        mId = Engine::PlatformLog::AddListener(
            [this](const std::string& text, const std::string& stack, Engine::LogCategory category) {
                mEntries.push_back({text, stack, category});
            });
    }
    ~LogCapture() {
        Engine::PlatformLog::RemoveListener(mId);
        Engine::PlatformLog::SetEcho(true);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Entry>& Entries() const { return mEntries; }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& e : mEntries) {
            texts.push_back(e.text);
        }
        return texts;
    }
    void Clear() { mEntries.clear(); }

private:
    Engine::PlatformLog::ListenerId mId = 0;
    std::vector<Entry> mEntries;
};

// A headless engine at 60 frames per second, with a world of its own: it starts empty and
// goes with the engine.
class HeadlessEngine {
public:
    explicit HeadlessEngine(float frameTime = 1.0f / 60.0f) {
        Engine::RuntimeOptions options;
        options.headless = true;
        options.frameTime = frameTime;
        mRuntime = std::make_unique<Engine::Runtime>(options);
    }
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            mRuntime->Step();
        }
    }
    Engine::Runtime& Runtime() { return *mRuntime; }
    Engine::World& World() { return mRuntime->GetWorld(); }
    Engine::Scene& Scene() { return mRuntime->GetWorld().GetScene(); }
    Engine::ComponentRegistry& Registry() { return mRuntime->GetWorld().GetRegistry(); }

private:
    std::unique_ptr<Engine::Runtime> mRuntime;
};

// A world of its own, current while it lives, for tests that run no frame loop: it starts
// empty and takes everything made in it along when it goes.
class FreshWorld {
public:
    FreshWorld() = default;
    FreshWorld(const FreshWorld&) = delete;
    FreshWorld& operator=(const FreshWorld&) = delete;

    Engine::World& World() { return mWorld; }
    Engine::Scene& Scene() { return mWorld.GetScene(); }
    Engine::ComponentRegistry& Registry() { return mWorld.GetRegistry(); }

private:
    Engine::World mWorld;
    Engine::World::Scope mScope{mWorld};
};

// Windows on SDL's offscreen video driver with the software renderer, and no sound
// device: a real window front end without a display. Set before the window is made.
inline void UseOffscreenWindows() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
}

// A program the build made (a tool, the game), by the folder the build names: tests run in
// a temporary folder of their own, never beside the programs.
// (Test executables get SKYBLAST_TEST_BIN_DIR from skyblast_test; benchmarks do not.)
#ifdef SKYBLAST_TEST_BIN_DIR
inline std::string ProgramPath(const std::string& name) { return std::string(SKYBLAST_TEST_BIN_DIR) + "/" + name; }
#endif

// A text as one word of a shell command, whatever it holds.
inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// A command's exit status (-1 when it did not exit normally) and what it wrote to
// standard output (add " 2>&1" to the command for standard error too).
struct CommandRun {
    int status = -1;
    std::string output;
};

inline CommandRun RunCommand(const std::string& command) {
    CommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return run;
    }
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        run.output.append(buffer.data(), n);
    }
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace TestSupport

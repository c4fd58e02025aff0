#pragma once
// Small fixtures shared by the test executables: a fresh temporary folder, a capture of
// the platform log, and a headless engine with a fixed frame time.

#include <engine/platform_log.h>
#include <engine/runtime.h>
#include <engine/scene.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// A headless engine at 60 frames per second; the scene is emptied before and after.
class HeadlessEngine {
public:
    explicit HeadlessEngine(float frameTime = 1.0f / 60.0f) {
        Engine::Scene::Get().Reset();
        Engine::RuntimeOptions options;
        options.headless = true;
        options.frameTime = frameTime;
        mRuntime = std::make_unique<Engine::Runtime>(options);
    }
    ~HeadlessEngine() { Engine::Scene::Get().Reset(); }
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            mRuntime->Step();
        }
    }
    Engine::Runtime& Runtime() { return *mRuntime; }

private:
    std::unique_ptr<Engine::Runtime> mRuntime;
};

}  // namespace TestSupport

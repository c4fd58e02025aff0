#include <filesystem>
#include <mutex>

#include <engine/errors.h>
#include <engine/files.h>
#include <engine/paths.h>
#include <engine/statics.h>

#include "paths_platform.h"

namespace Engine::Paths {
namespace {

constexpr const char* kDefaultApplicationName = "skyblast";

struct State {
    std::mutex mutex;
    std::string persistent;
    bool persistentChosen = false;  // by SetPersistentDataPath, not from the name
    std::string appName = kDefaultApplicationName;
    std::string shippedRoot;
};

State& GetState() {
    static State state;
    return state;
}

}  // namespace

std::string PersistentDataPath() {
    State& state = GetState();
    std::string folder;
    {
        // Only the name is read under the lock: creating the folder may throw, and an
        // exception that ends the program unwinds nothing, so a lock held across it would
        // stay held while the crash path asks for this folder again.
        std::lock_guard lock(state.mutex);
        if (state.persistent.empty()) {
            state.persistent = DefaultPersistentPath(state.appName);
        }
        folder = state.persistent;
    }
    if (!Files::DirectoryExists(folder)) {
        Files::CreateDirectory(folder);
    }
    return folder;
}

void SetPersistentDataPath(const std::string& folder) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    if (folder.empty()) {
        state.persistent.clear();
        state.persistentChosen = false;
        return;
    }
    state.persistent = std::filesystem::absolute(folder).lexically_normal().string();
    while (state.persistent.size() > 1 && state.persistent.back() == '/') {
        state.persistent.pop_back();
    }
    state.persistentChosen = true;
}

void SetApplicationName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        throw ArgumentError("An application name is one folder name, not '" + name + "'");
    }
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.appName = name;
    if (!state.persistentChosen) {
        state.persistent.clear();  // found again from the new name
    }
}

std::string ApplicationName() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    return state.appName;
}

std::string FindShippedRoot(const std::string& executable) {
    namespace fs = std::filesystem;
    fs::path exe = fs::absolute(executable).lexically_normal();
    fs::path folder = exe.parent_path();
    std::error_code error;
    if (fs::is_directory(folder / "Resources", error)) {
        return folder.string();
    }
    // <prefix>/bin/<name> -> <prefix>/share/<name>
    if (folder.filename() == "bin") {
        fs::path installed = folder.parent_path() / "share" / exe.filename();
        if (fs::is_directory(installed / "Resources", error)) {
            return installed.string();
        }
    }
    return folder.string();
}

std::string ApplicationDataPath() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    if (state.shippedRoot.empty()) {
        std::string exe = ExecutablePath();
        state.shippedRoot = exe.empty() ? ExecutableFolder() : FindShippedRoot(exe);
    }
    return state.shippedRoot;
}

std::string StreamingAssetsPath() { return ApplicationDataPath() + "/StreamingAssets"; }

std::string ResourcesPath() { return ApplicationDataPath() + "/Resources"; }

void SetShippedRoot(const std::string& folder) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.shippedRoot = std::filesystem::absolute(folder).lexically_normal().string();
}

}  // namespace Engine::Paths

namespace {
// Back to the start-up folders with every other process-wide holder (Engine::Statics): a
// data folder or shipped root a run chose would otherwise hold for every run after it.
const Engine::Statics::ResetHook kResetHook{"Engine::Paths", Engine::Statics::ResetRank::Settings, [] {
                                                auto& state = Engine::Paths::GetState();
                                                std::lock_guard lock(state.mutex);
                                                state.persistent.clear();
                                                state.persistentChosen = false;
                                                state.appName = Engine::Paths::kDefaultApplicationName;
                                                state.shippedRoot.clear();
                                            }};
}  // namespace

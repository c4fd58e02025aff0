/*
 * Finds the running program through /proc and the data folder through the environment, with a
 * fallback where either gives nothing.
 */
#include "paths_platform.h"

#include <cstdlib>
#include <filesystem>

namespace Engine::Paths {

std::string ExecutablePath() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "" : exe.string();
}

std::string ExecutableFolder() {
    std::string exe = ExecutablePath();
    return exe.empty() ? std::filesystem::current_path().string() : std::filesystem::path(exe).parent_path().string();
}

std::string DefaultPersistentPath(const std::string& name) {
    // A relative or empty XDG_DATA_HOME is passed over, and HOME is tried next.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        return std::string(xdg) + "/" + name;
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::string(home) + "/.local/share/" + name;
    }
    // With neither variable usable, the data goes beside the program.
    return ExecutableFolder() + "/PersistentData";
}

}  // namespace Engine::Paths

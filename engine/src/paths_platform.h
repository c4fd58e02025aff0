#pragma once
// Where this platform keeps the shipped folders and, by default, the persistent one.

#include <string>

namespace Engine::Paths {

// The running program's file, or "" where it has none to name.
std::string ExecutablePath();
// The folder of the running program (its Resources and StreamingAssets lie beside it).
std::string ExecutableFolder();
// The persistent folder when none was set, for the application `name`.
std::string DefaultPersistentPath(const std::string& name);

}  // namespace Engine::Paths

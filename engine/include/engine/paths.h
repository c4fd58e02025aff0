#pragma once
// The folders the platform provides: a writable persistent folder and the read-only
// folders shipped with the program.

#include <string>

namespace Engine::Paths {

// Writable per-user folder of the game: $XDG_DATA_HOME/<name>, else
// ~/.local/share/<name>, with the application's name ("skyblast" unless set), unless
// overridden with SetPersistentDataPath (--data-dir). No trailing slash. Created on
// first use.
std::string PersistentDataPath();
// "" goes back to the folder named after the application.
void SetPersistentDataPath(const std::string& folder);
// The name of the application's per-user folder: one folder name (not empty, no '/', no
// NUL, not "." or ".."); anything else raises ArgumentError. A program on the framework
// sets its own before anything asks for the folder.
void SetApplicationName(const std::string& name);
std::string ApplicationName();

// The folder of the shipped content (no trailing slash): the executable's own folder
// when it holds Resources/ (a build tree, an unpacked archive), else the installed
// <prefix>/share/<program name> beside <prefix>/bin when that holds Resources/, else
// the executable's folder again (where the missing content is then reported).
std::string ApplicationDataPath();
// The same choice for the executable at `executable`, for tests and tools.
std::string FindShippedRoot(const std::string& executable);
// Read-only files shipped with the program: <bin>/StreamingAssets.
std::string StreamingAssetsPath();
// Built-in resources (templates, text and byte resources): <bin>/Resources.
std::string ResourcesPath();
// Tests and tools may point the shipped folders elsewhere.
void SetShippedRoot(const std::string& folder);

}  // namespace Engine::Paths

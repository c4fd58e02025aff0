#pragma once
// What this platform does once a file has been replaced in one step.

#include <string>

namespace Engine::Files {

// After a file is replaced (see Files::WriteAllBytes). On Linux the file is on disk
// already; the web build writes its persistent folder out to the page's IndexedDB.
void FileReplaced(const std::string& path);

}  // namespace Engine::Files

#include "paths_platform.h"

#include <cstdlib>
#include <string>

#include <emscripten.h>

// Under node the program is a script file among the build's folders and reads them in
// place; in a page its shipped folders are preloaded at the root of the file system and
// the persistent folder is an IndexedDB mount (see web/ and the page's start-up).

namespace Engine::Paths {
namespace {

// clang-format off
EM_JS(char*, ScriptFolder, (), {
    var folder = ENVIRONMENT_IS_NODE ? __dirname : "/";
    var size = lengthBytesUTF8(folder) + 1;
    var text = _malloc(size);
    stringToUTF8(folder, text, size);
    return text;
});
// clang-format on

}  // namespace

// A script has no executable file of its own: the shipped folders are looked for in the
// script's folder only (not in an installed prefix).
std::string ExecutablePath() { return ""; }

std::string ExecutableFolder() {
    char* folder = ScriptFolder();
    std::string result = folder ? folder : "/";
    std::free(folder);
    return result;
}

std::string DefaultPersistentPath(const std::string&) {
    if (EM_ASM_INT({ return ENVIRONMENT_IS_NODE ? 1 : 0; })) {
        return ExecutableFolder() + "/PersistentData";
    }
    return "/data";
}

}  // namespace Engine::Paths

#include "files_platform.h"

#include <emscripten.h>

// In a page the persistent folder is an IndexedDB mount that lives in memory until it is
// written out: the page's start-up script (web/page_start.js) gives Module.persistData,
// which writes the mount out (one write at a time, a change during one starts another).
// Under node the files are on disk and there is nothing to do.

namespace Engine::Files {

void FileReplaced(const std::string& path) {
    // EM_ASM names its arguments $0, $1, ...
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"
    // clang-format off
    EM_ASM({
        if (Module["persistData"]) {
            Module["persistData"](UTF8ToString($0));
        }
    }, path.c_str());
    // clang-format on
#pragma clang diagnostic pop
}

}  // namespace Engine::Files

#include "curl_library.h"

#include <engine/shared_library.h>

namespace Corvantis::NetTool::detail {
namespace {

// The soname of the libcurl whose headers we build against (Debian's libcurl4).
constexpr const char* kCurlLibrary = "libcurl.so.4";

struct Loaded {
    CurlLibrary library;
    bool ok = false;
    std::string error;
};

Loaded Load() {
    Loaded loaded;
    Engine::SharedLibrary so(kCurlLibrary);
    CurlLibrary& c = loaded.library;
    const bool bound =
        so.Bind("curl_global_init", c.global_init) && so.Bind("curl_easy_init", c.easy_init) &&
        so.Bind("curl_easy_cleanup", c.easy_cleanup) && so.Bind("curl_easy_reset", c.easy_reset) &&
        so.Bind("curl_easy_setopt", c.easy_setopt) && so.Bind("curl_easy_getinfo", c.easy_getinfo) &&
        so.Bind("curl_easy_strerror", c.easy_strerror) && so.Bind("curl_multi_init", c.multi_init) &&
        so.Bind("curl_multi_cleanup", c.multi_cleanup) && so.Bind("curl_multi_add_handle", c.multi_add_handle) &&
        so.Bind("curl_multi_remove_handle", c.multi_remove_handle) && so.Bind("curl_multi_perform", c.multi_perform) &&
        so.Bind("curl_multi_poll", c.multi_poll) && so.Bind("curl_multi_wakeup", c.multi_wakeup) &&
        so.Bind("curl_multi_info_read", c.multi_info_read) && so.Bind("curl_slist_append", c.slist_append) &&
        so.Bind("curl_slist_free_all", c.slist_free_all);
    loaded.error = so.Error();
    if (!bound) {
        // The library stays open: nothing of it ran, and closing it buys nothing.
        return loaded;
    }
    if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.error = "libcurl could not be initialised";
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

const Loaded& Once() {
    // A function-local static: the first caller loads, the others wait for it.
    static const Loaded loaded = Load();
    return loaded;
}

}  // namespace

const CurlLibrary* Curl() {
    const Loaded& loaded = Once();
    return loaded.ok ? &loaded.library : nullptr;
}

const std::string& CurlLoadError() { return Once().error; }

}  // namespace Corvantis::NetTool::detail

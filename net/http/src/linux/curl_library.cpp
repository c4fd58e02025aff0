#include "curl_library.h"

#include <dlfcn.h>

namespace Corvantis::NetTool::detail {
namespace {

// The soname of the libcurl whose headers we build against (Debian's libcurl4).
constexpr const char* kCurlLibrary = "libcurl.so.4";

struct Loaded {
    CurlLibrary library;
    bool ok = false;
    std::string error;
};

template <class Fn>
bool Bind(void* handle, const char* name, Fn& out, std::string& error) {
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        error = std::string("libcurl has no ") + name;
        return false;
    }
    out = reinterpret_cast<Fn>(symbol);
    return true;
}

Loaded Load() {
    Loaded loaded;
    void* handle = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        loaded.error = std::string("Cannot load ") + kCurlLibrary + (why ? std::string(": ") + why : std::string());
        return loaded;
    }
    CurlLibrary& c = loaded.library;
    std::string& e = loaded.error;
    const bool bound =
        Bind(handle, "curl_global_init", c.global_init, e) && Bind(handle, "curl_easy_init", c.easy_init, e) &&
        Bind(handle, "curl_easy_cleanup", c.easy_cleanup, e) && Bind(handle, "curl_easy_reset", c.easy_reset, e) &&
        Bind(handle, "curl_easy_setopt", c.easy_setopt, e) && Bind(handle, "curl_easy_getinfo", c.easy_getinfo, e) &&
        Bind(handle, "curl_easy_strerror", c.easy_strerror, e) && Bind(handle, "curl_multi_init", c.multi_init, e) &&
        Bind(handle, "curl_multi_cleanup", c.multi_cleanup, e) &&
        Bind(handle, "curl_multi_add_handle", c.multi_add_handle, e) &&
        Bind(handle, "curl_multi_remove_handle", c.multi_remove_handle, e) &&
        Bind(handle, "curl_multi_perform", c.multi_perform, e) && Bind(handle, "curl_multi_poll", c.multi_poll, e) &&
        Bind(handle, "curl_multi_wakeup", c.multi_wakeup, e) &&
        Bind(handle, "curl_multi_info_read", c.multi_info_read, e) &&
        Bind(handle, "curl_slist_append", c.slist_append, e) &&
        Bind(handle, "curl_slist_free_all", c.slist_free_all, e);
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

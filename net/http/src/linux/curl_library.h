#pragma once
// libcurl, opened when the first transfer is made rather than by the program loader: a
// run that fetches nothing (most tests, tools, headless runs) never maps it nor the
// thirty libraries it brings. Only curl's headers are used at build time; every call goes
// through the table below. Native builds only: this file and HttpTransfer.cpp are the
// whole of the HTTP client's tie to the platform.

#include <string>

#include <curl/curl.h>

namespace Corvantis::NetTool::detail {

struct CurlLibrary {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// The library, opened and globally initialised on the first call (from any thread; later
// calls return at once); nullptr when it cannot be opened or lacks an entry point, and
// then CurlLoadError() says why.
const CurlLibrary* Curl();
const std::string& CurlLoadError();

}  // namespace Corvantis::NetTool::detail

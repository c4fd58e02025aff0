// What the HTTP client is the same on every platform: its settings and which addresses it
// takes. The transfers themselves are per platform (linux/, web/).
#include <mutex>
#include <string>

#include <corvantis/net/HttpTransfer.h>

#include "http_text.h"

namespace Corvantis::NetTool {

namespace detail {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        if (a >= 'A' && a <= 'Z') {
            a = static_cast<char>(a - 'A' + 'a');
        }
        if (a != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace detail

namespace {

std::mutex& SettingsMutex() {
    static std::mutex mutex;
    return mutex;
}
std::string& CABundleSlot() {
    static std::string path;
    return path;
}

using detail::StartsWithNoCase;

}  // namespace

void HttpSettings::SetCABundle(std::string path) {
    std::lock_guard lock(SettingsMutex());
    CABundleSlot() = std::move(path);
}

std::string HttpSettings::CABundle() {
    std::lock_guard lock(SettingsMutex());
    return CABundleSlot();
}

bool IsHttpUrl(const std::string& url) {
    std::string_view view(url);
    std::size_t rest = 0;
    if (StartsWithNoCase(view, "http://")) {
        rest = 7;
    } else if (StartsWithNoCase(view, "https://")) {
        rest = 8;
    } else {
        return false;
    }
    return view.size() > rest && view[rest] != '/';
}

}  // namespace Corvantis::NetTool

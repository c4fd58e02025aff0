// What the HTTP client is the same on every platform: its settings, which addresses it
// takes and how it reads a response head. The transfers themselves are per platform
// (linux/, web/).
#include <charconv>
#include <mutex>
#include <string>

#include <corvantis/net/HttpTransfer.h>
#include <engine/statics.h>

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

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

bool ParseInt(std::string_view text, std::int64_t& out) {
    text = Trim(text);
    if (text.empty()) {
        return false;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

// "bytes 100-199/1000" or "bytes 100-199/*".
std::optional<HttpContentRange> ParseContentRange(std::string_view value) {
    value = Trim(value);
    if (!detail::StartsWithNoCase(value, "bytes ")) {
        return std::nullopt;
    }
    value.remove_prefix(6);
    auto dash = value.find('-');
    auto slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) {
        return std::nullopt;
    }
    HttpContentRange range;
    if (!ParseInt(value.substr(0, dash), range.first) ||
        !ParseInt(value.substr(dash + 1, slash - dash - 1), range.last)) {
        return std::nullopt;
    }
    std::string_view total = Trim(value.substr(slash + 1));
    if (total != "*" && !ParseInt(total, range.total)) {
        return std::nullopt;
    }
    return range;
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
// The client's settings are the process's, read by every transfer thread; they go back
// to their defaults with the other settings.
const Engine::Statics::ResetHook sSettingsResetHook{"Corvantis::NetTool::HttpSettings",
                                                    Engine::Statics::ResetRank::Settings, [] {
                                                        std::lock_guard lock(SettingsMutex());
                                                        CABundleSlot().clear();
                                                    }};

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

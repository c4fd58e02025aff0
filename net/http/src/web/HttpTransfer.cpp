#include <corvantis/net/HttpTransfer.h>

#include <mutex>
#include <string_view>

// The web build has no transfer that runs to its end on the calling thread: a page can
// only fetch with the browser, and hand the result over later. Until the HTTP request and
// the downloads are pumped from the frame loop, every transfer here fails at once, with a
// clear error, and nothing is delivered.

namespace Corvantis::NetTool {
namespace {

std::mutex& SettingsMutex() {
    static std::mutex mutex;
    return mutex;
}
std::string& CABundleSlot() {
    static std::string path;
    return path;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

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

struct HttpTransfer::Impl {};

HttpTransfer::HttpTransfer() : mImpl(std::make_unique<Impl>()) {}
HttpTransfer::~HttpTransfer() = default;

void HttpTransfer::Abort() { mAborted.store(true); }

HttpTransferResult HttpTransfer::Run(const HttpTransferRequest& request, const HeadCallback&, const DataCallback&) {
    HttpTransferResult result;
    if (mAborted.load()) {
        result.end = HttpTransferEnd::Stopped;
        return result;
    }
    result.end = HttpTransferEnd::Failed;
    result.error = "HTTP transfers are not available on this platform (" + request.url + ")";
    return result;
}

}  // namespace Corvantis::NetTool

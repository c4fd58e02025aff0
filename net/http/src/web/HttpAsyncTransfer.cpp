#include <cstring>
#include <string>
#include <vector>

#include <corvantis/net/HttpAsyncTransfer.h>
#include <engine/errors.h>

#include <emscripten.h>
#include <emscripten/fetch.h>

#include "../http_text.h"

// In a browser a transfer is the browser's fetch (an XMLHttpRequest made by Emscripten's
// fetch library). Its events come between frames on the main thread: the head once the
// status and headers are in, then the whole body at once (a browser hands no piece of an
// XMLHttpRequest's binary body over before the end). The time-outs of the request (for
// the head, and for a body that stops flowing) are checked where the owner polls.
//
// Stopping: emscripten_fetch_close frees the fetch but leaves its request running, and the
// request's handlers would then write into the freed memory when it ends. So a transfer
// that is stopped first drops the request's handlers and aborts it, and only then closes
// the fetch.

namespace Corvantis::NetTool {

namespace {

// clang-format off
EM_JS(int, BrowserCanFetch, (), {
    return typeof XMLHttpRequest !== 'undefined' ? 1 : 0;
});

EM_JS(void, AbortBrowserRequest, (unsigned int id), {
    var request = Fetch.xhrs[id - 1];
    if (request) {
        request.onload = request.onerror = request.ontimeout = null;
        request.onprogress = request.onreadystatechange = null;
        request.abort();
    }
});
// The reason phrase of the status line (the fetch's own copy is filled in only later).
EM_JS(void, BrowserStatusText, (unsigned int id, char* buffer, int size), {
    var request = Fetch.xhrs[id - 1];
    stringToUTF8(request ? request.statusText : "", buffer, size);
});
// clang-format on

constexpr unsigned short kHeadersReceived = 2;
constexpr unsigned short kDone = 4;

}  // namespace

struct HttpAsyncTransfer::Impl {
    HttpTransferRequest request;
    HttpTransfer::HeadCallback onHead;
    HttpTransfer::DataCallback onData;
    emscripten_fetch_t* live = nullptr;  // the browser's request, until it is let go
    std::vector<std::string> headerText;
    std::vector<const char*> headerList;  // name, value, ..., null
    bool started = false;
    bool aborted = false;  // before the start
    bool done = false;
    bool headSeen = false;
    HttpTransferResult result;
    double startedMs = 0;
    std::uint64_t loaded = 0;  // body bytes the browser has so far
    double windowStartMs = -1;
    std::uint64_t windowBytes = 0;

    static Impl* Of(emscripten_fetch_t* fetch) { return static_cast<Impl*>(fetch->userData); }

    // Ends the transfer here: the result as it stands, and the browser's request let go.
    void End(HttpTransferEnd end, std::string error = {}) {
        result.end = end;
        result.error = std::move(error);
        done = true;
        Close();
    }

    void Close() {
        if (!live) {
            return;
        }
        emscripten_fetch_t* closing = live;
        live = nullptr;
        closing->userData = nullptr;  // the close reports an unfinished fetch as an error: not ours
        if (closing->readyState != kDone) {
            AbortBrowserRequest(closing->id);
        }
        emscripten_fetch_close(closing);
    }

    // The response's headers as the browser gives them ("name: value" lines).
    static std::string Headers(emscripten_fetch_t* fetch) {
        std::size_t length = emscripten_fetch_get_response_headers_length(fetch);
        if (length == 0) {
            return {};
        }
        std::string text(length, '\0');
        emscripten_fetch_get_response_headers(fetch, text.data(), text.size());
        text.resize(std::strlen(text.c_str()));
        return text;
    }

    // The status and headers are in: is this the resource, and does the owner want it?
    void Head(emscripten_fetch_t* fetch) {
        headSeen = true;
        long status = fetch->status;
        result.status = status;
        char text[64] = {};
        BrowserStatusText(fetch->id, text, sizeof(text));
        std::string reason = text;
        if (status >= 400) {
            End(HttpTransferEnd::Failed,
                "The remote server returned an error: (" + std::to_string(status) + ") " + reason + ".");
            return;
        }
        if (status < 200 || status >= 300) {
            // The browser follows redirects itself: one that reaches us named no destination.
            End(HttpTransferEnd::Failed, "The remote server returned a redirect without a Location: (" +
                                             std::to_string(status) + ") " + reason + ".");
            return;
        }
        HttpResponseHead head;
        head.status = status;
        head.reason = reason;
        std::string headers = Headers(fetch);
        std::string_view rest(headers);
        while (!rest.empty()) {
            std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (detail::StartsWithNoCase(line, "content-length:")) {
                std::int64_t length = -1;
                if (detail::ParseInt(line.substr(15), length)) {
                    head.contentLength = length;
                }
            } else if (detail::StartsWithNoCase(line, "content-range:")) {
                head.contentRange = detail::ParseContentRange(line.substr(14));
            }
        }
        result.gotHead = true;
        bool wanted = false;
        if (!Call([&] { wanted = !onHead || onHead(head); })) {
            return;
        }
        if (!wanted) {
            End(HttpTransferEnd::Refused);
        }
    }

    // Runs one of the owner's callbacks: what it throws ends the transfer (it must not
    // cross into the browser's event). False when the transfer has ended.
    template <class F>
    bool Call(F&& callback) {
        try {
            callback();
        } catch (const std::exception& e) {
            End(HttpTransferEnd::Failed, Engine::DescribeException(e));
        } catch (...) {
            End(HttpTransferEnd::Failed, "An HTTP callback failed.");
        }
        return !done;
    }

    static void OnReadyState(emscripten_fetch_t* fetch) {
        Impl* self = Of(fetch);
        if (self && !self->done && !self->headSeen && fetch->readyState >= kHeadersReceived && fetch->status != 0) {
            self->Head(fetch);
        }
    }

    static void OnProgress(emscripten_fetch_t* fetch) {
        if (Impl* self = Of(fetch)) {
            self->loaded = fetch->dataOffset + fetch->numBytes;
        }
    }

    static void OnSuccess(emscripten_fetch_t* fetch) {
        Impl* self = Of(fetch);
        if (!self || self->done) {
            return;
        }
        if (!self->headSeen) {
            self->Head(fetch);
            if (self->done) {
                return;
            }
        }
        bool more = true;
        if (fetch->numBytes > 0 && self->onData) {
            const char* data = fetch->data;
            auto size = static_cast<std::size_t>(fetch->numBytes);
            if (!self->Call([&] { more = self->onData(data, size); })) {
                return;
            }
        }
        self->End(more ? HttpTransferEnd::Complete : HttpTransferEnd::Stopped);
    }

    static void OnError(emscripten_fetch_t* fetch) {
        Impl* self = Of(fetch);
        if (!self || self->done) {
            return;
        }
        if (!self->headSeen && fetch->status != 0) {
            self->Head(fetch);  // an error status: the head says which
            if (self->done) {
                return;
            }
        }
        if (self->headSeen) {
            self->End(HttpTransferEnd::Failed,
                      "The connection broke before the body was complete: " + self->request.url);
        } else {
            self->End(
                HttpTransferEnd::Failed,
                "The server gave no response (refused, unreachable, or blocked by the browser): " + self->request.url);
        }
    }

    void Begin() {
        headerText.clear();
        for (const auto& [name, value] : request.headers) {
            headerText.push_back(name);
            headerText.push_back(value);
        }
        if (request.rangeFrom > 0) {
            headerText.push_back("Range");
            headerText.push_back("bytes=" + std::to_string(request.rangeFrom) + "-");
        }
        headerList.clear();
        for (const auto& text : headerText) {
            headerList.push_back(text.c_str());
        }
        headerList.push_back(nullptr);

        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strcpy(attr.requestMethod, "GET");
        // Straight to the network, the body into memory; no time-out of the browser's own,
        // which would cover the whole body (see Done).
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
        attr.timeoutMSecs = 0;
        attr.requestHeaders = headerList.data();
        attr.userData = this;
        attr.onsuccess = &Impl::OnSuccess;
        attr.onerror = &Impl::OnError;
        attr.onprogress = &Impl::OnProgress;
        attr.onreadystatechange = &Impl::OnReadyState;
        startedMs = emscripten_get_now();
        live = emscripten_fetch(&attr, request.url.c_str());
        if (!live) {
            End(HttpTransferEnd::Failed, "The browser could not start the request: " + request.url);
        }
    }

    // The time-outs: no head within the request's time, or a body that stalls.
    void CheckTime() {
        double now = emscripten_get_now();
        if (!headSeen) {
            if (now - startedMs > static_cast<double>(request.timeoutMs)) {
                End(HttpTransferEnd::Failed, "The operation has timed out.");
            }
            return;
        }
        if (request.stallMs <= 0) {
            return;
        }
        if (windowStartMs < 0) {
            windowStartMs = now;
            windowBytes = loaded;
        } else if (now - windowStartMs >= static_cast<double>(request.stallMs)) {
            if (static_cast<std::int64_t>(loaded - windowBytes) < request.stallBytes) {
                result.stalled = true;
                End(HttpTransferEnd::Failed, "The body stalled: fewer than " + std::to_string(request.stallBytes) +
                                                 " bytes came in " + std::to_string(request.stallMs) + " ms.");
                return;
            }
            windowStartMs = now;
            windowBytes = loaded;
        }
    }
};

HttpAsyncTransfer::HttpAsyncTransfer() : mImpl(std::make_unique<Impl>()) {}

HttpAsyncTransfer::~HttpAsyncTransfer() { mImpl->Close(); }

void HttpAsyncTransfer::Start(const HttpTransferRequest& request, HttpTransfer::HeadCallback onHead,
                              HttpTransfer::DataCallback onData) {
    Impl& impl = *mImpl;
    if (impl.started) {
        throw Engine::InvalidOperationError("This HTTP transfer has already been started: " + request.url);
    }
    impl.started = true;
    impl.request = request;
    impl.onHead = std::move(onHead);
    impl.onData = std::move(onData);
    if (impl.aborted) {
        impl.End(HttpTransferEnd::Stopped);
    } else if (!IsHttpUrl(request.url)) {
        impl.End(HttpTransferEnd::Failed, "Only http and https addresses can be fetched: " + request.url);
    } else if (!BrowserCanFetch()) {
        impl.End(HttpTransferEnd::Failed, "HTTP transfers need a browser on this platform: " + request.url);
    } else {
        impl.Begin();
    }
}

bool HttpAsyncTransfer::Done() {
    Impl& impl = *mImpl;
    if (impl.started && !impl.done) {
        impl.CheckTime();
    }
    return impl.done;
}

const HttpTransferResult& HttpAsyncTransfer::Result() const { return mImpl->result; }

void HttpAsyncTransfer::Abort() {
    Impl& impl = *mImpl;
    if (!impl.started) {
        impl.aborted = true;
    } else if (!impl.done) {
        impl.End(HttpTransferEnd::Stopped);
    }
}

void HttpAsyncTransfer::Wait() {
    Impl& impl = *mImpl;
    if (impl.started && !impl.done) {
        impl.End(HttpTransferEnd::Failed,
                 "A browser cannot wait for an HTTP response, so the transfer was stopped: " + impl.request.url);
    }
}

}  // namespace Corvantis::NetTool

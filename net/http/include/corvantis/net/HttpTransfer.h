#pragma once
// One HTTP GET driven by libcurl on the calling thread, shared by the HTTP request and
// the downloads. Only http and https are fetched, redirects included; certificate and
// host-name checks always stay on. Abort() may be called from any thread and wakes the
// transfer at once, so a stalled peer never holds up whoever stops it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvantis::NetTool {

// Process-wide settings of the HTTP client.
class HttpSettings {
public:
    // A PEM file of trusted certificate authorities used instead of the system store
    // (tests point it at a local test CA). Empty: the system store.
    static void SetCABundle(std::string path);
    static std::string CABundle();
};

// True for an absolute http:// or https:// address (scheme case-insensitive).
bool IsHttpUrl(const std::string& url);

struct HttpContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t total = -1;  // -1 for "*"
};

// The head of the final response (after redirects).
struct HttpResponseHead {
    long status = 0;
    std::string reason;
    std::int64_t contentLength = -1;  // -1: the response declares none
    std::optional<HttpContentRange> contentRange;
};

struct HttpTransferRequest {
    std::string url;
    long timeoutMs = 10000;  // connecting and waiting for the response head
    std::vector<std::pair<std::string, std::string>> headers;
    std::int64_t rangeFrom = 0;  // > 0: ask for the bytes from this offset to the end
    // Once the head is in, a body that brings fewer than `stallBytes` within any
    // `stallMs` stalls the transfer (0: only the transport's own low-speed limit).
    long stallMs = 0;
    std::int64_t stallBytes = 1;
};

enum class HttpTransferEnd {
    Complete,  // the body ended as the transport saw it (maybe short of its declared length)
    Failed,    // no usable response, or the transfer broke; see the error text
    Refused,   // the head callback turned the response down
    Stopped,   // the data callback or Abort() stopped it
};

struct HttpTransferResult {
    HttpTransferEnd end = HttpTransferEnd::Failed;
    std::string error;  // for Failed
    bool gotHead = false;
    bool stalled = false;  // Failed because the body stopped flowing (see stallMs)
    long status = 0;       // of the final response, when there was one
};

class HttpTransfer {
public:
    // Sees the final head; false refuses the body (nothing is delivered).
    using HeadCallback = std::function<bool(const HttpResponseHead&)>;
    // Gets each piece of the body; false stops the transfer.
    using DataCallback = std::function<bool(const char* data, std::size_t size)>;

    HttpTransfer();
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Runs the whole transfer on the calling thread. A reply of 400 or above fails with
    // the text "The remote server returned an error: (404) Not Found." and its body is
    // never delivered. One transfer object runs one transfer at a time.
    HttpTransferResult Run(const HttpTransferRequest& request, const HeadCallback& onHead, const DataCallback& onData);

    // Any thread: makes a running (or the next) Run return Stopped promptly.
    void Abort();
    // Clears an earlier Abort() so the object can run again.
    void ResetAbort() { mAborted.store(false); }
    bool Aborted() const { return mAborted.load(); }

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
    std::atomic<bool> mAborted{false};
};

}  // namespace Corvantis::NetTool

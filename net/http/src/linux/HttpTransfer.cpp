#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

#include <corvantis/net/HttpTransfer.h>

#include "../http_text.h"
#include "curl_library.h"

namespace Corvantis::NetTool {

namespace {

// The library's entry points, once a transfer holds handles (so it is loaded).
const detail::CurlLibrary& Lib() { return *detail::Curl(); }

using detail::ParseContentRange;
using detail::ParseInt;
using detail::Trim;

}  // namespace

struct HttpTransfer::Impl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // Per run.
    const HeadCallback* onHead = nullptr;
    const DataCallback* onData = nullptr;
    HttpResponseHead head;  // of the response being read
    bool headDone = false;
    bool hasLocation = false;
    bool refused = false;
    bool stoppedByData = false;
    std::int64_t bodyBytes = 0;
    std::string statusError;

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto& self = *static_cast<Impl*>(user);
        std::size_t length = size * count;
        std::string_view line(data, length);
        if (detail::StartsWithNoCase(line, "http/")) {
            self.head = HttpResponseHead{};
            self.hasLocation = false;
            auto space = line.find(' ');
            if (space != std::string_view::npos) {
                std::string_view rest = line.substr(space + 1);
                std::int64_t status = 0;
                auto code = rest.substr(0, std::min<std::size_t>(3, rest.size()));
                if (ParseInt(code, status)) {
                    self.head.status = static_cast<long>(status);
                }
                self.head.reason = rest.size() > 4 ? std::string(Trim(rest.substr(4))) : std::string();
            }
            return length;
        }
        if (detail::StartsWithNoCase(line, "location:")) {
            self.hasLocation = true;
            return length;
        }
        if (detail::StartsWithNoCase(line, "content-range:")) {
            self.head.contentRange = ParseContentRange(line.substr(14));
            return length;
        }
        if (Trim(line).empty()) {
            return self.EndOfHead() ? length : 0;
        }
        return length;
    }

    // False aborts the transfer.
    bool EndOfHead() {
        long status = head.status;
        if (status < 200) {
            return true;  // an interim reply; the real one follows
        }
        if (status >= 300 && status < 400) {
            if (hasLocation) {
                // Followed by the client, and only to http and https: a redirect
                // elsewhere fails the transfer instead of becoming the response.
                return true;
            }
            // A redirect that names no destination is not the resource: its body would
            // be taken for the file asked for.
            statusError = "The remote server returned a redirect without a Location: (" + std::to_string(status) +
                          ") " + head.reason + ".";
            return false;
        }
        curl_off_t length = -1;
        Lib().easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        head.contentLength = length;
        if (status >= 400) {
            statusError = "The remote server returned an error: (" + std::to_string(status) + ") " + head.reason + ".";
            return false;
        }
        headDone = true;
        if (onHead && !(*onHead)(head)) {
            refused = true;
            return false;
        }
        return true;
    }

    static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
        auto& self = *static_cast<Impl*>(user);
        std::size_t length = size * count;
        if (!self.headDone) {
            return length;  // the body of a redirect or interim reply
        }
        self.bodyBytes += static_cast<std::int64_t>(length);
        if (self.onData && !(*self.onData)(data, length)) {
            self.stoppedByData = true;
            return 0;
        }
        return length;
    }

    // How the loop that drives the transfer ended.
    enum class LoopEnd {
        Ended,     // the transfer is over (see the result libcurl gives)
        Aborted,   // Abort() was called
        TimedOut,  // no response head within the time-out
        Stalled,   // the body brought too few bytes within the stall window
    };

    // The per-run state back to its start, for a run with these callbacks.
    void Begin(const HeadCallback& headCallback, const DataCallback& dataCallback) {
        onHead = &headCallback;
        onData = &dataCallback;
        head = HttpResponseHead{};
        headDone = false;
        refused = false;
        stoppedByData = false;
        bodyBytes = 0;
        statusError.clear();
        errorBuffer[0] = '\0';
    }

    // The request's options on the easy handle. The extra header lines, to be freed after
    // the transfer (null when there are none); `range` holds the range text meanwhile.
    curl_slist* Configure(const HttpTransferRequest& request, std::string& range) {
        Lib().easy_reset(easy);
        Lib().easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        Lib().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        Lib().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        Lib().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        Lib().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        Lib().easy_setopt(easy, CURLOPT_MAXREDIRS, 50L);
        Lib().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        Lib().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        std::string caBundle = HttpSettings::CABundle();
        if (!caBundle.empty()) {
            Lib().easy_setopt(easy, CURLOPT_CAINFO, caBundle.c_str());
        }
        Lib().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, request.timeoutMs);
        // A body that stops flowing for as long as the platform's read time-out fails.
        Lib().easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        Lib().easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 300L);
        Lib().easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
        Lib().easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        Lib().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
        Lib().easy_setopt(easy, CURLOPT_HEADERDATA, this);
        Lib().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnWrite);
        Lib().easy_setopt(easy, CURLOPT_WRITEDATA, this);
        if (request.rangeFrom > 0) {
            range = std::to_string(request.rangeFrom) + "-";
            Lib().easy_setopt(easy, CURLOPT_RANGE, range.c_str());
        }
        curl_slist* headers = nullptr;
        for (const auto& [name, value] : request.headers) {
            std::string line = name;
            line += ": ";
            line += value;
            headers = Lib().slist_append(headers, line.c_str());
        }
        if (headers) {
            Lib().easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        }
        return headers;
    }

    // Drives the transfer until it ends, is aborted, waits too long for its head or stalls.
    LoopEnd Pump(const HttpTransferRequest& request, const std::atomic<bool>& aborted) {
        auto started = std::chrono::steady_clock::now();
        // The stall window: when it began, and the body's length then.
        std::optional<std::chrono::steady_clock::time_point> windowStart;
        std::int64_t windowBytes = 0;
        for (;;) {
            if (aborted.load()) {
                return LoopEnd::Aborted;
            }
            int running = 0;
            if (Lib().multi_perform(multi, &running) != CURLM_OK || running == 0) {
                return LoopEnd::Ended;
            }
            auto now = std::chrono::steady_clock::now();
            if (!headDone && now - started > std::chrono::milliseconds(request.timeoutMs)) {
                return LoopEnd::TimedOut;
            }
            if (headDone && request.stallMs > 0) {
                if (!windowStart) {
                    windowStart = now;
                    windowBytes = bodyBytes;
                } else if (now - *windowStart >= std::chrono::milliseconds(request.stallMs)) {
                    if (bodyBytes - windowBytes < request.stallBytes) {
                        return LoopEnd::Stalled;
                    }
                    windowStart = now;
                    windowBytes = bodyBytes;
                }
            }
            Lib().multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }

    // libcurl's result for the transfer, when it finished.
    std::optional<CURLcode> Collect() {
        std::optional<CURLcode> code;
        int queued = 0;
        while (CURLMsg* message = Lib().multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                code = message->data.result;
            }
        }
        return code;
    }

    // What the run came to, from how its loop ended and what libcurl said.
    HttpTransferResult Outcome(const HttpTransferRequest& request, LoopEnd loop, std::optional<CURLcode> code) const {
        HttpTransferResult result;
        result.gotHead = headDone;
        result.status = head.status;
        if (loop == LoopEnd::Aborted || stoppedByData) {
            result.end = HttpTransferEnd::Stopped;
        } else if (loop == LoopEnd::TimedOut) {
            result.end = HttpTransferEnd::Failed;
            result.error = "The operation has timed out.";
        } else if (loop == LoopEnd::Stalled) {
            result.end = HttpTransferEnd::Failed;
            result.stalled = true;
            result.error = "The body stalled: fewer than " + std::to_string(request.stallBytes) + " bytes came in " +
                           std::to_string(request.stallMs) + " ms.";
        } else if (refused) {
            result.end = HttpTransferEnd::Refused;
        } else if (!statusError.empty()) {
            result.end = HttpTransferEnd::Failed;
            result.error = statusError;
        } else if (!code) {
            result.end = HttpTransferEnd::Failed;
            result.error = "The HTTP transfer ended without a result.";
        } else if (*code == CURLE_OK || (*code == CURLE_PARTIAL_FILE && headDone)) {
            // A body cut short ends like a stream that reached its end; the caller compares
            // the count it got with the declared length.
            result.end = headDone ? HttpTransferEnd::Complete : HttpTransferEnd::Failed;
            if (!headDone) {
                result.error = "The server sent no response.";
            }
        } else {
            result.end = HttpTransferEnd::Failed;
            result.error = CurlError(*code);
        }
        return result;
    }

    // libcurl's text for a failure: its error buffer, with the code's own text before it
    // when the buffer does not hold it.
    std::string CurlError(CURLcode code) const {
        std::string general = Lib().easy_strerror(code);
        if (errorBuffer[0] == '\0') {
            return general;
        }
        if (std::strstr(errorBuffer, general.c_str()) == nullptr) {
            return general + ": " + errorBuffer;
        }
        return errorBuffer;
    }
};

HttpTransfer::HttpTransfer() : mImpl(std::make_unique<Impl>()) {
    if (detail::Curl()) {
        mImpl->easy = Lib().easy_init();
        mImpl->multi = Lib().multi_init();
    }
}

HttpTransfer::~HttpTransfer() {
    if (mImpl->easy) {
        Lib().easy_cleanup(mImpl->easy);
    }
    if (mImpl->multi) {
        Lib().multi_cleanup(mImpl->multi);
    }
}

void HttpTransfer::Abort() {
    mAborted.store(true);
    if (mImpl->multi) {
        Lib().multi_wakeup(mImpl->multi);
    }
}

HttpTransferResult HttpTransfer::Run(const HttpTransferRequest& request, const HeadCallback& onHead,
                                     const DataCallback& onData) {
    Impl& impl = *mImpl;
    if (!impl.easy || !impl.multi) {
        HttpTransferResult result;
        result.error = detail::Curl() ? std::string("The HTTP client could not be initialised.")
                                      : "The HTTP client could not be initialised: " + detail::CurlLoadError();
        return result;
    }
    if (!IsHttpUrl(request.url)) {
        HttpTransferResult result;
        result.error = "Only http and https addresses can be fetched: " + request.url;
        return result;
    }
    impl.Begin(onHead, onData);
    std::string range;
    curl_slist* headers = impl.Configure(request, range);
    Lib().multi_add_handle(impl.multi, impl.easy);
    Impl::LoopEnd loop = impl.Pump(request, mAborted);
    std::optional<CURLcode> code = impl.Collect();
    Lib().multi_remove_handle(impl.multi, impl.easy);
    if (headers) {
        Lib().slist_free_all(headers);
    }
    Lib().easy_setopt(impl.easy, CURLOPT_ERRORBUFFER, nullptr);
    HttpTransferResult result = impl.Outcome(request, loop, code);
    impl.onHead = nullptr;
    impl.onData = nullptr;
    return result;
}

}  // namespace Corvantis::NetTool

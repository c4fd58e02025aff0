#pragma once
// HttpData: one HTTP GET of one URL as an asynchronous transfer (a worker thread natively,
// the browser's fetch in a page); the result reaches a callback on the main thread. The
// completion check is a background job of PublicUpdateManager. The
// object is one-shot: created for one URL, started once, released right before its
// callback runs. Create it with std::make_shared (or Send / HttpSendHaveHeader): a
// started request keeps itself alive until it has been released.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <corvantis/core/UpdateObjects.h>
#include <corvantis/net/HttpAsyncTransfer.h>

namespace Corvantis::NetTool {

class HttpData : public std::enable_shared_from_this<HttpData> {
public:
    using Body = std::vector<std::uint8_t>;
    using Callback = std::function<void(const std::string& key, const std::optional<std::string>& error,
                                        const std::optional<Body>& body)>;
    using Headers = std::vector<std::pair<std::string, std::string>>;

    static constexpr long kTimeoutMs = 10000;
    // The body is held in memory; a larger one fails instead of exhausting it.
    static constexpr std::int64_t kMaxBodySize = 64LL * 1024 * 1024;
    static constexpr const char* kIncompleteText = "Http请求未能返回完整数据.Stream 被中断.";

    // Prepares a GET of `url` (an http or https address; anything else raises
    // ArgumentError); nothing is sent yet.
    HttpData(std::string key, std::string url, Callback callback);
    ~HttpData();
    HttpData(const HttpData&) = delete;
    HttpData& operator=(const HttpData&) = delete;

    // Starts the request; later calls do nothing.
    void SendAsync();

    static std::shared_ptr<HttpData> Send(const std::string& url, const std::string& key, Callback callback);
    static void SendData(HttpData& data) { data.SendAsync(); }
    // The headers are sent in the given order.
    static std::shared_ptr<HttpData> HttpSendHaveHeader(const std::string& url, const std::string& key,
                                                        const Headers& headers, Callback callback);

    // Stops the read, waits for the worker and releases everything; the callback is never
    // called afterwards. Returns within a moment even when the peer has stalled.
    void Dispose() { Dispose(true); }
    void Dispose(bool disposing);
    // Stops the live connection (the transfer then ends at once).
    void CloseHttpClient();

    // Results: read them once IsDone() is true. IsDone polls the transfer (the callback
    // still waits for the next update).
    const std::optional<std::string>& Error() const { return mError; }
    bool IsDone();
    std::int64_t ContentLength() const { return mContentLength.load(std::memory_order_relaxed); }
    std::int64_t DownLoadedLength() const { return mDownLoadedLength.load(std::memory_order_relaxed); }
    const std::optional<Body>& RecBuffer() const { return mRecBuffer; }
    const std::shared_ptr<UpdateSpace::UpdateNeedDisObject>& UpdateObj() const { return mUpdateObj; }
    HttpTransferRequest& Request() { return mRequest; }
    bool IsDisposed() const { return mDisposed; }

private:
    void Update();

    std::optional<std::string> mError;
    std::atomic<bool> mIsDone{false};
    std::atomic<std::int64_t> mContentLength{0};
    std::atomic<std::int64_t> mDownLoadedLength{0};
    std::optional<Body> mRecBuffer;
    std::shared_ptr<UpdateSpace::UpdateNeedDisObject> mUpdateObj;
    std::string mKey;
    std::string mUrl;
    bool mSending = false;
    std::atomic<bool> mThreadRuning{false};
    HttpTransferRequest mRequest;
    std::unique_ptr<HttpAsyncTransfer> mTransfer;
    // Filled by the transfer's callbacks, read once it is done.
    Body mKept;
    bool mTooLarge = false;
    Callback mDelgate;
    bool mDisposed = false;
    // While started, the request owns itself (nothing else need keep it).
    std::shared_ptr<HttpData> mSelf;
};

}  // namespace Corvantis::NetTool

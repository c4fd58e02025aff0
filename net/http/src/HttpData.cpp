#include <corvantis/core/DLog.h>
#include <corvantis/core/UpdateManagers.h>
#include <corvantis/net/HttpData.h>
#include <engine/errors.h>

namespace Corvantis::NetTool {

HttpData::HttpData(std::string key, std::string url, Callback callback)
    : mKey(std::move(key)), mUrl(std::move(url)), mDelgate(std::move(callback)) {
    if (!IsHttpUrl(mUrl)) {
        throw Engine::ArgumentError("The url must be an http or https address: " + mUrl);
    }
    mUpdateObj = std::make_shared<UpdateSpace::UpdateNeedDisObject>(
        "HttpNet", [this] { Update(); }, [this] { Dispose(); });
    mUpdateObj->SetMaxTime(0);
    mRequest.url = mUrl;
    mRequest.timeoutMs = kTimeoutMs;
    mTransfer = std::make_unique<HttpAsyncTransfer>();
}

HttpData::~HttpData() { Dispose(false); }

std::shared_ptr<HttpData> HttpData::Send(const std::string& url, const std::string& key, Callback callback) {
    auto data = std::make_shared<HttpData>(key, url, std::move(callback));
    data->SendAsync();
    return data;
}

std::shared_ptr<HttpData> HttpData::HttpSendHaveHeader(const std::string& url, const std::string& key,
                                                       const Headers& headers, Callback callback) {
    auto data = std::make_shared<HttpData>(key, url, std::move(callback));
    for (const auto& header : headers) {
        data->mRequest.headers.push_back(header);
    }
    data->SendAsync();
    return data;
}

void HttpData::SendAsync() {
    if (mSending || mDisposed) {
        return;
    }
    mSending = true;
    mThreadRuning.store(true);
    mSelf = weak_from_this().lock();
    PublicUpdateManager::AddUpdate(mUpdateObj);
    // The callbacks run where the transfer runs (a worker thread natively): they fill the
    // kept body and the counters, read here once the transfer is done.
    mTransfer->Start(
        mRequest,
        [this](const HttpResponseHead& head) {
            mContentLength.store(head.contentLength, std::memory_order_relaxed);
            if (head.contentLength > kMaxBodySize) {
                mTooLarge = true;
                return false;
            }
            return mThreadRuning.load();
        },
        [this](const char* data, std::size_t size) {
            if (!mThreadRuning.load()) {
                return false;
            }
            if (static_cast<std::int64_t>(mKept.size() + size) > kMaxBodySize) {
                mTooLarge = true;
                return false;
            }
            mKept.insert(mKept.end(), data, data + size);
            mDownLoadedLength.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
            return true;
        });
}

bool HttpData::IsDone() {
    if (mIsDone.load(std::memory_order_acquire)) {
        return true;
    }
    if (!mSending || !mTransfer || !mTransfer->Done()) {
        return false;
    }
    const HttpTransferResult& result = mTransfer->Result();
    if (mTooLarge) {
        mError = "The response body is larger than the limit of " + std::to_string(kMaxBodySize) + " bytes.";
    } else if (result.end == HttpTransferEnd::Complete) {
        mRecBuffer = std::move(mKept);
        if (mContentLength.load() != mDownLoadedLength.load()) {
            mError = kIncompleteText;
        }
    } else if (result.end == HttpTransferEnd::Stopped || result.end == HttpTransferEnd::Refused) {
        mError = "The request was aborted: The request was canceled.";
    } else {
        mError = result.error;
    }
    mKept = Body();
    mIsDone.store(true, std::memory_order_release);
    return true;
}

void HttpData::CloseHttpClient() {
    if (mTransfer) {
        mTransfer->Abort();
    }
}

void HttpData::Update() {
    if (!IsDone()) {
        return;
    }
    std::shared_ptr<HttpData> keep = mSelf;  // Dispose() drops the self-reference
    std::string key = mKey;
    std::optional<std::string> error = mError;
    std::optional<Body> body = std::move(mRecBuffer);
    Callback callback = std::move(mDelgate);
    Dispose();
    if (callback) {
        try {
            callback(key, error, body);
        } catch (const std::exception& e) {
            DLog::LogError(Engine::DescribeException(e));
        } catch (...) {
            DLog::LogError("unknown error in the HttpData callback");
        }
    }
}

void HttpData::Dispose(bool /*disposing*/) {
    if (mDisposed) {
        return;
    }
    mDisposed = true;
    std::shared_ptr<HttpData> keep = std::move(mSelf);
    if (mUpdateObj) {
        mUpdateObj->UnRegToOwner();
        mUpdateObj.reset();
    }
    mThreadRuning.store(false);
    CloseHttpClient();
    mTransfer.reset();  // waits for a transfer under way to stop
    mRecBuffer.reset();
    mDelgate = nullptr;
    mSending = false;
}

}  // namespace Corvantis::NetTool

#pragma once
// DownLoadObject: downloads one file over http or https into a destination folder, through
// "<name>.temp", resuming a partial temp file with a byte-range request. The finished file
// replaces the complete file in one rename. Its requests are asynchronous HTTP transfers
// (a background thread natively, the browser's fetch in a page); polling IsDone() moves the
// download on from one request to the next (another attempt, the whole file once a resume
// is refused) and ends it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <corvantis/net/HttpTransfer.h>

namespace Corvantis::DownLoad {

enum class DownloadState : std::int32_t { normal = 1, downloading = 2, finished = 3 };

// The file name a URL gives: the last segment of its path, without query and fragment.
std::string FileNameFromUrl(const std::string& url);
// Why a file name cannot be used for a file of the destination folder, or nothing.
std::optional<std::string> FileNameProblem(const std::string& name);

// What one download accepts. The defaults fit the game's content packs, a few MB each.
struct DownloadLimits {
    // The largest file: a longer declared length is refused before a byte is written,
    // and a body that runs past it (or past its own declared length) is broken off.
    // Either way the temp file goes, since resuming it could never succeed.
    std::int64_t maxBytes = 64LL * 1024 * 1024;
    // A body that brings fewer than `stallBytes` in `stallMs` is broken off as an
    // interrupted download: the temp file stays, and the next run resumes it.
    long stallMs = 30000;
    std::int64_t stallBytes = 1024;
};

class DownLoadObject {
public:
    static constexpr long kTimeoutMs = 5000;
    static constexpr int kMaxAttempts = 4;
    static constexpr const char* kInterruptedText = "文件未能完成下载.Stream 被中断.";
    static constexpr const char* kNoResponseText = "ReadNetByte 获取Response失败.";

    DownLoadObject(std::string _sourceurl, std::string _destination, bool _clear);
    ~DownLoadObject();
    DownLoadObject(const DownLoadObject&) = delete;
    DownLoadObject& operator=(const DownLoadObject&) = delete;

    // Both only from `normal`. The blocking form waits for each request in turn (a browser
    // cannot wait for one: there its first request fails saying so).
    void StartDownLoadAsync();
    void StartDownLoad();
    // A failed, finished object goes back to `normal`.
    void RestState();
    // Before a start.
    void SetLimits(const DownloadLimits& limits) { mLimits = limits; }
    const DownloadLimits& Limits() const { return mLimits; }
    // Stops the transfer (promptly, even against a stalled peer) and waits for the worker.
    void Dispose() { Dispose(true); }
    void Dispose(bool _disposing);

    const std::string& DestinationPath() const { return mDestinationPath; }
    const std::string& SourceURL() const { return mSourceURL; }
    const std::string& TempFile() const { return mTempFile; }
    const std::string& CompleteFile() const { return mCompleteFile; }
    const std::string& FileName() const { return mFileName; }
    // Read once IsDone() is true.
    const std::optional<std::string>& Error() const { return mError; }
    // The error of the last failed attempt to get a response, for messages.
    const std::string& LastResponseError() const { return mLastResponseError; }
    DownloadState State() const { return mState.load(std::memory_order_acquire); }
    std::int64_t ContentLength() const { return mContentLength.load(std::memory_order_relaxed); }
    std::int64_t DownLoadedLength() const { return mDownLoadedLength.load(std::memory_order_relaxed); }
    // Polls the download (see above): true once it has finished.
    bool IsDone() { return Advance(); }
    float Progress() const;

private:
    struct Transferring;  // one run of Transfer

    bool Begin();
    // Why the download cannot start (its name, its address, another download of its file), or nothing.
    std::optional<std::string> ClaimTarget();
    // Claims the file and sends the first request (or finishes at once).
    void Launch();
    // Moves the download on once its request has ended; true once it has finished.
    bool Advance();
    void Finish();

    std::string mDestinationPath;
    std::string mSourceURL;
    std::string mTempFile;
    std::string mCompleteFile;
    std::string mFileName;
    std::optional<std::string> mError;
    std::string mLastResponseError;
    std::atomic<DownloadState> mState{DownloadState::normal};
    std::atomic<std::int64_t> mContentLength{0};
    std::atomic<std::int64_t> mDownLoadedLength{0};
    bool mIsClear = false;
    DownloadLimits mLimits;
    std::atomic<bool> mThreadRuning{false};  // false stops the transfer's callbacks
    std::unique_ptr<Transferring> mRun;      // the run under way
    bool mClaimed = false;
    bool mDisposed = false;
};

}  // namespace Corvantis::DownLoad

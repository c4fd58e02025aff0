#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include <corvantis/core/DLog.h>
#include <corvantis/jobs/DownLoadObject.h>
#include <corvantis/net/HttpAsyncTransfer.h>
#include <engine/files.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvantis::DownLoad {

namespace {

constexpr std::size_t kMaxFileNameBytes = 250;  // room for ".temp" within the 255 of a name
// 1 MiB, so that one write call covers many small network chunks.
constexpr std::size_t kWriteBuffer = 1 << 20;

// Reads errno, so call it right after the failing call, before another call can change it.
std::string SystemError(const std::string& what, const std::string& path) {
    return what + " '" + path + "': " + std::strerror(errno);
}

// Target files that a running download is writing: one job per file.
class TargetClaims {
public:
    // insert() reports false for a key already present, so the test and the claim are one step
    // under the lock.
    static bool Claim(const std::string& path) {
        std::lock_guard lock(Mutex());
        return Set().insert(Key(path)).second;
    }
    // Erases the key whoever holds it; only the job whose Claim succeeded may call this, which
    // mClaimed ensures in Finish.
    static void Release(const std::string& path) {
        std::lock_guard lock(Mutex());
        Set().erase(Key(path));
    }

private:
    // Different spellings of one path must give one key: "/a/./b/../c" becomes "/a/c". Symbolic
    // links are not resolved.
    static std::string Key(const std::string& path) {
        std::error_code ignored;
        return std::filesystem::absolute(path, ignored).lexically_normal().string();
    }
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::set<std::string>& Set() {
        static std::set<std::string> set;
        return set;
    }
};

// Appends to the temp file through a large buffer.
class TempWriter {
public:
    ~TempWriter() { Close(); }
    // With truncate false the bytes of an earlier run stay and writing goes on behind them.
    // O_NOFOLLOW makes the open fail if the temp path is a symbolic link.
    bool Open(const std::string& path, bool truncate, std::string& error) {
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : 0);
        mFd = ::open(path.c_str(), flags, 0644);
        if (mFd < 0) {
            error = SystemError("Cannot open", path);
            return false;
        }
        // There is no O_APPEND, so this seek is what places the first write behind the kept bytes;
        // in an empty file it leaves the position at 0.
        if (::lseek(mFd, 0, SEEK_END) < 0) {
            error = SystemError("Cannot seek in", path);
            return false;
        }
        mPath = path;
        mBuffer.reserve(kWriteBuffer);
        return true;
    }
    bool IsOpen() const { return mFd >= 0; }
    // Size on disk, without what is still buffered; 0 if no file is open or its size cannot be
    // read. Transfer asks for it right after Open, when the buffer is empty.
    std::int64_t Length() const {
        struct stat info {};
        return mFd >= 0 && ::fstat(mFd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
    }
    // The buffer goes too, or old bytes would land in the new content. ftruncate() leaves the file
    // position alone, so without the seek the next write would leave a gap of zeros at the front.
    bool Truncate(std::string& error) {
        mBuffer.clear();
        if (::ftruncate(mFd, 0) != 0 || ::lseek(mFd, 0, SEEK_SET) < 0) {
            error = SystemError("Cannot truncate", mPath);
            return false;
        }
        return true;
    }
    bool Write(const char* data, std::size_t size, std::string& error) {
        // Flushes first if the chunk does not fit: with 1,000,000 bytes buffered and 100,000
        // arriving, 1,100,000 exceeds 1,048,576, so the old bytes go out and the new ones are
        // buffered.
        if (mBuffer.size() + size > kWriteBuffer && !Flush(error)) {
            return false;
        }
        // The buffer is empty at this point, because any buffered byte plus a chunk this big has
        // forced the flush above. Writing directly therefore keeps the bytes in order.
        if (size >= kWriteBuffer) {
            return WriteAll(data, size, error);
        }
        mBuffer.insert(mBuffer.end(), data, data + size);
        return true;
    }
    bool Flush(std::string& error) {
        if (mBuffer.empty()) {
            return true;
        }
        bool ok = WriteAll(mBuffer.data(), mBuffer.size(), error);
        // Emptied after a failure as well, so that the Sync at the end of the transfer does not
        // write some of these bytes twice.
        mBuffer.clear();
        return ok;
    }
    // Everything buffered reaches the disk before the rename makes the file complete: a
    // crash right after the rename must not leave a complete-looking file that is short.
    bool Sync(std::string& error) {
        if (!Flush(error)) {
            return false;
        }
        if (::fdatasync(mFd) != 0) {
            error = SystemError("Cannot flush to disk", mPath);
            return false;
        }
        return true;
    }
    // Does not flush: bytes not yet passed through Flush or Sync are lost. Resetting mFd makes a
    // second call, such as the destructor's, do nothing.
    void Close() {
        if (mFd >= 0) {
            ::close(mFd);
            mFd = -1;
        }
    }

private:
    bool WriteAll(const char* data, std::size_t size, std::string& error) {
        // write() may take fewer bytes than asked, so the loop goes on with the rest; a call
        // interrupted by a signal is repeated.
        while (size > 0) {
            ssize_t written = ::write(mFd, data, size);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = SystemError("Cannot write", mPath);
                return false;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

    int mFd = -1;
    std::string mPath;
    std::vector<char> mBuffer;
};

// lstat() does not follow links, so a link whose target is gone still counts as existing.
bool FileExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::string FileNameFromUrl(const std::string& url) {
    std::string_view view(url);
    view = view.substr(0, view.find('#'));
    view = view.substr(0, view.find('?'));
    std::size_t scheme = view.find("://");
    std::size_t pathStart = 0;
    if (scheme != std::string_view::npos) {
        pathStart = view.find('/', scheme + 3);
        if (pathStart == std::string_view::npos) {
            return "";  // no path at all
        }
    }
    std::string_view path = view.substr(pathStart);
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Returns the reason as a fragment for the middle of the caller's message, or nothing if the name
// is usable as a single path component.
std::optional<std::string> FileNameProblem(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return "the URL names no file ('" + name + "')";
    }
    if (name.size() > kMaxFileNameBytes) {
        return "the file name is longer than " + std::to_string(kMaxFileNameBytes) + " bytes";
    }
    // Unsigned on purpose: with a signed char the bytes of UTF-8 text from 0x80 up would be
    // negative and count as control characters.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) {
            return "the file name holds a control character";
        }
        if (c == '/') {
            return "the file name holds a '/'";
        }
    }
    return std::nullopt;
}

// The name is taken from the member, since the parameter has been moved from. A bad name is not
// reported here but by Transfer, through mError.
DownLoadObject::DownLoadObject(std::string _sourceurl, std::string _destination, bool _clear)
    : mDestinationPath(std::move(_destination)), mSourceURL(std::move(_sourceurl)), mIsClear(_clear) {
    mFileName = FileNameFromUrl(mSourceURL);
    mCompleteFile = mDestinationPath + "/" + mFileName;
    mTempFile = mCompleteFile + ".temp";
}

DownLoadObject::~DownLoadObject() { Dispose(false); }

// Covers this run's response only. If 600 of 1000 bytes were already in the temp file, the content
// length is 400, and 100 bytes received show as 0.25. An unknown or zero length gives 0.
float DownLoadObject::Progress() const {
    std::int64_t total = ContentLength();
    if (total <= 0) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<double>(DownLoadedLength()) / static_cast<double>(total));
}

bool DownLoadObject::Begin() {
    if (mDisposed || State() != DownloadState::normal) {
        return false;
    }
    mThreadRuning.store(true);
    mError.reset();
    mLastResponseError.clear();
    mContentLength.store(0);
    mDownLoadedLength.store(0);
    mState.store(DownloadState::downloading, std::memory_order_release);
    return true;
}

// Only a failed run goes back to normal; after a success the state stays finished and Begin
// refuses another run.
void DownLoadObject::RestState() {
    if (State() == DownloadState::finished && mError) {
        mState.store(DownloadState::normal, std::memory_order_release);
    }
}

// The claim is given up before the state changes, so whoever sees finished can start a download to
// the same file at once. mClaimed is false when Claim failed; the entry then belongs to another
// job and must stay.
void DownLoadObject::Finish() {
    if (mClaimed) {
        TargetClaims::Release(mCompleteFile);
        mClaimed = false;
    }
    mState.store(DownloadState::finished, std::memory_order_release);
}

std::optional<std::string> DownLoadObject::ClaimTarget() {
    if (auto problem = FileNameProblem(mFileName)) {
        return "Cannot download " + mSourceURL + ": " + *problem + ".";
    }
    if (!NetTool::IsHttpUrl(mSourceURL)) {
        return "Only http and https addresses can be downloaded: " + mSourceURL;
    }
    if (!TargetClaims::Claim(mCompleteFile)) {
        return "Another download is already writing " + mCompleteFile + ".";
    }
    mClaimed = true;
    return std::nullopt;
}

// One download run: the temp file, where in the file the request starts, the end the
// answer declares, and how the run ends. A run requests the file once, and once more from
// its first byte when the server cannot resume the temp file.
struct DownLoadObject::Transferring {
    // How the body ended, when no error ended it.
    enum class Ending {
        Interrupted,  // stopped, or broken off without an error: the temp file stays for a resume
        Stalled,      // broken off because the body stopped flowing: resumed next time
        Complete,     // every byte of the file is in the temp file
    };

    DownLoadObject& self;
    TempWriter file;
    std::string error;                        // what ended the run, if anything did
    std::int64_t offset = 0;                  // the bytes of the file the temp file held before this request
    std::optional<std::int64_t> declaredEnd;  // the file's length, as the answer declares it
    Ending ending = Ending::Interrupted;
    bool startOver = false;    // the answer cannot resume the temp file: request the whole file
    bool discardTemp = false;  // the file can never be had within the limits
    // The attempt under way (its callbacks run where the transfer runs, see
    // HttpAsyncTransfer), which attempt of the request it is, and how the last one ended.
    std::unique_ptr<NetTool::HttpAsyncTransfer> transfer;
    int attempt = 0;
    NetTool::HttpTransferResult last;
    bool second = false;  // the request from the first byte, after one that could not resume

    explicit Transferring(DownLoadObject& object) : self(object) {}

    // A temp file left by an earlier run is resumed, or removed when the download clears.
    void ResumeOrClear() {
        if (!FileExists(self.mTempFile)) {
            return;
        }
        if (self.mIsClear) {
            ::unlink(self.mTempFile.c_str());
        } else if (file.Open(self.mTempFile, false, error)) {
            offset = file.Length();
        }
    }

    bool GoesOn() const { return error.empty() && self.mThreadRuning.load(); }

    void StartOver() {
        file.Close();
        ::unlink(self.mTempFile.c_str());
        offset = 0;
    }

    // Sends one request of the file from `offset`; false (and nothing sent) once the
    // download has been stopped.
    bool Send() {
        if (!self.mThreadRuning.load()) {
            return false;
        }
        NetTool::HttpTransferRequest request;
        request.url = self.mSourceURL;
        request.timeoutMs = kTimeoutMs;
        request.rangeFrom = offset;
        request.stallMs = self.mLimits.stallMs;
        request.stallBytes = self.mLimits.stallBytes;
        transfer = std::make_unique<NetTool::HttpAsyncTransfer>();
        transfer->Start(
            request, [this](const NetTool::HttpResponseHead& head) { return OnHead(head); },
            [this](const char* data, std::size_t size) { return OnData(data, size); });
        return true;
    }

    // A request, to be tried again while no answer comes at all.
    void BeginRequest() {
        startOver = false;
        attempt = 1;
        last = NetTool::HttpTransferResult{};
        Send();
    }

    // The request's last attempt has ended with `result`: true when another attempt is
    // under way, false when the request is over (its result is `result`).
    bool Retry(const NetTool::HttpTransferResult& result) {
        if (result.gotHead || !error.empty() || startOver || result.end != NetTool::HttpTransferEnd::Failed) {
            return false;
        }
        if (result.status == 416 && offset > 0) {
            startOver = true;  // the temp file is no prefix the server knows
            return false;
        }
        self.mLastResponseError = result.error;
        DLog::LogFormat("ReadNetByte 获取Response失败,尝试次数{0},error = {1}", attempt, result.error);
        if (attempt >= kMaxAttempts) {
            return false;
        }
        ++attempt;
        return Send();
    }

    // The answer's head: whether it resumes the temp file, replaces it or must be asked
    // again, and whether the file it declares fits the limits.
    bool OnHead(const NetTool::HttpResponseHead& head) {
        if (offset == 0 && head.status == 206) {
            // Part of a file is no answer to a request for all of it.
            std::string range = head.contentRange ? " (bytes " + std::to_string(head.contentRange->first) + "-" +
                                                        std::to_string(head.contentRange->last) + ")"
                                                  : "";
            error = "The server sent part of the file" + range + " to a request for the whole file: " + self.mSourceURL;
            return false;
        }
        if (offset > 0) {
            bool resumes = head.status == 206 && head.contentRange && head.contentRange->first == offset;
            if (!resumes && head.status == 206) {
                startOver = true;  // some other range: start over without one
                return false;
            }
            if (!resumes) {
                // The whole file came back: it replaces what the temp file held.
                if (!file.Truncate(error)) {
                    return false;
                }
                offset = 0;
            }
        }
        declaredEnd.reset();
        if (head.contentLength >= 0) {
            std::int64_t declared = offset + head.contentLength;
            if (declared > self.mLimits.maxBytes) {
                discardTemp = true;
                error = "The file of " + std::to_string(declared) + " bytes is larger than the download limit of " +
                        std::to_string(self.mLimits.maxBytes) + " bytes: " + self.mSourceURL;
                return false;
            }
            declaredEnd = declared;
        }
        self.mContentLength.store(head.contentLength, std::memory_order_relaxed);
        if (!file.IsOpen() && !file.Open(self.mTempFile, true, error)) {
            return false;
        }
        return self.mThreadRuning.load();
    }

    // A piece of the body, kept within the declared length or else the limit.
    bool OnData(const char* data, std::size_t size) {
        std::int64_t limit = declaredEnd.value_or(self.mLimits.maxBytes);
        if (offset + self.mDownLoadedLength.load(std::memory_order_relaxed) + static_cast<std::int64_t>(size) > limit) {
            discardTemp = true;
            error = declaredEnd ? "The server sent more than the declared " + std::to_string(limit) +
                                      " bytes: " + self.mSourceURL
                                : "The file is larger than the download limit of " + std::to_string(limit) +
                                      " bytes: " + self.mSourceURL;
            return false;
        }
        if (!file.Write(data, size, error)) {
            return false;
        }
        self.mDownLoadedLength.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
        return self.mThreadRuning.load();
    }

    // How the last request ended, once it will not be asked again.
    void Conclude(const NetTool::HttpTransferResult& result) {
        if (!error.empty()) {
            return;
        }
        if (!result.gotHead) {
            if (self.mThreadRuning.load()) {
                error = startOver ? result.error : kNoResponseText;
                if (startOver && error.empty()) {
                    error = "The server does not serve the requested range.";
                }
            }
            return;
        }
        if (result.end == NetTool::HttpTransferEnd::Failed && result.stalled) {
            ending = Ending::Stalled;
        } else if (result.end == NetTool::HttpTransferEnd::Failed) {
            error = result.error;
        } else if (result.end == NetTool::HttpTransferEnd::Complete) {
            std::int64_t declared = self.mContentLength.load();
            bool whole = declared == self.mDownLoadedLength.load() || declared < 0;
            ending = whole ? Ending::Complete : Ending::Interrupted;
        }
    }

    // The temp file on disk, and made the complete file when the run got all of it: why
    // the download failed, or nothing.
    std::optional<std::string> End() {
        if (file.IsOpen()) {
            std::string syncError;
            if (!file.Sync(syncError) && error.empty()) {
                error = syncError;
                ending = Ending::Interrupted;
            }
            file.Close();
        }
        if (discardTemp) {
            ::unlink(self.mTempFile.c_str());
        }
        if (!error.empty()) {
            return error;
        }
        if (ending != Ending::Complete) {
            if (ending == Ending::Stalled) {
                DLog::LogFormat("Download of {0} stalled; it resumes from byte {1} next time.", self.mSourceURL,
                                offset + self.mDownLoadedLength.load());
            }
            return kInterruptedText;
        }
        if (FileExists(self.mTempFile) && std::rename(self.mTempFile.c_str(), self.mCompleteFile.c_str()) != 0) {
            // rename() replaces an existing complete file in one step.
            return SystemError("Cannot rename", self.mTempFile);
        }
        Engine::Files::Changed(self.mCompleteFile);
        return std::nullopt;
    }
};

void DownLoadObject::StartDownLoadAsync() {
    if (Begin()) {
        Launch();
    }
}

void DownLoadObject::StartDownLoad() {
    if (!Begin()) {
        return;
    }
    Launch();
    while (!Advance()) {
        mRun->transfer->Wait();
    }
}

void DownLoadObject::Launch() {
    if (auto refusal = ClaimTarget()) {
        mError = *refusal;
        Finish();
        return;
    }
    mRun = std::make_unique<Transferring>(*this);
    mRun->ResumeOrClear();
    if (mRun->GoesOn()) {
        mRun->BeginRequest();
    }
    Advance();
}

bool DownLoadObject::Advance() {
    if (State() != DownloadState::downloading || !mRun) {
        return State() == DownloadState::finished;
    }
    Transferring& run = *mRun;
    for (;;) {
        if (run.transfer) {
            if (!run.transfer->Done()) {
                return false;
            }
            run.last = run.transfer->Result();
            run.transfer.reset();
            if (run.Retry(run.last)) {
                continue;
            }
        }
        // The request is over.
        if (!run.second && run.startOver && run.error.empty()) {
            run.StartOver();
            run.second = true;
            if (run.GoesOn()) {
                run.BeginRequest();
                if (run.transfer) {
                    continue;
                }
            }
        } else {
            run.Conclude(run.last);
        }
        break;
    }
    if (auto error = run.End()) {
        mError = *error;
    }
    mRun.reset();
    Finish();
    return true;
}

void DownLoadObject::Dispose(bool /*_disposing*/) {
    if (mDisposed) {
        return;
    }
    mDisposed = true;
    mThreadRuning.store(false);
    if (mRun && mRun->transfer) {
        mRun->transfer->Abort();
        mRun->transfer->Wait();
    }
    Advance();  // the temp file flushed and closed: the download ends interrupted
}

}  // namespace Corvantis::DownLoad

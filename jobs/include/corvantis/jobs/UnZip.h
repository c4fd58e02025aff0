#pragma once
// Zip extraction as background work (a thread of its own natively, run between frames in
// a page): UnZipObject extracts one archive into a folder; UnZipTask is the entry point
// with progress and finished callbacks on the main thread, one task per archive at a time.
//
// Each entry is checked before it is written: a name that is absolute, has an empty,
// "." or ".." component (a backslash counts as a separator) or holds a NUL, and an entry
// that is neither a folder nor a regular file, end the extraction with an error naming
// the entry. Files are created beneath the destination without following links, under a
// temporary name renamed to the real one once the file is whole. Entries without data
// (empty files) are not written. The whole archive goes first into a staging folder
// beside the destination, moved into place only once every entry is extracted: an
// extraction that fails or is stopped leaves the destination as it was.

#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <corvantis/core/SafeContainers.h>
#include <corvantis/core/UpdateObjects.h>
#include <corvantis/jobs/TaskBase.h>
#include <engine/background.h>

namespace Corvantis::UnZip {

// What one extraction may write. The defaults fit the game's content packs, a few MB
// each. Going past either limit ends the extraction with an error naming the entry at
// which it happened; that entry's partial file is removed.
struct UnZipLimits {
    // All entries together, expanded.
    std::int64_t maxTotalBytes = 256LL * 1024 * 1024;
    // The expanded total against the archive's own size; the first `ratioFreeBytes`
    // are allowed whatever the ratio, so that a tiny archive of text is no bomb.
    std::int64_t maxRatio = 100;
    std::int64_t ratioFreeBytes = 1024LL * 1024;
};

// Why an entry name cannot be extracted, or nothing.
std::optional<std::string> EntryNameProblem(const std::string& name);

class UnZipObject {
public:
    static constexpr const char* kStoppedText = "UnZip stopped before the end of the archive.";

    // The code page entry names are decoded with: UTF-8.
    static int CodePage();

    // A missing or unreadable archive raises Engine::IoError.
    UnZipObject(const std::string& _source, const std::string& _destination);
    UnZipObject(std::unique_ptr<std::istream> _stream, const std::string& _destination);
    ~UnZipObject();
    UnZipObject(const UnZipObject&) = delete;
    UnZipObject& operator=(const UnZipObject&) = delete;

    void Init(std::unique_ptr<std::istream> _stream, const std::string& _destination);
    void StartUnZipAsync();
    void StartUnZip();
    // Before a start.
    void SetLimits(const UnZipLimits& limits) { mLimits = limits; }
    const UnZipLimits& Limits() const { return mLimits; }
    // Stops the extraction at its next chunk and waits for the worker.
    void Dispose() { Dispose(true); }
    void Dispose(bool _disposing);

    float Progress() const { return mProgress.load(std::memory_order_relaxed); }
    std::string CurFile() const;
    bool IsDone() const { return mIsDone.load(std::memory_order_acquire); }
    bool IsStart() const { return mIsStart; }
    // Read once IsDone() is true.
    const std::optional<std::string>& Error() const { return mError; }
    // The entries that were not unpacked because they hold no byte (empty files, and
    // entries such as named pipes whose kind a zip keeps but the reader gives as an empty
    // file); read once IsDone() is true.
    const std::vector<std::string>& Skipped() const { return mSkipped; }

private:
    bool Begin();
    void Extract();
    void ExtractEntries();  // throws what stops it

    std::atomic<float> mProgress{0.0f};
    mutable std::mutex mCurFileMutex;
    std::string mCurFile;
    std::atomic<bool> mIsDone{false};
    bool mIsStart = false;
    std::optional<std::string> mError;
    std::vector<std::string> mSkipped;
    std::string mDestinationFilePath;
    UnZipLimits mLimits;
    std::unique_ptr<std::istream> mStream;
    Engine::BackgroundTask<bool> mWork;
    std::atomic<bool> mThreadRuning{false};
    bool mDisposed = false;
};

class UnZipTask : public LitTask::TaskBase {
public:
    using Finished = std::function<void(const std::optional<std::string>& error)>;
    using ProgressCallback = std::function<void(float progress)>;

    // The running tasks by archive path.
    static SafeMap<std::string, UnZipTask*>& sUnZipMap();

    static bool UnZipFileAsync(const std::string& _source, const std::string& _destination, Finished _finished,
                               ProgressCallback _progress);

    // Create it with std::make_shared: a started task keeps itself alive until it ends.
    UnZipTask(const std::string& _source, const std::string& _destination, Finished _finished,
              ProgressCallback _progress);
    ~UnZipTask() override;

    bool StartUnZipAsync();
    bool IsDone() override;
    UnZipObject* Object() const { return mUnZipObject.get(); }

protected:
    void DisposeGC() override;

private:
    ProgressCallback mProgress;
    Finished mFinished;
    std::unique_ptr<UnZipObject> mUnZipObject;
    std::string mKey;
};

}  // namespace Corvantis::UnZip

/*
 * Runs a list of DownLoadObjects as one unit that moves from normal through downloading to
 * finished. Objects go in before StartAsync; from then on Step, called through the update object,
 * sums their byte counts and ends the run. A run that ended with errors can be started again with
 * ReTryDownload until Dispose empties the group.
 */
#pragma once
// DownLoadGroup: several downloads run together, with their combined progress reported
// every frame and one finished callback for all. Create it with std::make_shared; once
// started it keeps itself alive until it has finished or been disposed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <corvantis/core/UpdateObjects.h>
#include <corvantis/jobs/DownLoadObject.h>

namespace Corvantis::DownLoad {

class DownLoadGroup : public std::enable_shared_from_this<DownLoadGroup> {
public:
    using Finished =
        std::function<void(const std::vector<std::string>& files, const std::optional<std::string>& error)>;
    using ProgressCallback = std::function<void(std::int64_t downloaded, std::int64_t total, float fraction)>;

    DownLoadGroup(std::string newKey, bool newAutoDispose);
    ~DownLoadGroup();
    DownLoadGroup(const DownLoadGroup&) = delete;
    DownLoadGroup& operator=(const DownLoadGroup&) = delete;

    void AddByUrl(const std::string& _sourceurl, const std::string& _destination, bool _clear);
    void Add(std::shared_ptr<DownLoadObject> newObject);
    void StartAsync();
    void ReTryDownload();
    void Dispose();

    std::int64_t ContentLength() const { return mContentLength; }
    std::int64_t DownLoadedLength() const { return mDownLoadedLength; }
    DownloadState State() const { return mState; }
    const std::string& Key() const { return mKey; }
    const std::optional<std::string>& Error() const { return mError; }
    bool IsDone() const { return mState == DownloadState::finished; }
    float Progress() const;
    const std::vector<std::shared_ptr<DownLoadObject>>& groupList() const { return mGroupList; }

    // When true, the group disposes itself before the finished callback runs, which rules out a
    // later retry.
    bool autoDispose = false;
    Finished FinishedDelegate;
    ProgressCallback ProgressDelegate;

private:
    void Step();

    std::int64_t mContentLength = 0;
    std::int64_t mDownLoadedLength = 0;
    DownloadState mState = DownloadState::normal;
    std::string mKey;
    // The failed objects' errors joined, each followed by a bar, as in "x|y|"; empty when none
    // failed.
    std::optional<std::string> mError;
    std::vector<std::shared_ptr<DownLoadObject>> mGroupList;
    std::shared_ptr<UpdateSpace::UpdateNeedDisObject> mUpdateObject;
    bool mDisposed = false;
    bool isAllDone = false;
    // Reference to itself, held from StartAsync until the run ends or Dispose; stays empty if no
    // shared_ptr owns the group.
    std::shared_ptr<DownLoadGroup> mSelf;
};

}  // namespace Corvantis::DownLoad

#pragma once
// DownLoadTask: the simple entry point for downloading one file, with progress and
// finished callbacks on the main thread. One task per URL at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <corvantis/core/SafeContainers.h>
#include <corvantis/core/UpdateObjects.h>
#include <corvantis/jobs/DownLoadObject.h>
#include <corvantis/jobs/TaskBase.h>

namespace Corvantis::DownLoad {

class DownLoadTask : public LitTask::TaskBase {
public:
    using Finished = std::function<void(const std::string& completeFile, const std::optional<std::string>& error)>;
    using ProgressCallback = std::function<void(std::int64_t downloaded, std::int64_t total, float fraction)>;

    // The running tasks by URL.
    static SafeMap<std::string, DownLoadTask*>& sDownLoadMap();

    // False (and logged) when the URL is already being downloaded or the task cannot start.
    static bool DownLoadFileAsync(const std::string& _sourceurl, const std::string& _destination, bool _IsClear,
                                  Finished _finished, ProgressCallback _progress);

    // Create it with std::make_shared: a started task keeps itself alive until it ends.
    DownLoadTask(std::string _key, std::string _sourceurl, std::string _destination, bool _IsClear, Finished _finished,
                 ProgressCallback _progress);
    ~DownLoadTask() override;

    bool StartDownloadAsync();
    bool IsDone() override;

    DownLoadObject* Object() const { return mObject.get(); }
    const std::string& AppName() const { return mAppName; }

protected:
    void DisposeGC() override;

private:
    Finished mFinished;
    ProgressCallback mProgress;
    std::unique_ptr<DownLoadObject> mObject;
    std::string mURL;
    std::string mAppName;
};

}  // namespace Corvantis::DownLoad

#include <corvantis/core/DLog.h>
#include <corvantis/jobs/DownLoadTask.h>
#include <engine/errors.h>
#include <engine/statics.h>

namespace Corvantis::DownLoad {

// Holds plain pointers that own nothing, so a task has to leave the map before it is destroyed.
SafeMap<std::string, DownLoadTask*>& DownLoadTask::sDownLoadMap() {
    static SafeMap<std::string, DownLoadTask*> map;
    return map;
}

namespace {
// The running tasks are the process's, like the work they do. A reset disposes every one
// still running: its transfer stops, its update object leaves its list, and it leaves the
// map, so no download of an earlier run calls back into the next.
void DisposeRunningTasks() {
    for (DownLoadTask* task : DownLoadTask::sDownLoadMap().values()) {
        task->Dispose();
    }
}
const Engine::Statics::ResetHook kTasksResetHook{"Corvantis::DownLoad::DownLoadTask tasks",
                                                 Engine::Statics::ResetRank::Threads, &DisposeRunningTasks};
}  // namespace

bool DownLoadTask::DownLoadFileAsync(const std::string& _sourceurl, const std::string& _destination, bool _IsClear,
                                     Finished _finished, ProgressCallback _progress) {
    // The destination plays no part in the key: one URL cannot be fetched into two folders at the
    // same time.
    if (sDownLoadMap().ContainsKey(_sourceurl)) {
        DLog::LogError("有相同URL文件正在下载当中.URL = " + _sourceurl);
        return false;
    }
    auto task = std::make_shared<DownLoadTask>(_sourceurl, _sourceurl, _destination, _IsClear, std::move(_finished),
                                               std::move(_progress));
    if (task->StartDownloadAsync()) {
        return true;
    }
    // The start fails if the constructor caught an exception and left no update object.
    task->Dispose();
    return false;
}

DownLoadTask::DownLoadTask(std::string _key, std::string _sourceurl, std::string _destination, bool _IsClear,
                           Finished _finished, ProgressCallback _progress)
    : mFinished(std::move(_finished)), mProgress(std::move(_progress)), mURL(_sourceurl), mAppName(_key) {
    try {
        mObject = std::make_unique<DownLoadObject>(std::move(_sourceurl), std::move(_destination), _IsClear);
        CreateUpdate(std::move(_key));
        sDownLoadMap().Add(mURL, this);
    } catch (const std::exception& e) {
        DLog::LogError(Engine::DescribeException(e));
        ReleaseUpdate();
    }
}

DownLoadTask::~DownLoadTask() { Dispose(false); }

bool DownLoadTask::StartDownloadAsync() {
    return StartOnce([this] { mObject->StartDownLoadAsync(); });
}

bool DownLoadTask::IsDone() {
    if (mIsDone) {
        return true;
    }
    if (!mObject) {
        return false;
    }
    // Called before the end is tested, so the last poll still reports the final numbers.
    if (mProgress) {
        mProgress(mObject->DownLoadedLength(), mObject->ContentLength(), mObject->Progress());
    }
    if (!mObject->IsDone()) {
        return false;
    }
    // Copied first, because Complete disposes the task before it runs the callback, and DisposeGC
    // clears mFinished.
    std::string completeFile = mObject->CompleteFile();
    std::optional<std::string> error = mObject->Error();
    Finished finished = mFinished;
    Complete("download", [&] {
        if (finished) {
            finished(completeFile, error);
        }
    });
    return true;
}

void DownLoadTask::DisposeGC() {
    sDownLoadMap().Remove(mURL);
    if (mObject) {
        mObject->Dispose();
    }
    ReleaseUpdate();
    mFinished = nullptr;
    mProgress = nullptr;
}

}  // namespace Corvantis::DownLoad

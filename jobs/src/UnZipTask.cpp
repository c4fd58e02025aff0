#include <corvantis/core/DLog.h>
#include <corvantis/jobs/UnZip.h>
#include <engine/errors.h>
#include <engine/statics.h>

namespace Corvantis::UnZip {

// The map holds raw pointers and owns no task, so an entry has to be removed before its task goes
// away.
SafeMap<std::string, UnZipTask*>& UnZipTask::sUnZipMap() {
    static SafeMap<std::string, UnZipTask*> map;
    return map;
}

namespace {
// The running tasks are the process's, like the work they do. A reset disposes every one
// still running: its extraction stops, its update object leaves its list, and it leaves the
// map, so no unzip of an earlier run calls back into the next.
void DisposeRunningTasks() {
    for (UnZipTask* task : UnZipTask::sUnZipMap().values()) {
        task->Dispose();
    }
}
const Engine::Statics::ResetHook kTasksResetHook{"Corvantis::UnZip::UnZipTask tasks",
                                                 Engine::Statics::ResetRank::Threads, &DisposeRunningTasks};
}  // namespace

bool UnZipTask::UnZipFileAsync(const std::string& _source, const std::string& _destination, Finished _finished,
                               ProgressCallback _progress) {
    if (sUnZipMap().ContainsKey(_source)) {
        DLog::LogError("有相同文件正在解压当中.source = " + _source);
        return false;
    }
    auto task = std::make_shared<UnZipTask>(_source, _destination, std::move(_finished), std::move(_progress));
    if (task->StartUnZipAsync()) {
        return true;
    }
    task->Dispose();
    return false;
}

UnZipTask::UnZipTask(const std::string& _source, const std::string& _destination, Finished _finished,
                     ProgressCallback _progress)
    : mProgress(std::move(_progress)), mFinished(std::move(_finished)), mKey(_source) {
    try {
        mUnZipObject = std::make_unique<UnZipObject>(_source, _destination);
        CreateUpdate(_source);
    } catch (const std::exception& e) {
        DLog::LogError(Engine::DescribeException(e));
        ReleaseUpdate();
    }
}

UnZipTask::~UnZipTask() { Dispose(false); }

bool UnZipTask::StartUnZipAsync() {
    return StartOnce([this] {
        sUnZipMap().Add(mKey, this);
        mUnZipObject->StartUnZipAsync();
    });
}

bool UnZipTask::IsDone() {
    if (mIsDone) {
        return true;
    }
    if (!mUnZipObject) {
        return false;
    }
    if (mProgress) {
        mProgress(mUnZipObject->Progress());
    }
    if (!mUnZipObject->IsDone()) {
        return false;
    }
    // DisposeGC clears mFinished and disposes the unzip object, so the error and the callback are
    // copied to locals before Complete runs.
    std::optional<std::string> error = mUnZipObject->Error();
    Finished finished = mFinished;
    Complete("unzip", [&] {
        if (finished) {
            finished(error);
        }
    });
    return true;
}

void UnZipTask::DisposeGC() {
    sUnZipMap().Remove(mKey);
    if (mUnZipObject) {
        mUnZipObject->Dispose();
    }
    ReleaseUpdate();
    mFinished = nullptr;
    mProgress = nullptr;
}

}  // namespace Corvantis::UnZip

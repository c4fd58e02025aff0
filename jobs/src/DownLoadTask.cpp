#include <corvantis/jobs/DownLoadTask.h>

#include <corvantis/core/DLog.h>
#include <corvantis/core/UpdateManagers.h>
#include <engine/errors.h>

namespace Corvantis::DownLoad {

SafeMap<std::string, DownLoadTask*>& DownLoadTask::sDownLoadMap() {
    static SafeMap<std::string, DownLoadTask*> map;
    return map;
}

bool DownLoadTask::DownLoadFileAsync(const std::string& _sourceurl, const std::string& _destination, bool _IsClear,
                                     Finished _finished, ProgressCallback _progress) {
    if (sDownLoadMap().ContainsKey(_sourceurl)) {
        DLog::LogError("有相同URL文件正在下载当中.URL = " + _sourceurl);
        return false;
    }
    auto task = std::make_shared<DownLoadTask>(_sourceurl, _sourceurl, _destination, _IsClear, std::move(_finished),
                                               std::move(_progress));
    if (task->StartDownloadAsync()) {
        return true;
    }
    task->Dispose();
    return false;
}

DownLoadTask::DownLoadTask(std::string _key, std::string _sourceurl, std::string _destination, bool _IsClear,
                           Finished _finished, ProgressCallback _progress)
    : mFinished(std::move(_finished)), mProgress(std::move(_progress)), mURL(_sourceurl), mAppName(_key) {
    try {
        mObject = std::make_unique<DownLoadObject>(_sourceurl, std::move(_destination), _IsClear);
        mUpdateObject = std::make_shared<UpdateSpace::UpdateNeedDisObject>(
            std::move(_key), [this] { Update(); }, [this] { Dispose(); });
        mUpdateObject->SetMaxTime(0);
        sDownLoadMap().Add(mURL, this);
    } catch (const std::exception& e) {
        DLog::LogError(Engine::DescribeException(e));
        mUpdateObject.reset();
    }
}

DownLoadTask::~DownLoadTask() { Dispose(false); }

bool DownLoadTask::StartDownloadAsync() {
    if (!mUpdateObject) {
        DLog::LogError("UpdateObject == null");
        return false;
    }
    if (mIsStart) {
        return true;
    }
    mIsStart = true;
    mSelf = weak_from_this().lock();
    mObject->StartDownLoadAsync();
    PublicUpdateManager::AddUpdate(mUpdateObject);
    return true;
}

bool DownLoadTask::IsDone() {
    if (mIsDone) {
        return true;
    }
    if (!mObject) {
        return false;
    }
    if (mProgress) {
        mProgress(mObject->DownLoadedLength(), mObject->ContentLength(), mObject->Progress());
    }
    if (!mObject->IsDone()) {
        return false;
    }
    mIsDone = true;
    std::shared_ptr<TaskBase> keep = mSelf;
    std::string completeFile = mObject->CompleteFile();
    std::optional<std::string> error = mObject->Error();
    Finished finished = mFinished;
    Dispose();
    if (finished) {
        RunCallback("download", [&] { finished(completeFile, error); });
    }
    return true;
}

void DownLoadTask::DisposeGC() {
    sDownLoadMap().Remove(mURL);
    if (mObject) {
        mObject->Dispose();
    }
    if (mUpdateObject) {
        mUpdateObject->UnRegToOwner();
        mUpdateObject.reset();
    }
    mFinished = nullptr;
    mProgress = nullptr;
    mSelf.reset();
}

}  // namespace Corvantis::DownLoad

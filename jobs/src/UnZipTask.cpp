#include <corvantis/jobs/UnZip.h>

#include <corvantis/core/DLog.h>
#include <corvantis/core/UpdateManagers.h>
#include <engine/errors.h>

namespace Corvantis::UnZip {

SafeMap<std::string, UnZipTask*>& UnZipTask::sUnZipMap() {
    static SafeMap<std::string, UnZipTask*> map;
    return map;
}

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
        mUpdateObject = std::make_shared<UpdateSpace::UpdateNeedDisObject>(
            _source, [this] { Update(); }, [this] { Dispose(); });
        mUpdateObject->SetMaxTime(0);
    } catch (const std::exception& e) {
        DLog::LogError(Engine::DescribeException(e));
        mUpdateObject.reset();
    }
}

UnZipTask::~UnZipTask() { Dispose(false); }

bool UnZipTask::StartUnZipAsync() {
    if (!mUpdateObject) {
        DLog::LogError("UpdateObject == null");
        return false;
    }
    if (mIsStart) {
        return true;
    }
    mIsStart = true;
    mSelf = weak_from_this().lock();
    sUnZipMap().Add(mKey, this);
    mUnZipObject->StartUnZipAsync();
    PublicUpdateManager::AddUpdate(mUpdateObject);
    return true;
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
    mIsDone = true;
    std::shared_ptr<TaskBase> keep = mSelf;
    std::optional<std::string> error = mUnZipObject->Error();
    Finished finished = mFinished;
    Dispose();
    if (finished) {
        RunCallback("unzip", [&] { finished(error); });
    }
    return true;
}

void UnZipTask::DisposeGC() {
    sUnZipMap().Remove(mKey);
    if (mUnZipObject) {
        mUnZipObject->Dispose();
    }
    if (mUpdateObject) {
        mUpdateObject->UnRegToOwner();
        mUpdateObject.reset();
    }
    mFinished = nullptr;
    mProgress = nullptr;
    mSelf.reset();
}

}  // namespace Corvantis::UnZip

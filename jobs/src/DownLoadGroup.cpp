#include <algorithm>

#include <corvantis/core/DLog.h>
#include <corvantis/core/UpdateManagers.h>
#include <corvantis/jobs/DownLoadGroup.h>
#include <engine/errors.h>

namespace Corvantis::DownLoad {

DownLoadGroup::DownLoadGroup(std::string newKey, bool newAutoDispose) : autoDispose(newAutoDispose), mKey(newKey) {
    // The callbacks hold a raw this, so Dispose, which the destructor also calls, unregisters the
    // update object before the group goes.
    mUpdateObject = std::make_shared<UpdateSpace::UpdateNeedDisObject>(
        std::move(newKey), [this] { Step(); }, [this] { Dispose(); });
    mUpdateObject->SetMaxTime(0);
}

DownLoadGroup::~DownLoadGroup() { Dispose(); }

float DownLoadGroup::Progress() const {
    if (mContentLength <= 0) {
        return 0.0f;
    }
    // Divided as doubles because a float cannot hold large byte counts exactly; 150 of 300 and 50
    // of 100 give 200 / 400 = 0.5.
    return static_cast<float>(static_cast<double>(mDownLoadedLength) / static_cast<double>(mContentLength));
}

void DownLoadGroup::AddByUrl(const std::string& _sourceurl, const std::string& _destination, bool _clear) {
    Add(std::make_shared<DownLoadObject>(_sourceurl, _destination, _clear));
}

void DownLoadGroup::Add(std::shared_ptr<DownLoadObject> newObject) {
    if (!newObject) {
        return;
    }
    if (mState != DownloadState::normal) {
        DLog::LogError("已经开始的任务不可插入新内容.");
        return;
    }
    if (std::find(mGroupList.begin(), mGroupList.end(), newObject) != mGroupList.end()) {
        DLog::LogError("重复下载,url = " + newObject->SourceURL());
        return;
    }
    mGroupList.push_back(std::move(newObject));
}

void DownLoadGroup::StartAsync() {
    if (mDisposed || mState != DownloadState::normal) {
        return;
    }
    mState = DownloadState::downloading;
    mSelf = weak_from_this().lock();
    for (const auto& object : mGroupList) {
        object->StartDownLoadAsync();
    }
    PublicUpdateManager::AddUpdate(mUpdateObject);
}

void DownLoadGroup::ReTryDownload() {
    if (mDisposed || mState != DownloadState::finished || !mError) {
        return;
    }
    mState = DownloadState::normal;
    // Runs backwards so that an erase shifts only entries already visited.
    for (std::size_t i = mGroupList.size(); i-- > 0;) {
        const auto& object = mGroupList[i];
        if (object->State() != DownloadState::finished) {
            continue;
        }
        if (!object->Error()) {
            mGroupList.erase(mGroupList.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            object->RestState();
        }
    }
    if (!mGroupList.empty()) {
        StartAsync();
    }
}

void DownLoadGroup::Step() {
    if (mState == DownloadState::finished) {
        return;
    }
    // Keeps the group alive until Step returns, since a delegate, Dispose or the reset below may
    // drop the last other reference.
    std::shared_ptr<DownLoadGroup> keep = mSelf;
    std::int64_t total = 0;
    std::int64_t done = 0;
    // Stays true for an empty group, which therefore finishes on its first Step with no files and
    // no error.
    bool allDone = true;
    for (const auto& object : mGroupList) {
        total += object->ContentLength();
        done += object->DownLoadedLength();
        allDone = allDone && object->IsDone();
    }
    mContentLength = total;
    mDownLoadedLength = done;
    isAllDone = allDone;
    if (ProgressDelegate) {
        ProgressDelegate(done, total, Progress());
    }
    if (!isAllDone) {
        return;
    }
    std::vector<std::string> files;
    std::string errors;
    for (const auto& object : mGroupList) {
        files.push_back(object->CompleteFile());
        if (object->Error()) {
            errors += *object->Error() + "|";
        }
    }
    mError = errors.empty() ? std::nullopt : std::optional<std::string>(errors);
    // Copied before Dispose clears the delegate; the paths and errors are collected above because
    // Dispose also empties the list.
    Finished finished = FinishedDelegate;
    if (autoDispose) {
        Dispose();
    } else if (mUpdateObject) {
        // The update object itself is kept, so that StartAsync can register it again on a retry.
        mUpdateObject->UnRegToOwner();
        mSelf.reset();
    }
    if (finished) {
        try {
            finished(files, mError);
        } catch (const std::exception& e) {
            DLog::LogError(Engine::DescribeException(e));
        } catch (...) {
            DLog::LogError("unknown error in the download group callback");
        }
    }
    mState = DownloadState::finished;
}

void DownLoadGroup::Dispose() {
    if (mDisposed) {
        return;
    }
    // Set first so that a nested call returns at once, such as the destructor's when keep releases
    // the last reference.
    mDisposed = true;
    std::shared_ptr<DownLoadGroup> keep = std::move(mSelf);
    for (const auto& object : mGroupList) {
        object->Dispose();
    }
    mGroupList.clear();
    if (mUpdateObject) {
        mUpdateObject->UnRegToOwner();
        mUpdateObject.reset();
    }
    FinishedDelegate = nullptr;
    ProgressDelegate = nullptr;
}

}  // namespace Corvantis::DownLoad

/*
 * Gives tasks their common life cycle: StartOnce registers the update and makes the task hold
 * itself, Complete disposes it and then runs the callback, and ReleaseUpdate undoes both.
 */
#include <corvantis/core/DLog.h>
#include <corvantis/core/UpdateManagers.h>
#include <corvantis/jobs/TaskBase.h>
#include <engine/errors.h>

namespace Corvantis::LitTask {

void TaskBase::Dispose(bool /*_disposing*/) {
    if (mDisposed) {
        return;
    }
    mDisposed = true;
    // Releasing may drop the last owner of a task that is running its own update.
    std::shared_ptr<TaskBase> keep = weak_from_this().lock();
    DisposeGC();
}

void TaskBase::RunCallback(const char* what, const std::function<void()>& callback) {
    try {
        callback();
    } catch (const std::exception& e) {
        DLog::LogError(Engine::DescribeException(e));
    } catch (...) {
        DLog::LogError(std::string("unknown error in the ") + what + " callback");
    }
}

void TaskBase::CreateUpdate(std::string key) {
    // The callbacks capture a plain this, so the update must be released before the task is
    // destroyed.
    mUpdateObject = std::make_shared<UpdateSpace::UpdateNeedDisObject>(
        std::move(key), [this] { Update(); }, [this] { Dispose(); });
    mUpdateObject->SetMaxTime(0);
}

bool TaskBase::StartOnce(const std::function<void()>& startWork) {
    if (!mUpdateObject) {
        DLog::LogError("UpdateObject == null");
        return false;
    }
    if (mIsStart) {
        return true;
    }
    mIsStart = true;
    // Keeps the task alive after the starter has dropped its own pointer; ReleaseUpdate ends this.
    mSelf = weak_from_this().lock();
    startWork();
    PublicUpdateManager::AddUpdate(mUpdateObject);
    return true;
}

void TaskBase::Complete(const char* what, const std::function<void()>& finished) {
    mIsDone = true;
    // Dispose clears mSelf, perhaps the last owner, so this copy carries the task through the
    // callback.
    std::shared_ptr<TaskBase> keep = mSelf;
    Dispose();
    RunCallback(what, finished);
}

void TaskBase::ReleaseUpdate() {
    // Does nothing on a second call, so cleanup paths may overlap.
    if (mUpdateObject) {
        mUpdateObject->UnRegToOwner();
        mUpdateObject.reset();
    }
    mSelf.reset();
}

}  // namespace Corvantis::LitTask

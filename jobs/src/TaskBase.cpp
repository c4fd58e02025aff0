#include <corvantis/core/DLog.h>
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

}  // namespace Corvantis::LitTask

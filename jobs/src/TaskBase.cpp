#include <corvantis/jobs/TaskBase.h>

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

}  // namespace Corvantis::LitTask

#pragma once
// TaskBase: the base of the background tasks (downloads, unzip). A task is polled once
// per frame through Update(), which reads IsDone(), where the work is checked.
// Derived classes call Dispose() from their own destructor, since a base destructor
// cannot reach DisposeGC().

#include <functional>
#include <memory>

namespace Corvantis::LitTask {

class TaskBase : public std::enable_shared_from_this<TaskBase> {
public:
    virtual ~TaskBase() = default;
    TaskBase() = default;
    TaskBase(const TaskBase&) = delete;
    TaskBase& operator=(const TaskBase&) = delete;

    void Dispose() { Dispose(true); }
    void Dispose(bool _disposing);
    virtual void Update() { IsDone(); }
    virtual bool IsDone() = 0;
    bool IsDisposed() const { return mDisposed; }

protected:
    virtual void DisposeGC() = 0;
    // Runs a caller's callback; what it throws is logged, so one failing caller cannot
    // stop the update list that polls every task.
    static void RunCallback(const char* what, const std::function<void()>& callback);

    bool mDisposed = false;
};

}  // namespace Corvantis::LitTask

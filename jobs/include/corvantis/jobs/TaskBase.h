#pragma once
// TaskBase: the base of the background tasks (downloads, unzip). A task is polled once
// per frame through Update(), which reads IsDone(), where the work is checked.
// Derived classes call Dispose() from their own destructor, since a base destructor
// cannot reach DisposeGC().
//
// The lifecycle every task shares lives here: the per-frame update object on the public
// update list, the task keeping itself alive from its start until it ends, and the end
// itself (done, disposed, then the finished callback).

#include <functional>
#include <memory>
#include <string>

#include <corvantis/core/UpdateObjects.h>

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

    // From the constructor: the update object, named `key`, that polls this task.
    void CreateUpdate(std::string key);
    bool HasUpdate() const { return mUpdateObject != nullptr; }
    // Starts the work once: the task keeps itself alive and is polled from now on.
    // False (logged) when the task has no update object.
    bool StartOnce(const std::function<void()>& startWork);
    // The work has ended: marks the task done and disposes it, then runs `finished`
    // (results the callback needs are copied out before).
    void Complete(const char* what, const std::function<void()>& finished);
    // The part of DisposeGC every task shares: off the update list, and let go.
    void ReleaseUpdate();

    bool mDisposed = false;
    bool mIsDone = false;
    bool mIsStart = false;

private:
    std::shared_ptr<UpdateSpace::UpdateNeedDisObject> mUpdateObject;
    std::shared_ptr<TaskBase> mSelf;
};

}  // namespace Corvantis::LitTask

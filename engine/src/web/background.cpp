#include <deque>

#include <engine/background.h>

// No threads: jobs wait in a queue that the frame loop empties at the start of each logic
// frame, in the order they were started. A job that is waited for before its turn runs
// then and there.

namespace Engine {
namespace {

std::deque<std::weak_ptr<BackgroundJob>>& Queue() {
    static std::deque<std::weak_ptr<BackgroundJob>> queue;
    return queue;
}

void RunJob(BackgroundJob& job) {
    if (job.started.exchange(true)) {
        return;
    }
    job.work();
    job.done.store(true, std::memory_order_release);
}

}  // namespace

void StartBackgroundJob(const std::shared_ptr<BackgroundJob>& job) { Queue().push_back(job); }

void FinishBackgroundJob(BackgroundJob& job) { RunJob(job); }

void PumpBackgroundWork() {
    // Only the jobs queued before this pump: work that starts more waits for the next.
    for (std::size_t n = Queue().size(); n > 0 && !Queue().empty(); --n) {
        std::shared_ptr<BackgroundJob> job = Queue().front().lock();
        Queue().pop_front();
        if (job) {
            RunJob(*job);
        }
    }
}

}  // namespace Engine

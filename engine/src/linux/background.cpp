#include <engine/background.h>

// Each job on a thread of its own, started at once and joined by whoever waits for it.

namespace Engine {

void StartBackgroundJob(const std::shared_ptr<BackgroundJob>& job) {
    job->started.store(true);
    job->thread = std::thread([raw = job.get()] {
        raw->work();
        raw->done.store(true, std::memory_order_release);
    });
}

void FinishBackgroundJob(BackgroundJob& job) {
    if (job.thread.joinable()) {
        job.thread.join();
    }
}

void PumpBackgroundWork() {}

}  // namespace Engine

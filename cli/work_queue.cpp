#include "cli/work_queue.h"

namespace lorix::cli {

void TerminalWorkQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    posted_.notify_one();
}

int TerminalWorkQueue::runPending(std::chrono::milliseconds timeout) {
    std::deque<std::function<void()>> taken;
    {
        std::unique_lock lock(mutex_);
        posted_.wait_for(lock, timeout, [&] { return !work_.empty(); });
        taken.swap(work_);
    }
    // Run outside the lock: the work may take long (a whole workflow) and post again.
    for (auto& work : taken) work();
    return int(taken.size());
}

void TerminalWorkQueue::clear() {
    std::lock_guard lock(mutex_);
    work_.clear();
}

}  // namespace lorix::cli

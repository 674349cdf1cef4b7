// The work a scanner input posts to the user-interface thread, which the test's thread plays.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "app/sources/uareu_input.h"

namespace lorix::testing {

struct PostedWork {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;

    // What the input posts through: queues the work and wakes runNext.
    PostToUiThread poster() {
        return [this](std::function<void()> work) {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(work));
            changed.notify_all();
        };
    }

    // Waits for posted work and runs it here, as the user-interface thread would.
    bool runNext() {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return !queue.empty(); })) return false;
            work = std::move(queue.front());
            queue.pop_front();
        }
        work();
        return true;
    }
};

// A U.are.U input over scanner that posts to posted, its hooks installed in app.
inline std::unique_ptr<CUareUInput> installUareUInput(CLorixApp& app, CUareUScanner& scanner, PostedWork& posted) {
    auto input = std::make_unique<CUareUInput>(app, scanner, posted.poster());
    ScannerHooks hooks;
    input->addHooks(hooks);
    app.setScannerHooks(hooks);
    return input;
}

}  // namespace lorix::testing

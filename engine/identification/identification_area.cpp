#include <algorithm>
#include <thread>

#include "engine/identification/identification_pool.h"
#include "lorix/identification.h"

namespace lorix {

int suggestedIdentificationWorkers() {
    const unsigned threads = std::thread::hardware_concurrency();
    return threads == 0 ? 1 : static_cast<int>(std::min(threads, 16u));
}

IdentificationArea::IdentificationArea(MatchWorkspace* serialWorkspace) : serial_(serialWorkspace) {}

IdentificationArea::~IdentificationArea() = default;

bool IdentificationArea::prepareWorkers(int count) {
    while (static_cast<int>(workers_.size()) < count) {
        std::unique_ptr<ProbeMatcher> worker = ProbeMatcher::withOwnWorkspace();
        if (!worker) return false;
        workers_.push_back(std::move(worker));
    }
    if (!pool_ || pool_->threads() < count - 1) {
        pool_.reset();
        pool_ = std::make_unique<IdentificationPool>(count - 1);
    }
    return true;
}

}  // namespace lorix

#include "app/evaluation/progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace lorix {

ProgressBar::ProgressBar(const char* what, int total, bool root)
    : what_(what), total_(total), shown_(root && isatty(STDERR_FILENO) != 0) {}

void ProgressBar::step() {
    const int done = ++done_;
    if (!shown_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const int width = 40;
    const int filled = total_ ? done * width / total_ : width;
    std::fprintf(stderr, "\r%-12s [%.*s%*s] %d/%d", what_, filled, "########################################",
                 width - filled, "", done, total_);
    if (done == total_) std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace lorix

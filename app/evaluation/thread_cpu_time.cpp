#include "app/evaluation/thread_cpu_time.h"

// NOLINTNEXTLINE(modernize-deprecated-headers): clock_gettime is POSIX, which <time.h> declares
#include <time.h>

namespace lorix {

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace lorix

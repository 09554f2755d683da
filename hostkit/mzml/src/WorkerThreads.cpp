#include "WorkerThreads.h"

#include <sched.h>

#include <algorithm>

namespace hostkit {

namespace {

unsigned CountWorkers() {
    constexpr unsigned kMostWorkers = 8;
    // The cores the process may use, as taskset or a cgroup set them, not the machine's count.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0) {
        return 0;
    }
    const auto count = static_cast<unsigned>(CPU_COUNT(&cores));
    return count <= 1 ? 0 : std::min(count - 1, kMostWorkers);
}

}  // namespace

unsigned WorkerThreadsForThisProcess() {
    static const unsigned workers = CountWorkers();  // asked for at every walk in order
    return workers;
}

}  // namespace hostkit

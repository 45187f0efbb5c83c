#include "orderedwork.h"

int workThreads(int jobs)
{
    // Each thread holds pieces of a few MiB: more threads than this buy nothing on any machine the
    // program runs on, and would only hold more memory.
    constexpr int kMostThreads = 32;
    if (jobs > 0)
        return std::min(jobs, kMostThreads);
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned(kMostThreads)));
}

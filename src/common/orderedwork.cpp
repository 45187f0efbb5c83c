#include "orderedwork.h"

int workThreads(int jobs)
{
    if (jobs > 0)
        return jobs;
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

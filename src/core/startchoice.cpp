// The run's random choice of starting size: see startchoice.h.
#include "startchoice.h"

#include <chrono>
#include <cstdint>

void ClockSeededChoice::seedFromClock()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    // seed_seq spreads the clock's few changing bits over the whole engine state.
    std::seed_seq seq{static_cast<std::uint32_t>(ns), static_cast<std::uint32_t>(ns >> 32)};
    m_engine.seed(seq);
}

int ClockSeededChoice::next()
{
    // The engine's output is uniform over 32 bits, so its top bit is a fair coin.
    return static_cast<int>(m_engine() >> 31);
}

#include "startchoice.h"

#include <chrono>
#include <utility>

namespace {

constexpr int kFreeBlock = 10;
constexpr std::uint64_t kClockSeedMask = (std::uint64_t{1} << 53) - 1;

} // namespace

StartSchedule::StartSchedule(ScheduleKind kind, std::optional<std::uint64_t> seed, std::optional<int> trials)
    : m_kind(kind), m_givenSeed(seed), m_trials(trials)
{}

void StartSchedule::seed()
{
    if (m_givenSeed) {
        m_seed = *m_givenSeed;
    } else {
        // Microseconds since 1970 stay below 2^53 until the year 2255, so that the seed reads back
        // exactly wherever numbers are doubles (R's read.csv, spreadsheets); the mask keeps it so.
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        m_seed = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) &
                 kClockSeedMask;
    }
    m_draws.seed(m_seed);
    m_block.clear();
    m_nextInBlock = 0;
}

void StartSchedule::fillBlock()
{
    const int size = m_trials ? *m_trials : kFreeBlock;
    m_block.assign(static_cast<std::size_t>(size / 2), 0);
    m_block.insert(m_block.end(), static_cast<std::size_t>(size / 2), 1);
    if (size % 2 != 0)
        m_block.push_back(m_draws.coin());
    m_draws.shuffle(m_block);
    m_nextInBlock = 0;
}

int StartSchedule::next()
{
    if (m_kind == ScheduleKind::Random)
        return m_draws.coin();
    if (m_nextInBlock >= m_block.size())
        fillBlock();
    return m_block[m_nextInBlock++];
}

// Chooses which of the two starting sizes each trial begins with.
//
// The draws come from the run's seed as draws.h states, so a seed gives the same starts on any
// machine. How a start is drawn:
// - random: each trial takes a coin (0: first size, 1: second);
// - balanced: a block holds each start the same number of times and is shuffled. With a set
//   number N of trials the block is the whole session: N/2 of each, and for odd N one extra
//   start, a coin, placed last before the shuffle. Without one, blocks of 10.
#pragma once

#include "draws.h"

#include <cstdint>
#include <optional>
#include <vector>

class StartChoice
{
public:
    virtual ~StartChoice() = default;
    // Called once per run, when the window is created, before the first choice.
    virtual void seed() = 0;
    // 0 for the first starting size, 1 for the second.
    virtual int next() = 0;
    // The seed in use, so that a run can be repeated.
    virtual std::uint64_t seedValue() const = 0;
};

enum class ScheduleKind { Random, Balanced };

class StartSchedule : public StartChoice
{
public:
    // Without a seed, seed() draws one from the clock. `trials` sizes a balanced session's block.
    explicit StartSchedule(ScheduleKind kind = ScheduleKind::Random, std::optional<std::uint64_t> seed = {},
                           std::optional<int> trials = {});

    void seed() override;
    int next() override;
    std::uint64_t seedValue() const override { return m_seed; }

private:
    void fillBlock();

    ScheduleKind m_kind;
    std::optional<std::uint64_t> m_givenSeed;
    std::optional<int> m_trials;
    std::uint64_t m_seed = 0;
    Draws m_draws;
    std::vector<int> m_block;
    std::size_t m_nextInBlock = 0;
};

/*
 * Lays out a design's trials as one list that depends only on the design and the seed, and counts
 * trials and blocks without building it. planTrials takes every random choice from a single Draws,
 * so adding, dropping or moving one draw changes all that follows. The counting functions mirror
 * its loops and must change with them.
 */
#include "plan.h"

#include "draws.h"

#include <algorithm>
#include <limits>

QList<PlannedTrial> planTrials(const Design &design, std::uint64_t seed)
{
    Draws draws(seed);
    QList<PlannedTrial> plan;
    const auto count = static_cast<std::uint64_t>(design.conditions.size());
    if (count == 0)
        return plan;
    for (int k = 0; k < design.practice; ++k) {
        PlannedTrial t;
        t.condition = static_cast<int>(draws.draw(count));
        // Drawn for every method, even those that reset startField to 0 below; skipping it there
        // would shift all later draws.
        t.startField = draws.coin() + 1;
        t.block = 0;
        t.practice = true;
        const Condition &c = design.conditions[t.condition];
        switch (c.method) {
        case Method::Adjustment:
            break;
        case Method::Constant:
            t.startField = 0;
            if (!c.levels.isEmpty()) // a design file always has levels; a design made in code may not
                t.side = c.levels[static_cast<qsizetype>(draws.draw(static_cast<std::uint64_t>(c.levels.size())))];
            break;
        case Method::Staircase:
            t.side = t.startField == 1 ? c.firstStart : c.secondStart;
            break;
        case Method::Quest:
            t.startField = 0;
            // With a range of 10 to 14 this draws from 5 values and adds 0 to 4 to 10. The max()
            // keeps an inverted range from wrapping to a huge unsigned count; it yields questMin.
            t.side = c.questMin +
                     static_cast<std::int32_t>(draws.draw(std::uint64_t(std::max(c.questMax - c.questMin, 0)) + 1));
            break;
        }
        plan.append(t);
    }
    // A condition's trials of one block, in the order they are shuffled from.
    auto append = [&](QList<PlannedTrial> &trials, int c, int block) {
        const Condition &condition = design.conditions[c];
        const int repeats = condition.repeats;
        switch (condition.method) {
        case Method::Adjustment:
            // Five repeats give two trials of each start here, and the coin below settles the
            // fifth.
            for (int k = 0; k < repeats / 2; ++k)
                trials.append({c, 1, block, false});
            for (int k = 0; k < repeats / 2; ++k)
                trials.append({c, 2, block, false});
            if (repeats % 2 != 0)
                trials.append({c, draws.coin() + 1, block, false});
            break;
        case Method::Constant:
            for (const std::int32_t level : condition.levels)
                for (int k = 0; k < repeats; ++k)
                    trials.append({c, 0, block, false, level, 0});
            break;
        case Method::Staircase:
            for (int track = 1; track <= 2; ++track)
                for (int k = 0; k < repeats; ++k)
                    trials.append({c, track, block, false, 0, track});
            break;
        case Method::Quest:
            for (int k = 0; k < repeats; ++k)
                trials.append({c, 0, block, false, 0, 0});
            break;
        }
    };
    const int orderSize = int(design.blockOrder.size());
    for (int block = 1; block <= blockCount(design); ++block) {
        QList<PlannedTrial> trials;
        if (orderSize == 0) {
            for (int c = 0; c < design.conditions.size(); ++c)
                append(trials, c, block);
        } else {
            // Blocks count from 1, hence the minus 1. With the order 2, 0 and three rounds, blocks
            // 1 to 6 take conditions 2, 0, 2, 0, 2, 0. An index out of range leaves its block
            // empty, and plannedTrialCount skips it by the same test.
            const int c = design.blockOrder[(block - 1) % orderSize];
            if (c >= 0 && c < design.conditions.size())
                append(trials, c, block);
        }
        draws.shuffle(trials);
        plan += trials;
    }
    return plan;
}

qint64 trialsPerBlock(const Condition &condition)
{
    switch (condition.method) {
    case Method::Constant:
        // Widened before multiplying, so the product is not computed in int.
        return qint64{condition.repeats} * condition.levels.size();
    case Method::Staircase:
        return qint64{condition.repeats} * 2;
    case Method::Adjustment:
    case Method::Quest:
        break;
    }
    return condition.repeats;
}

qint64 plannedTrialCount(const Design &design)
{
    qint64 trials = design.practice;
    if (design.blockOrder.isEmpty()) {
        for (const Condition &c : design.conditions)
            trials += trialsPerBlock(c) * design.blocks;
        return trials;
    }
    for (const int c : design.blockOrder)
        if (c >= 0 && c < design.conditions.size())
            trials += trialsPerBlock(design.conditions[c]) * design.blocks;
    return trials;
}

int blockCount(const Design &design)
{
    const qint64 blocks =
        design.blockOrder.isEmpty() ? design.blocks : qint64{design.blocks} * design.blockOrder.size();
    // The product may exceed an int, so it is capped at the largest int instead of wrapping.
    return int(std::min<qint64>(blocks, std::numeric_limits<int>::max()));
}

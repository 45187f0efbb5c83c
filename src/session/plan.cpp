#include "plan.h"

#include "draws.h"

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
        t.startField = draws.coin() + 1;
        t.block = 0;
        t.practice = true;
        plan.append(t);
    }
    for (int block = 1; block <= design.blocks; ++block) {
        QList<PlannedTrial> trials;
        for (int c = 0; c < design.conditions.size(); ++c) {
            const int repeats = design.conditions[c].repeats;
            for (int k = 0; k < repeats / 2; ++k)
                trials.append({c, 1, block, false});
            for (int k = 0; k < repeats / 2; ++k)
                trials.append({c, 2, block, false});
            if (repeats % 2 != 0)
                trials.append({c, draws.coin() + 1, block, false});
        }
        draws.shuffle(trials);
        plan += trials;
    }
    return plan;
}

qint64 plannedTrialCount(const Design &design)
{
    qint64 trials = design.practice;
    for (const Condition &c : design.conditions)
        trials += qint64{c.repeats} * design.blocks;
    return trials;
}

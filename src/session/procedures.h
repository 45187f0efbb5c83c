// The forced-choice procedures of a design's conditions, for the trial loop: which side a planned
// trial shows, whether it is still to be run, and what its answer changes. Knows nothing of
// displays; the loop asks side() as a trial starts and gives answer() as it ends.
//
// A constant-stimuli trial shows the level the plan gave it. A staircase trial shows its track's
// side, and a track that has made its `reversals` reversals drops its remaining trials. A quest
// trial shows the side QUEST+ chooses then; each of a staircase's tracks and each quest condition
// go on from block to block. A practice trial shows the side the plan fixed and its answer moves
// no track and no QUEST+.
#pragma once

#include "plan.h"
#include "quest/questplus.h"
#include "staircase.h"

#include <QList>

#include <cstdint>
#include <memory>
#include <optional>

class Procedures
{
public:
    explicit Procedures(const Design &design);

    // The comparison's side for this trial; none for an adjustment trial.
    std::optional<std::int32_t> side(const PlannedTrial &trial) const;
    // A staircase trial whose track has ended: the loop skips it without a row.
    bool isDropped(const PlannedTrial &trial) const;
    // The answer to a trial shown at `side`: true when the comparison looked larger.
    void answer(const PlannedTrial &trial, std::int32_t side, bool comparisonLarger);

    // A staircase condition's track (1 or 2), a quest condition's QUEST+; null for another method.
    const Staircase *track(int condition, int track) const;
    const QuestPlus *quest(int condition) const;

private:
    struct State
    {
        std::optional<Staircase> tracks[2];
        std::unique_ptr<QuestPlus> quest;
    };
    QList<Method> m_methods;
    std::vector<State> m_states;
};

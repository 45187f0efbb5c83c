// QUEST+ as the session ran it, from its recorded answers: each run's answers replayed in the
// order run through the design condition's QUEST+ (the same code the session chose its sides with),
// every recorded side checked against the side QUEST+ chooses there, and the posterior mean of µ
// and σ after all the answers.
#pragma once

#include "quest/questplus.h"
#include "record/design.h"
#include "summary.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// One answered QUEST+ trial as its row has it.
struct QuestAnswer
{
    int trial = 0;
    std::int32_t side = 0;
    bool larger = false;
};

// One run of the program (a session): its answers in the order run, and its start as recorded.
struct QuestRun
{
    QString started;
    std::vector<QuestAnswer> answers;
};

struct QuestReplay
{
    std::optional<QuestPlus::Estimate> estimate;
    QString failure; // why there is no estimate; empty when there is one
};

// The design's quest condition that a group's rows come from: the same name, test side, inducing
// side and test position. Null when the design has none.
const Condition *questConditionOf(const QList<Condition> &design, const SummaryCondition &condition);

// Replays the runs in turn. Each run starts from `fresh` (the condition's QUEST+ before any
// answer), as every run of the program does, and must have shown, at each of its trials, the side
// QUEST+ chooses after the run's answers before it; the first trial that did not is the failure
// ("trial 12 showed the side 31 where the design's QUEST+ chooses 33"), and there is no estimate.
// The estimate is the posterior mean after every answer of every run, taken in the order given
// from the uniform prior: with one run, the session's own last estimate to the last bit.
QuestReplay replayQuest(const QuestPlus &fresh, const std::vector<QuestRun> &runs);

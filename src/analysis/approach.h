// The direction-of-approach effect of the method of adjustment: per participant and condition the
// mean setting from the largest starting size minus that from the smallest (positive when
// settings approached from above stop above those approached from below), and per condition its
// mean over participants with the confidence interval, a t-test against 0 and Cohen's dz.
#pragma once

#include "contrasts.h"
#include "rmtables.h"
#include "summary.h"
#include "summarytable.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

struct ApproachLine
{
    SummaryCondition condition;
    std::int32_t lowStart = 0, highStart = 0; // the starting sizes compared, over every participant
    QList<ParticipantPse> differences;        // per participant: high start's mean - low start's
    OneSampleTest test;
    std::optional<CohensD> dz;
    bool mixedStarts = false; // participants' starting sizes differ: low/high are the first one's
};

// From the per-starting-size lines of summarise() or GroupedTrials::lines(); a participant with
// one starting size in a condition has no difference there. In the order of the across lines.
QList<ApproachLine> approachEffects(const QList<SummaryLine> &lines, double level);

SummaryTable approachTable(const QList<ApproachLine> &lines, NumberStyle style);

// The table under its title and CSV suffix ("approach"), with a warning for each condition whose
// participants were started from different sizes.
StatisticsTables approachStatistics(const QList<SummaryLine> &lines, double level, NumberStyle style);

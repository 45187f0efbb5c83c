// The repeated-measures statistics of the summary across participants (--anova, --contrasts):
// the conditions of each test side arranged as a within-participant design of each participant's
// balanced PSE, and the ANOVA, the trend contrasts, the paired comparisons, the effect sizes and
// the slopes as tables, printed rounded or written at full precision.
#pragma once

#include "summary.h"
#include "summarytable.h"
#include "withindata.h"

#include <QList>
#include <QString>
#include <QStringList>

// One test side's conditions as a design: inducing side, and test position where both positions
// occur with every inducing side; a set of conditions that is not such a grid (two names for one
// inducing side and position) is one factor "condition". The values are the balanced PSEs of the
// across lines, so that a participant left out of a condition there is missing it here.
struct WithinFamily
{
    std::int32_t testSide = 0;
    WithinData data;
    QList<SummaryCondition> cells; // of data's cells, in their order
    QList<double> inducingSides;   // the first factor's levels when it is the inducing side
    bool byInducingSide = false;   // the first factor is the inducing side (else "condition")
};

QList<WithinFamily> withinFamilies(const QList<AcrossLine> &lines);

enum class NumberStyle { Rounded, Full }; // 4 significant digits for reading; the shortest exact text

struct StatisticsTable
{
    QString title;  // "Repeated-measures ANOVA of the PSE"
    QString suffix; // of the CSV file's name: "anova" for results-anova.csv
    SummaryTable table;
};

struct StatisticsTables
{
    QList<StatisticsTable> tables;
    QStringList warnings; // participants left out, and analyses that cannot be made
};

StatisticsTables statisticsTables(const QList<AcrossLine> &lines, bool anova, bool contrasts, double level,
                                  NumberStyle style);

// The suffixes of the tables statisticsTables() gives for these options, in its order, then the
// approach table's (approach.h).
QStringList statisticsCsvSuffixes(bool anova, bool contrasts, bool approach = false);

// Where a statistics table goes beside the CSV file: "out.csv" and "anova" give "out-anova.csv".
QString statisticsCsvPath(const QString &csvPath, const QString &suffix);

// The text of the tables, each under its title, for the terminal.
QString statisticsText(const StatisticsTables &tables);

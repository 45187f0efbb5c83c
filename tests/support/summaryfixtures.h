// What the summary's tests share: the study's lines per participant, the columns of its tables,
// and numbers written with fixed decimals as the tables write them.
#pragma once

#include "resultsfixtures.h"

#include "analysis/summary.h"
#include "analysis/summarytable.h"
#include "record/resultsreader.h"

#include <QList>
#include <QString>
#include <QStringList>

// The study's lines per participant, with the default rules for which trials count.
inline QList<SummaryLine> studyLines(const QByteArray &file = studyFixture())
{
    const ResultsReading reading = readResults("study.csv", file);
    Q_ASSERT(reading.ok());
    return summarise(selectTrials(reading.trials, {}).counted);
}

// The columns of the table across participants.
inline const QStringList kAcrossColumns{
    "condition", "test_side",  "inducing_side", "n", "pse", "sd", "sem",    "level", "pse_ci_low", "pse_ci_high", "ce",
    "ce_ci_low", "ce_ci_high", "magnitude_pct", "t", "df",  "p",  "pse_mm", "ce_mm", "pse_deg",    "ce_deg"};

// The number with that many decimals, as QString writes it.
inline QString fixed(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

// The columns of a file without a design whose every group is balanced: those the table always had.
inline const QStringList kPlainColumns{"participant", "test_side", "inducing_side", "start_size", "n",
                                       "mean",        "sd",        "pse",           "ce",         "magnitude_pct",
                                       "pse_mm",      "ce_mm",     "pse_deg",       "ce_deg"};

// Every column of the CSV per participant and across participants, whatever the data.
inline const QStringList kParticipantCsvColumns{
    "participant",   "session",   "display", "condition", "test_side", "inducing_side", "test_position",
    "start_size",    "direction", "n",       "mean",      "sd",        "pse",           "ce",
    "magnitude_pct", "pse_mm",    "ce_mm",   "pse_deg",   "ce_deg",    "balanced"};
inline const QStringList kAcrossCsvColumns{
    "condition",  "session",     "display", "test_side", "inducing_side", "test_position",
    "method",     "n",           "pse",     "sd",        "sem",           "level",
    "pse_ci_low", "pse_ci_high", "ce",      "ce_ci_low", "ce_ci_high",    "magnitude_pct",
    "t",          "df",          "p",       "pse_mm",    "ce_mm",         "pse_deg",
    "ce_deg"};

// A row's cells under the columns the printed table shows.
inline QStringList printedCells(const SummaryTable &table, qsizetype row)
{
    QStringList cells;
    for (qsizetype k = 0; k < table.columns.size(); ++k)
        if (!table.csvOnly.value(k))
            cells << table.rows[row].value(k);
    return cells;
}

// The data-quality screen of the summary (--quality): per participant and session the trials
// counted and left out by reason, the median trial time, the share of adjustment trials with a
// reversal, the pooled within-condition SD of the settings; and per participant and condition the
// PSE against the condition's median, flagged when it lies more than 3 median absolute deviations
// from it. Nothing here leaves anything out: --exclude does, and the screen says who it left out.
#pragma once

#include "summary.h"
#include "summarytable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// How far from its condition's median a PSE may lie, in median absolute deviations, before it is
// flagged.
inline constexpr double kOutlyingMads = 3.0;

struct QualityRow
{
    QString participant;
    QString session;
    bool excluded = false; // by --exclude
    qint64 counted = 0;    // adjustment and forced-choice trials that count
    qint64 closed = 0, untouched = 0, practice = 0, noIntegerSize = 0;
    qint64 leftOut() const { return closed + untouched + practice + noIntegerSize; }
    std::optional<double> medianTrialMs; // of the counted trials that have a trial time
    // Of the counted adjustment trials: the share whose setting changed direction at least once.
    std::optional<double> reversalShare;
    // The SD of the counted adjustment settings within each condition and starting size, pooled:
    // sqrt(sum (n - 1) s^2 / sum (n - 1)); none without a cell of two trials.
    std::optional<double> withinSd;
    int flaggedPses = 0; // the participant's conditions flagged by the PSE screen
};

// Every trial the filters chose, whether or not it counts, one at a time.
class QualityTally
{
public:
    void add(const RecordedTrial &trial, TrialInclusion include, bool excluded);
    // In the order first seen (by participant, then session as first seen).
    QList<QualityRow> rows() const;

private:
    struct Cell // the settings of one condition and starting size, by Welford's sums
    {
        qint64 n = 0;
        double mean = 0, squares = 0;
    };
    struct Entry
    {
        QualityRow row;
        TrialSelection selection;
        std::vector<qint64> trialMs;
        qint64 adjustment = 0, withReversal = 0;
        // In the order first seen, so that their squares are added in the same order every run.
        std::vector<Cell> cells;
        QHash<QPair<SummaryCondition, std::int32_t>, std::size_t> cellIndex;
    };
    QList<Entry> m_entries;
    QHash<QPair<QString, QString>, qsizetype> m_index;
};

// One participant's PSE in one condition against the condition's median over participants.
struct ScreenRow
{
    QString participant;
    QStringList sessions;
    bool excluded = false;
    SummaryCondition condition;
    double pse = 0;
    double median = 0;
    double mad = 0;                 // R's mad(): 1.4826 times the median absolute deviation
    std::optional<double> distance; // |pse - median| / mad; none when the MAD is 0
    bool flagged = false;           // distance > kOutlyingMads
};

// From the across lines of every participant, the excluded ones too; `excluded` names those.
QList<ScreenRow> pseScreen(const QList<AcrossLine> &lines, const QStringList &excluded);
// The median of the values (none when empty) and R's mad() about it.
std::optional<double> medianOf(std::vector<double> values);
double scaledMad(const std::vector<double> &values, double median);

// Adds each participant's flagged conditions to their rows.
void countFlags(QList<QualityRow> &rows, const QList<ScreenRow> &screen);

// The tables, their numbers rounded for the terminal (rows) and full in fullRows.
SummaryTable qualityTable(const QList<QualityRow> &rows);
SummaryTable screenTable(const QList<ScreenRow> &rows);

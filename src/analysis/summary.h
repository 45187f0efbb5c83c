// From results files to the illusion's size: which trials count, the trials grouped by
// participant and condition with the point of subjective equality and its spread, the same over
// participants with its confidence interval and t-test, in pixels, millimetres and degrees of
// visual angle, and both as a table.
#pragma once

#include "session/resultsreader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Visual angle in degrees of a size s seen from a distance d (same unit): 2·atan(s / 2d).
double visualAngleDegrees(double size, double distance);

// The kinds of trial that are left out unless asked for (--include).
struct TrialInclusion
{
    bool closed = false;    // ended by closing the window, not by the Next-trial button
    bool untouched = false; // the comparison never changed: the observer did not adjust it
    bool practice = false;
};

struct TrialSelection
{
    QList<RecordedTrial> counted; // in the order given
    // The trials left out, each under the first of these that applies and is not included; a
    // trial without an integer adjusted size is always left out.
    int closed = 0, untouched = 0, practice = 0, noIntegerSize = 0;
    int leftOut() const { return closed + untouched + practice + noIntegerSize; }
};

TrialSelection selectTrials(const QList<RecordedTrial> &trials, TrialInclusion include);
// "left out 5 trials: 2 closed, 1 untouched, 2 practice, 0 no integer size"; empty when none.
QString leftOutText(const TrialSelection &selection);

// What a trial measured under: without a design the name is empty and the test on the left.
struct SummaryCondition
{
    QString name;
    std::int32_t testSide = 0;
    std::int32_t inducingSide = 0;
    bool testOnRight = false;
    friend bool operator==(const SummaryCondition &, const SummaryCondition &) = default;
};

SummaryCondition conditionOf(const RecordedTrial &trial);
// "i120 (test 30 px, inducing 120 px, test on the right)", the name and the position only where
// given.
QString describeCondition(const SummaryCondition &condition);

// One line of the summary: one participant's trials of one condition and starting size, or of
// all its starting sizes.
struct SummaryLine
{
    QString participant;
    SummaryCondition condition;
    std::optional<std::int32_t> startSize; // empty: the "all" line
    int n = 0;
    double mean = 0;
    std::optional<double> sd; // sample SD (n - 1); none for a single trial
    double pse = 0;
    double constantError = 0;
    std::optional<double> magnitudePercent; // none when the test side is 0
    std::optional<double> pseMm, constantErrorMm, pseDeg, constantErrorDeg;
    // The group's one calibration; none when a trial lacks it or two trials differ.
    std::optional<double> pxPerMm, viewingDistanceMm;
    // The group has trials from at least two starting sizes, so that its "all" line is balanced
    // over the directions of approach. Every line of a group says the same.
    bool balanced = true;
    QList<std::int32_t> startSizes; // the group's, ascending
    QList<RecordedTrial> trials;    // in trial order
};

// Groups the trials by participant and condition (in the order first seen), and within each by
// starting size (ascending), followed by the "all" line. Trials without an adjusted size are
// left out. Millimetres and degrees are given when every trial of the group carries the same
// calibration.
QList<SummaryLine> summarise(const QList<RecordedTrial> &trials);

// One "warning: ..." line for each group whose "all" line is not balanced over the directions.
QStringList unbalancedWarnings(const QList<SummaryLine> &lines);

// One participant's balanced PSE in one condition.
struct ParticipantPse
{
    QString participant;
    double pse = 0;
};

// One condition over participants: the mean of their balanced PSEs, with its confidence interval
// and a one-sample t-test of the constant error against 0. What needs two participants is empty
// with fewer.
struct AcrossLine
{
    SummaryCondition condition;
    QList<ParticipantPse> participants; // in the order first seen
    int n = 0;
    double level = 0.95; // of the confidence intervals
    double pse = 0;
    std::optional<double> sd, sem, pseCiLow, pseCiHigh;
    double constantError = 0;
    std::optional<double> constantErrorCiLow, constantErrorCiHigh;
    std::optional<double> magnitudePercent; // none when the test side is 0
    // The test; none also when every participant has the same PSE (t would be infinite).
    std::optional<double> t;
    std::optional<int> df;
    std::optional<double> p; // two-sided
    // Where every participant's calibration is the same.
    std::optional<double> pseMm, constantErrorMm, pseDeg, constantErrorDeg;
};

struct AcrossSummary
{
    QList<AcrossLine> lines; // by test side, test position and inducing side, else as first seen
    // "warning: ..." for each participant left out of a condition, and each condition left
    // without a participant.
    QStringList warnings;
};

// Over the participants of each condition, from the "all" lines of summarise(); a participant
// whose group lacks a starting size is left out of that condition. 0 < level < 1.
AcrossSummary summariseAcross(const QList<SummaryLine> &lines, double level);

// A table as the tool prints it and writes it: the header, then rows of cells (plain numbers,
// empty where there is no value).
struct SummaryTable
{
    QStringList columns;
    QList<QStringList> rows;
    QList<bool> textColumns; // per column: text, aligned left (numbers to the right)
    // The cell of a row under a column's name; empty when there is no such column.
    QString cell(qsizetype row, const QString &column) const;
};

// The condition's name and the test position are columns only where some line has them, and
// "balanced" only where some group is not: a file without a design, every group balanced, gives
// the columns it always had.
SummaryTable participantTable(const QList<SummaryLine> &lines);
SummaryTable acrossTable(const QList<AcrossLine> &lines);

// The aligned text table, columns padded by their width on a terminal.
QString tableText(const SummaryTable &table);
// The same as CSV (RFC 4180, UTF-8, CRLF), one header line.
QByteArray tableCsv(const SummaryTable &table);

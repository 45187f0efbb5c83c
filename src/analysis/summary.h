// From results files to the illusion's size: the trials read back grouped by participant and
// condition, and the point of subjective equality with its spread, in pixels, millimetres and
// degrees of visual angle.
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

// One line of the summary: the trials of one starting size, or of all of them.
struct SummaryLine
{
    QString participant;
    std::int32_t testSide = 0;
    std::int32_t inducingSide = 0;
    std::optional<std::int32_t> startSize; // empty: the "all" line
    int n = 0;
    double mean = 0;
    std::optional<double> sd; // sample SD (n - 1); none for a single trial
    double pse = 0;
    double constantError = 0;
    std::optional<double> magnitudePercent; // none when the test side is 0
    std::optional<double> pseMm, constantErrorMm, pseDeg, constantErrorDeg;
    QList<RecordedTrial> trials; // in trial order
};

// Groups by participant, test side and inducing side (in the order first seen), and within each
// by starting size (ascending), followed by the "all" line. Trials without an adjusted size are
// left out. Millimetres and degrees are given when every trial of the group carries the same
// calibration.
QList<SummaryLine> summarise(const QList<RecordedTrial> &rows);

// Columns and cells shared by the text table and the CSV.
QStringList summaryColumns();
QStringList summaryCells(const SummaryLine &line);

// The aligned text table, columns padded by their width on a terminal.
QString summaryTable(const QList<SummaryLine> &lines);
// The same as CSV (RFC 4180, UTF-8, CRLF).
QByteArray summaryCsv(const QList<SummaryLine> &lines);

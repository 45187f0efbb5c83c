// One value per participant and cell of a within-participant design of one or two factors, as the
// repeated-measures statistics take it, and its complete cases: the participants who have every
// cell, the others named.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct WithinFactor
{
    QString name;       // "inducing_side"
    QStringList levels; // in their order ("30", "60", ...)
};

struct WithinData
{
    // One or two factors; the cells are every combination, the last factor's level changing
    // fastest: with factors A (a levels) and B, cell a·|B| + b.
    QList<WithinFactor> factors;
    QStringList participants;
    QList<QList<std::optional<double>>> values; // [participant][cell]; none where missing

    qsizetype cellCount() const;
    // "inducing_side 60, test_position right"
    QString cellName(qsizetype cell) const;
};

// The participants with a finite value in every cell, as a participants × cells table, in the
// order given.
struct CompleteCases
{
    QStringList participants;
    std::vector<std::vector<double>> values; // [participant][cell]
    QStringList leftOut;                     // the others, in the order given
};

CompleteCases completeCases(const WithinData &data);

// "warning: P03 left out of the repeated-measures statistics for test side 30: a condition is
// missing" for each participant left out, with what the analysis is given by `what`.
QStringList leftOutWarnings(const CompleteCases &cases, const QString &what);

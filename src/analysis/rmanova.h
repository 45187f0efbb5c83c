// A repeated-measures ANOVA of one value per participant and cell over one or two within factors,
// as the univariate tests with sphericity corrections of R's afex::aov_ez (type III sums of
// squares; with within factors only these are the same for every type): per effect the F test,
// generalised and partial eta squared, the Greenhouse-Geisser and Huynh-Feldt epsilons with their
// corrected p, and Mauchly's test of sphericity. Complete cases only.
#pragma once

#include "withindata.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct RmAnovaEffect
{
    QString effect; // a factor's name, or "A:B" for the interaction
    int levels = 0; // the effect's degrees of freedom + 1 for a main effect
    double dfNum = 0, dfDen = 0;
    double sumSquares = 0, errorSumSquares = 0;
    // None when the error is 0 (every participant's pattern is the same) or n < 2.
    std::optional<double> f, p;
    std::optional<double> ges, pes;
    // 1 for an effect with one degree of freedom, which sphericity cannot fail. None, with
    // Mauchly's test, when the error's sums of squares and products are singular (fewer than
    // q + 1 participants for q degrees of freedom), as in R.
    std::optional<double> epsilonGg, epsilonHf;
    std::optional<double> pGg, pHf;           // Huynh-Feldt's epsilon counts as 1 where it comes out above
    std::optional<double> mauchlyW, mauchlyP; // only for an effect of more than one degree of freedom
};

struct RmAnova
{
    QList<RmAnovaEffect> effects; // the first factor, the second, their interaction
    QStringList participants;     // counted
    QStringList leftOut;          // missing a cell
    QString error;                // why there is no table (fewer than two participants, one cell)
    bool ok() const { return error.isEmpty(); }
};

RmAnova repeatedMeasuresAnova(const WithinData &data);

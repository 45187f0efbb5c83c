// Contrasts among the conditions of a within-participant design, each tested on the participants'
// own contrast values (a paired t-test, as emmeans does on afex's multivariate model): orthogonal
// polynomial trends over an ordered factor's levels taken as equally spaced, every pair of cells
// with Holm's adjustment and Cohen's dz, and each participant's slope against a numeric factor
// with the group's mean slope. Complete cases only.
#pragma once

#include "effectsize.h"
#include "withindata.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A mean over participants with its confidence interval and its t-test against 0.
struct OneSampleTest
{
    int n = 0;
    double mean = 0;
    double level = 0.95;
    // What needs two participants is none with fewer; t and p are none also with an SD of 0.
    std::optional<double> sd, se, ciLow, ciHigh, t, p;
    std::optional<int> df;
};

OneSampleTest oneSampleTest(const std::vector<double> &values, double level);

// The integer coefficients of the orthogonal polynomials over k equally spaced levels, degree 1
// to min(k - 1, 6), each scaled so that its coefficients are the smallest integers (as emmeans's
// "poly" contrasts and the usual tables give them: 5 levels, linear -2 -1 0 1 2). None for k < 2.
QList<QList<int>> polynomialCoefficients(int levels);
// "linear", "quadratic", "cubic", "quartic", "degree 5", ...
QString polynomialName(int degree);

struct PolynomialContrast
{
    QString contrast;
    QList<int> coefficients;
    OneSampleTest test; // of the participants' contrast values (level 0.95 unless given)
};

struct PolynomialContrasts
{
    QList<PolynomialContrast> contrasts;
    QStringList participants, leftOut;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Over the levels of `factor`, each participant's value per level being the mean over the other
// factor's levels.
PolynomialContrasts polynomialContrasts(const WithinData &data, qsizetype factor, double level);

struct PairedComparison
{
    qsizetype first = 0, second = 0; // cells, first < second; the estimate is first - second
    OneSampleTest test;              // of the differences
    std::optional<double> pHolm;
    std::optional<CohensD> dz;
};

struct PairedComparisons
{
    QList<PairedComparison> pairs; // (0, 1), (0, 2), ..., (1, 2), ...
    QStringList participants, leftOut;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

PairedComparisons pairedComparisons(const WithinData &data, double level);

// Holm's step-down adjustment of a family of p values, in the order given; the missing ones are
// not counted in the family and stay missing.
QList<std::optional<double>> holmAdjusted(const QList<std::optional<double>> &p);

struct ParticipantSlope
{
    QString participant;
    double slope = 0; // value per unit of x, least squares over the factor's levels
};

struct SlopeSummary
{
    QList<ParticipantSlope> slopes;
    QStringList leftOut;
    OneSampleTest test; // of the slopes
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Each participant's least-squares slope of their values (the mean over the other factor) against
// x, one x per level of `factor`; x must have two different values at least.
SlopeSummary slopesAgainst(const WithinData &data, qsizetype factor, const QList<double> &x, double level);

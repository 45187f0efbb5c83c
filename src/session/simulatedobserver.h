// An observer made of a model, answering trials in place of a person: for tests, and for checking
// a design's precision before running people (--simulate PSE,SIGMA[,LAPSE]).
//
// The rules, so that another program with the same seed gives the same answers:
// - its draws are Draws(seed).uniform() in order, one per answer;
// - a forced-choice trial at side x: "the comparison looks larger" when u < psi(x), with
//   psi(x) = LAPSE + (1 - 2 LAPSE) Phi((x - PSE) / SIGMA);
// - an adjustment trial: the side PSE + SIGMA z rounded half away from zero, at least 1 and at most
//   100000, with z = Phi^-1(u) (the inverse of the normal distribution function: Acklam's rational
//   approximation with one Halley step on erfc, good to about 1e-15).
#pragma once

#include "draws.h"

#include <QString>

#include <cstdint>
#include <optional>

struct ObserverModel
{
    double pse = 0;
    double sigma = 1;
    double lapse = 0;
    bool operator==(const ObserverModel &) const = default;
};

// Reads "PSE,SIGMA[,LAPSE]": PSE from 1 to 100000, SIGMA above 0 up to 100000, LAPSE from 0 to
// 0.1 (0 when left out), as decimal numbers. On failure `error` says what is wrong.
bool parseObserverModel(const QString &text, ObserverModel *model, QString *error);

// The standard normal distribution's quantile at u, 0 < u < 1.
double normalQuantile(double u);

class SimulatedObserver
{
public:
    SimulatedObserver(const ObserverModel &model, std::uint64_t seed) : m_model(model), m_draws(seed) {}

    // true: "the comparison looks larger" at this side.
    bool comparisonLooksLarger(std::int32_t side);
    // The side the observer settles on when adjusting the comparison.
    std::int32_t adjustedSide();

    const ObserverModel &model() const { return m_model; }

private:
    ObserverModel m_model;
    Draws m_draws;
};

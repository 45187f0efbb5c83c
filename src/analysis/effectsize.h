// Standardised effect sizes for within-participant data: Cohen's d of a set of values against 0
// (dz when they are each participant's difference between two conditions) with its confidence
// interval from the noncentral t, as R's effectsize package gives it.
#pragma once

#include <optional>
#include <utility>
#include <vector>

struct CohensD
{
    double d = 0;                        // mean / SD (n - 1)
    std::optional<double> ciLow, ciHigh; // none when the interval cannot be found
};

// None with fewer than two values, a non-finite one, or an SD of 0. 0 < level < 1.
std::optional<CohensD> cohensDz(const std::vector<double> &values, double level);

// The noncentrality parameters between which a noncentral t with df degrees of freedom puts the
// observed t inside its central `level` range: the confidence interval of the noncentrality.
std::optional<std::pair<double, double>> nonCentralityInterval(double t, double degreesOfFreedom, double level);

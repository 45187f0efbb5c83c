// The distributions behind the repeated-measures statistics: the upper tails of F and chi-squared
// for the ANOVA and Mauchly's test, and the noncentral t for the confidence interval of an effect
// size. Boost.Math does the numerics; this file keeps its error handling to values.
#pragma once

#include <optional>

// The chance of an F at least this large with these (possibly fractional) degrees of freedom
// (both > 0, f >= 0 and finite); none outside that.
std::optional<double> fUpperP(double f, double dfNumerator, double dfDenominator);

// The chance of a chi-squared at least this large (df > 0, x >= 0 and finite); none outside that.
std::optional<double> chiSquaredUpperP(double x, double degreesOfFreedom);

// The noncentral t's distribution function P(T <= t) with df degrees of freedom and noncentrality
// ncp (df > 0, both finite); none outside that.
std::optional<double> nonCentralTCdf(double t, double degreesOfFreedom, double noncentrality);

// Student's t distribution for the summary across participants: the quantile behind a confidence
// interval and the two-sided p of a one-sample t-test. Boost.Math does the numerics; this file
// only keeps its error handling to values.
#pragma once

#include <optional>

// The t value below which the given probability lies, with df degrees of freedom (df >= 1,
// 0 < probability < 1); none outside that.
std::optional<double> studentTQuantile(double probability, int degreesOfFreedom);

// The chance of a t at least as far from 0 as this one, either way, with df degrees of freedom
// (df >= 1, t finite); none outside that.
std::optional<double> studentTTwoSidedP(double t, int degreesOfFreedom);

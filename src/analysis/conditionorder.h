// The one order of conditions that the plots (and any table that wants it) show: the design's
// families — test side, test position, method — each with its inducing sides ascending.
#pragma once

#include "summary.h"

// Whether `a` comes before `b`: by test side, test position (left first), inducing side and
// method, then by name, so that two participants' conditions always come in the same order,
// whatever order their trials were recorded in. The first four keys are those of the table across
// participants (summariseAcross()).
bool conditionBefore(const SummaryCondition &a, const SummaryCondition &b);

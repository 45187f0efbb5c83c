// A design as a run takes it: read and checked whole from the options before anything is shown,
// and what it will run, for a look before a session (--check).
#pragma once

#include "options.h"
#include "record/design.h"

#include <QString>

// No design may run more trials than this: the plan is kept whole.
inline constexpr qint64 kMaxDesignTrials = 1000000;

// Reads the options' design file with their blocks and practice trials. False with a message for
// a file that cannot be read or used, a plan over kMaxDesignTrials, or a condition that the
// chosen display cannot show.
bool loadDesign(const Options &options, Design *design, QString *error);

// The time a trial is taken to last in the plan's estimate.
inline constexpr double kEstimatedTrialSeconds = 6.0;

// The design's plan as --check prints it: each condition with its trials per block, the trials
// per block and in all, and the estimated length at kEstimatedTrialSeconds a trial plus the
// blank screens.
QString planDescription(const Design &design, const QString &path, int itiMs);

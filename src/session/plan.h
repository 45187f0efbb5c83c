// The order of every trial of a design, fixed by the run's seed.
//
// The order, so that another program can reproduce it (draw, coin and shuffle as in draws.h):
// first the K practice trials, each a condition draw(C) (C conditions, in file order) and a start
// coin (0: start_1, 1: start_2). Then each block in turn: for each condition in file order, its
// `repeats` trials, half of them with start_1 and half with start_2 (an odd count gives one more
// by a coin, placed last); the block's trials, in that order, are shuffled.
#pragma once

#include "record/design.h"

#include <QList>

#include <cstdint>

// One trial of the plan.
struct PlannedTrial
{
    int condition = 0;  // index into Design::conditions
    int startField = 1; // 1: the condition's first starting size, 2: its second
    int block = 1;      // 1 to B; 0 for a practice trial
    bool practice = false;
};

// Every trial of the run in order.
QList<PlannedTrial> planTrials(const Design &design, std::uint64_t seed);

// How many trials the design runs, counted without making the plan.
qint64 plannedTrialCount(const Design &design);

// The order of every trial of a design, fixed by the run's seed.
//
// The order, so that another program can reproduce it (draw, coin and shuffle as in draws.h):
// first the K practice trials, each a condition draw(C) (C conditions, in file order) and a start
// coin (0: start_1, 1: start_2); a practice trial of a constant condition then draws one of its
// levels, draw(L) in file order, and one of a quest condition a side MIN + draw(MAX - MIN + 1).
// Then each block in turn: for each condition in file order, its trials in this order:
// - adjustment: its `repeats` trials, half of them with start_1 and half with start_2 (an odd
//   count gives one more by a coin, placed last);
// - constant: for each level in file order, `repeats` trials at that level;
// - staircase: `repeats` trials of track 1, then `repeats` of track 2;
// - quest: `repeats` trials;
// the block's trials, in that order, are shuffled. With a block order (Design::blockOrder, set by a
// study's counterbalancing) each block instead holds one condition, the order's next, so that a
// session of B blocks and n conditions has B x n blocks, each block's trials made and shuffled
// as above. Only adjustment conditions use coins in a block,
// so a design of adjustment conditions alone gives the order it always did.
//
// A practice trial of a forced-choice condition shows a side the plan fixes and its answer moves
// nothing: a constant condition's drawn level, a staircase's start_1 or start_2 by the coin, a
// quest condition's drawn side. A staircase or QUEST+ trial of a block gets its side when it
// starts, from its track or from QUEST+ (see Procedures).
#pragma once

#include "record/design.h"

#include <QList>

#include <cstdint>

// One trial of the plan.
struct PlannedTrial
{
    int condition = 0;  // index into Design::conditions
    int startField = 1; // 1: the condition's first starting size, 2: its second; 0 for constant and quest
    int block = 1;      // 1 to B; 0 for a practice trial
    bool practice = false;
    std::int32_t side = 0; // the comparison's side when the plan fixes it (constant stimuli, forced-choice
                           // practice trials); 0 when adjusted or chosen as the trial starts
    int track = 0;         // a staircase's trial of a block: its track, 1 or 2; otherwise 0
};

// Every trial of the run in order.
QList<PlannedTrial> planTrials(const Design &design, std::uint64_t seed);

// How many trials the design runs, counted without making the plan (a staircase track that ends
// at its reversals drops some of them).
qint64 plannedTrialCount(const Design &design);

// The blocks the plan has: `blocks`, or with a block order `blocks` times its length.
int blockCount(const Design &design);

// A condition's trials in one block.
qint64 trialsPerBlock(const Condition &condition);

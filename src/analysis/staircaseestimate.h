// The estimate a 1-up/1-down staircase gives as recorded: the mean side at its last reversals,
// per track and over both tracks of an interleaved pair.
#pragma once

#include <optional>
#include <string>
#include <vector>

// One trial of a track, in the order the track ran.
struct StaircaseTrial
{
    double side = 0;
    bool larger = false; // the comparison judged larger: the track's next step goes down
};

// In a 1-up/1-down staircase the answer sets the direction of the next step: down after
// "larger", up after "not larger". A reversal is a trial whose step goes the other way from the
// step of the trial before it, that is, a trial whose answer differs from the answer before it;
// the reversal's side is that trial's side. Gives the indices of the reversals, in order (the
// first trial is never one).
std::vector<int> staircaseReversals(const std::vector<StaircaseTrial> &track);

struct StaircaseTrackEstimate
{
    int reversals = 0;          // all the track's reversals
    std::optional<double> mean; // of the sides at its last K reversals; none with fewer than K
};

struct StaircaseEstimate
{
    std::vector<StaircaseTrackEstimate> tracks; // as given
    // The mean of the last K reversal sides of all tracks together (K from each); none unless
    // every track has K.
    std::optional<double> mean;
    std::string failure; // why `mean` is missing, or empty
};

// The estimate from each track's last `reversalsUsed` (K >= 1) reversals.
StaircaseEstimate staircaseEstimate(const std::vector<std::vector<StaircaseTrial>> &tracks, int reversalsUsed = 6);

/*
 * Averages the sides at the last reversals of each staircase track, then pools those sides over
 * the tracks. A track short of reversals withholds the pooled mean, while the other tracks keep
 * their own.
 */
#include "staircaseestimate.h"

std::vector<int> staircaseReversals(const std::vector<StaircaseTrial> &track)
{
    std::vector<int> reversals;
    // Answers larger, larger, not larger, larger give reversals 2 and 3.
    for (size_t i = 1; i < track.size(); ++i) {
        if (track[i].larger != track[i - 1].larger)
            reversals.push_back(int(i));
    }
    return reversals;
}

StaircaseEstimate staircaseEstimate(const std::vector<std::vector<StaircaseTrial>> &tracks, int reversalsUsed)
{
    StaircaseEstimate estimate;
    if (reversalsUsed < 1) {
        estimate.failure = "at least one reversal must be used";
        return estimate;
    }
    if (tracks.empty()) {
        estimate.failure = "no track";
        return estimate;
    }
    double sum = 0;
    int used = 0;
    for (size_t t = 0; t < tracks.size(); ++t) {
        const std::vector<int> reversals = staircaseReversals(tracks[t]);
        StaircaseTrackEstimate track;
        track.reversals = int(reversals.size());
        if (track.reversals >= reversalsUsed) {
            double trackSum = 0;
            // Counts from the end: of 8 reversals with 6 used, entries 2 to 7 are summed.
            for (size_t i = reversals.size() - size_t(reversalsUsed); i < reversals.size(); ++i)
                trackSum += tracks[t][size_t(reversals[i])].side;
            track.mean = trackSum / reversalsUsed;
            sum += trackSum;
            used += reversalsUsed;
        } else if (estimate.failure.empty()) {
            // Names the first short track, counted from 1.
            estimate.failure = "track " + std::to_string(t + 1) + " has " + std::to_string(track.reversals) +
                               " reversals, fewer than the " + std::to_string(reversalsUsed) + " used";
        }
        estimate.tracks.push_back(track);
    }
    // Without a failure every track added reversalsUsed sides, so used is above 0.
    if (estimate.failure.empty())
        estimate.mean = sum / used;
    return estimate;
}

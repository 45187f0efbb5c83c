// The psychometric function of forced-choice answers: the maximum-likelihood fit of the chance
// that the comparison is judged larger at side x,
//     P(x) = λ + (1 − 2λ) · F((x − µ) / σ),
// F the standard normal CDF (probit) or the logistic CDF (logit), with the lapse λ fixed or free.
// With λ = 0 this is the binomial generalised linear model R's glm fits, and it is fitted the same
// way (Fisher scoring); a free lapse is fitted with NLopt. (psychometricbootstrap.h gives its
// intervals.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The trials of one group at one comparison side.
struct SideCount
{
    double side = 0;
    std::int64_t trials = 0;
    std::int64_t larger = 0; // the comparison judged larger
    friend bool operator==(const SideCount &, const SideCount &) = default;
};

// One forced-choice answer as a trial records it.
struct ForcedChoiceAnswer
{
    double side = 0;
    bool larger = false;
};

// The answers counted per distinct side, in increasing order of side.
std::vector<SideCount> countBySide(const std::vector<ForcedChoiceAnswer> &answers);

enum class PsychometricLink { Probit, Logit };

enum class LapseMode {
    Fixed, // λ = PsychometricOptions::lapse
    Free,  // λ estimated in [0, kMaxFitLapse]
};

inline constexpr double kMaxFitLapse = 0.1;

struct PsychometricOptions
{
    PsychometricLink link = PsychometricLink::Probit;
    LapseMode lapseMode = LapseMode::Fixed;
    double lapse = 0; // the fixed lapse, 0 to kMaxFitLapse
};

// "probit" or "logit"; none for another text.
std::optional<PsychometricLink> linkFromName(const std::string &name);
const char *linkName(PsychometricLink link);

// The fitted observer.
struct PsychometricEstimate
{
    double pse = 0;      // µ: the side judged larger half the time (apart from lapses)
    double sigma = 0;    // σ: the probit's SD or the logistic's scale
    double jnd = 0;      // σ · F⁻¹(0.75): from the 50 % to the 75 % point of F
    double lapse = 0;    // λ, fixed or fitted
    double logLik = 0;   // log-likelihood, binomial coefficients included (as R's logLik)
    double deviance = 0; // against the saturated model with one chance per side
};

struct PsychometricFit
{
    std::optional<PsychometricEstimate> estimate; // none when no fit exists
    std::string failure;                          // why not, or empty
    bool exists() const { return estimate.has_value(); }

    // Also for a fit that does not exist.
    std::int64_t trials = 0;
    int sides = 0;      // distinct, with trials
    int iterations = 0; // of Fisher scoring, or objective evaluations of the free-lapse search
};

// P(x) for the fitted or any observer.
double psychometricChance(PsychometricLink link, double lapse, double pse, double sigma, double side);

// F⁻¹(0.75): 0.6745 for the probit, ln 3 for the logit.
double jndFactor(PsychometricLink link);

// The maximum-likelihood fit of the counts (any order; equal sides are added together, sides
// with no trials left out). Reports as a failure: invalid counts (a side not finite, negative
// trials, larger answers outside 0 to trials), a lapse outside 0 to kMaxFitLapse, no trials, all
// answers one way, fewer than two distinct sides, the answers separated by side (completely or
// quasi-completely: one side or none between sides with only "not larger" and sides with only
// "larger", either way round), a slope that is not positive or not finite, or no convergence.
PsychometricFit fitPsychometric(const std::vector<SideCount> &counts, const PsychometricOptions &options = {});

// The same, starting Fisher scoring or the free-lapse search at `start` (an earlier fit of
// similar counts: the bootstrap's refits start at the fit they simulate). Gives the same
// optimum to the convergence tolerance, in fewer iterations.
PsychometricFit fitPsychometric(const std::vector<SideCount> &counts, const PsychometricOptions &options,
                                const PsychometricFit &start);

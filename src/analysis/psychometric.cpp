#include "psychometric.h"

#include <Eigen/Dense>
#include <boost/math/distributions/logistic.hpp>
#include <boost/math/distributions/normal.hpp>
#include <nlopt.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Boost.Math throws on a domain error by default; every argument here is finite, and this policy
// makes any case that slips through a NaN instead of an exception. It also keeps the arithmetic in
// double: by default Boost computes a double's erfc in long double, which made the probit's fits
// ten times slower than the logit's for digits that the fit cannot use.
using NoThrow =
    boost::math::policies::policy<boost::math::policies::promote_double<false>,
                                  boost::math::policies::domain_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::pole_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::evaluation_error<boost::math::policies::ignore_error>>;
using Normal = boost::math::normal_distribution<double, NoThrow>;
using Logistic = boost::math::logistic_distribution<double, NoThrow>;

// F, F at −η (1 − F, without losing its digits in the upper tail) and the density f at η.
struct LinkValues
{
    double below = 0; // F(η)
    double above = 0; // 1 − F(η) = F(−η)
    double density = 0;
};

LinkValues linkValues(PsychometricLink link, double eta)
{
    if (link == PsychometricLink::Probit) {
        const Normal normal;
        return {boost::math::cdf(normal, eta), boost::math::cdf(normal, -eta), boost::math::pdf(normal, eta)};
    }
    const Logistic logistic;
    const double below = boost::math::cdf(logistic, eta), above = boost::math::cdf(logistic, -eta);
    return {below, above, below * above};
}

double linkQuantile(PsychometricLink link, double p)
{
    return link == PsychometricLink::Probit ? boost::math::quantile(Normal(), p) : boost::math::quantile(Logistic(), p);
}

// The counts made ready to fit, with the sides centred and scaled: t = (x − centre) / scale, the
// centre the trials' mean side and the scale their SD, so that the two coefficients of
// η = a + b·t are of the same size for sides of any unit.
struct Prepared
{
    std::vector<SideCount> counts; // by increasing side, no side twice, none without trials
    std::vector<double> t;
    double centre = 0, scale = 1;
    std::int64_t trials = 0, larger = 0;
    double logBinomial = 0; // Σ log C(n, k): the log-likelihood's constant
    double saturated = 0;   // the kernel below at the observed proportions
    std::string failure;
};

// Whether the sides split the answers: every side below some side has no "larger" answer and
// every side above it only "larger" answers (or the same the other way round). No maximum of the
// likelihood exists then: it grows as the slope goes to infinity.
enum class Separation { None, Complete, QuasiComplete };

Separation separation(const std::vector<SideCount> &counts, bool rising)
{
    // Rising: the last side with a "not larger" answer must lie at or below the first side with
    // a "larger" answer. Falling: the same with the answers swapped.
    const auto n = int(counts.size());
    int lastOfOne = -1, firstOfOther = n;
    for (int i = 0; i < n; ++i) {
        const bool hasLarger = counts[i].larger > 0, hasSmaller = counts[i].larger < counts[i].trials;
        const bool one = rising ? hasSmaller : hasLarger, other = rising ? hasLarger : hasSmaller;
        if (one)
            lastOfOne = i;
        if (other && firstOfOther == n)
            firstOfOther = i;
    }
    if (lastOfOne < firstOfOther)
        return Separation::Complete;
    if (lastOfOne == firstOfOther)
        return Separation::QuasiComplete;
    return Separation::None;
}

// The log-likelihood without its constant, Σ k log P + (n − k) log(1 − P), where no term with no
// trials to weigh it is evaluated (so that P = 0 at a side without "larger" answers costs nothing).
double kernel(std::int64_t trials, std::int64_t larger, double chance, double complement)
{
    double value = 0;
    if (larger > 0)
        value += double(larger) * std::log(chance);
    if (trials - larger > 0)
        value += double(trials - larger) * std::log(complement);
    return value;
}

Prepared prepare(const std::vector<SideCount> &input, const PsychometricOptions &options)
{
    Prepared p;
    for (const SideCount &c : input) {
        if (!std::isfinite(c.side) || c.trials < 0 || c.larger < 0 || c.larger > c.trials) {
            p.failure = "invalid counts: every side must be a finite number with 0 <= larger <= trials";
            return p;
        }
        if (c.trials > 0)
            p.counts.push_back(c);
    }
    if (options.lapseMode == LapseMode::Fixed && !(options.lapse >= 0 && options.lapse <= kMaxFitLapse)) {
        p.failure = "the lapse must lie between 0 and 0.1";
        return p;
    }
    std::sort(p.counts.begin(), p.counts.end(), [](const SideCount &a, const SideCount &b) { return a.side < b.side; });
    std::vector<SideCount> merged;
    for (const SideCount &c : p.counts) {
        if (!merged.empty() && merged.back().side == c.side) {
            // Counts from a results file cannot come near the limit; a sum past it is refused.
            if (__builtin_add_overflow(merged.back().trials, c.trials, &merged.back().trials) ||
                __builtin_add_overflow(merged.back().larger, c.larger, &merged.back().larger)) {
                p.failure = "invalid counts: too many trials";
                return p;
            }
        } else {
            merged.push_back(c);
        }
    }
    p.counts = std::move(merged);
    for (const SideCount &c : p.counts) {
        if (__builtin_add_overflow(p.trials, c.trials, &p.trials)) {
            p.failure = "invalid counts: too many trials";
            return p;
        }
        p.larger += c.larger;
    }
    if (p.trials == 0) {
        p.failure = "no trials";
        return p;
    }
    if (p.larger == 0 || p.larger == p.trials) {
        p.failure = p.larger == 0 ? "all answers \"not larger\"" : "all answers \"larger\"";
        return p;
    }
    if (p.counts.size() < 2) {
        p.failure = "fewer than two distinct sides";
        return p;
    }
    for (bool rising : {true, false}) {
        const Separation s = separation(p.counts, rising);
        if (s == Separation::None)
            continue;
        const char *direction = rising ? "\"larger\" only above" : "\"larger\" only below";
        p.failure = std::string(s == Separation::Complete ? "complete" : "quasi-complete") +
                    " separation: the answers are " + direction + " a side, so the slope has no maximum";
        return p;
    }
    // Centre and scale from the trials; the differences from the centre keep the digits of sides
    // far from 0.
    double sum = 0;
    for (const SideCount &c : p.counts)
        sum += double(c.trials) * c.side;
    p.centre = sum / double(p.trials);
    double squares = 0;
    for (const SideCount &c : p.counts)
        squares += double(c.trials) * (c.side - p.centre) * (c.side - p.centre);
    p.scale = std::sqrt(squares / double(p.trials));
    if (!(p.scale > 0) || !std::isfinite(p.scale)) {
        p.failure = "the sides are too far apart or too close together to fit";
        return p;
    }
    for (const SideCount &c : p.counts) {
        p.t.push_back((c.side - p.centre) / p.scale);
        p.logBinomial += std::lgamma(double(c.trials) + 1) - std::lgamma(double(c.larger) + 1) -
                         std::lgamma(double(c.trials - c.larger) + 1);
        const double observed = double(c.larger) / double(c.trials);
        p.saturated += kernel(c.trials, c.larger, observed, 1 - observed);
    }
    return p;
}

// The coefficients of η = a + b·t with lapse λ.
struct Coefficients
{
    double a = 0, b = 0, lapse = 0;
};

double logLikKernel(const Prepared &p, PsychometricLink link, const Coefficients &c)
{
    double sum = 0;
    for (size_t i = 0; i < p.counts.size(); ++i) {
        const LinkValues v = linkValues(link, c.a + c.b * p.t[i]);
        sum += kernel(p.counts[i].trials, p.counts[i].larger, c.lapse + (1 - 2 * c.lapse) * v.below,
                      c.lapse + (1 - 2 * c.lapse) * v.above);
    }
    return sum;
}

constexpr int kMaxIterations = 100;
constexpr const char *kStep = "the fitted slope does not converge: the chance rises as a step between two sides";
// Beyond this slope (in SDs of the sides per unit of η) the fitted rise is a step between two
// sides: the maximum is at infinity and what is left is the optimiser's last iterate.
constexpr double kMaxScaledSlope = 1e5;

struct Scoring
{
    Coefficients coefficients;
    int iterations = 0;
    bool converged = false;
};

// Fisher scoring (iteratively reweighted least squares) of a and b for a fixed lapse, as glm
// fits a binomial model: weights n·f²/(P(1 − P)), working response η + (k/n − P)/((1 − 2λ) f).
// It starts as glm does, from η at the chances (k + ½)/(n + 1), unless given a start; a step
// that lowers the likelihood is halved, as glm halves one whose deviance is not finite.
Scoring fisherScoring(const Prepared &p, PsychometricLink link, double lapse, const Coefficients *start)
{
    const size_t m = p.counts.size();
    const double gain = 1 - 2 * lapse;
    Scoring s;
    s.coefficients.lapse = lapse;
    auto solve = [&](const std::vector<double> &eta, const std::vector<double> *response, Coefficients &out) {
        Eigen::Matrix2d information = Eigen::Matrix2d::Zero();
        Eigen::Vector2d right = Eigen::Vector2d::Zero();
        for (size_t i = 0; i < m; ++i) {
            const LinkValues v = linkValues(link, eta[i]);
            const double chance = lapse + gain * v.below, complement = lapse + gain * v.above;
            const double slope = gain * v.density;
            const double n = double(p.counts[i].trials);
            const double w = n * slope * slope / (chance * complement);
            if (!(w > 0) || !std::isfinite(w))
                continue; // a side deep in a tail carries no information
            const double z = response ? eta[i] + ((*response)[i] - chance) / slope : eta[i];
            information(0, 0) += w;
            information(0, 1) += w * p.t[i];
            information(1, 1) += w * p.t[i] * p.t[i];
            right(0) += w * z;
            right(1) += w * z * p.t[i];
        }
        information(1, 0) = information(0, 1);
        const Eigen::LDLT<Eigen::Matrix2d> ldlt(information);
        if (ldlt.info() != Eigen::Success || !(information.determinant() > 0))
            return false;
        const Eigen::Vector2d beta = ldlt.solve(right);
        if (!beta.allFinite())
            return false;
        out.a = beta(0);
        out.b = beta(1);
        return true;
    };

    std::vector<double> eta(m), observed(m);
    for (size_t i = 0; i < m; ++i)
        observed[i] = double(p.counts[i].larger) / double(p.counts[i].trials);
    Coefficients current;
    current.lapse = lapse;
    if (start) {
        current.a = start->a;
        current.b = start->b;
    } else {
        for (size_t i = 0; i < m; ++i) {
            const double start = (double(p.counts[i].larger) + 0.5) / (double(p.counts[i].trials) + 1);
            eta[i] = linkQuantile(link, std::clamp((start - lapse) / gain, 1e-6, 1 - 1e-6));
        }
        if (!solve(eta, nullptr, current))
            return s;
    }
    double logLik = logLikKernel(p, link, current);
    for (s.iterations = 1; s.iterations <= kMaxIterations; ++s.iterations) {
        for (size_t i = 0; i < m; ++i)
            eta[i] = current.a + current.b * p.t[i];
        Coefficients next = current;
        if (!solve(eta, &observed, next))
            return s;
        double nextLogLik = logLikKernel(p, link, next);
        for (int halving = 0; halving < 30 && !(nextLogLik >= logLik - 1e-12 * std::abs(logLik)); ++halving) {
            next.a = (next.a + current.a) / 2;
            next.b = (next.b + current.b) / 2;
            nextLogLik = logLikKernel(p, link, next);
        }
        if (!std::isfinite(nextLogLik))
            return s;
        const double change = std::abs(next.a - current.a) + std::abs(next.b - current.b);
        const double gainInLogLik = std::abs(nextLogLik - logLik);
        current = next;
        logLik = nextLogLik;
        s.coefficients = current;
        if (std::abs(current.b) > kMaxScaledSlope)
            return s;
        // glm stops when the deviance changes by less than 1e-8 of itself; this goes further, to
        // the coefficients' last digits, which costs one or two steps more.
        if (gainInLogLik <= 1e-13 * (std::abs(logLik) + 0.1) &&
            change <= 1e-10 * (1 + std::abs(current.a) + std::abs(current.b))) {
            s.converged = true;
            break;
        }
    }
    s.coefficients = current;
    return s;
}

// The free lapse: NLopt's L-BFGS with bounds on (a, b, λ), maximising the log-likelihood with its
// analytic gradient, from the fixed-lapse fits at several lapses; the best optimum wins.
struct FreeSearch
{
    Coefficients coefficients;
    int evaluations = 0;
    bool found = false;
};

struct Objective
{
    const Prepared *prepared;
    PsychometricLink link;
    int evaluations = 0;
};

double negativeLogLik(unsigned, const double *x, double *gradient, void *data)
{
    auto *objective = static_cast<Objective *>(data);
    ++objective->evaluations;
    const Prepared &p = *objective->prepared;
    const double a = x[0], b = x[1], lapse = x[2], gain = 1 - 2 * lapse;
    double value = 0, ga = 0, gb = 0, gl = 0;
    for (size_t i = 0; i < p.counts.size(); ++i) {
        const LinkValues v = linkValues(objective->link, a + b * p.t[i]);
        const double chance = lapse + gain * v.below, complement = lapse + gain * v.above;
        const auto n = p.counts[i].trials, k = p.counts[i].larger;
        value += kernel(n, k, chance, complement);
        // dℓ/dP = k/P − (n − k)/(1 − P), each term only where it has trials.
        const double perChance = (k > 0 ? double(k) / chance : 0) - (n - k > 0 ? double(n - k) / complement : 0);
        ga += perChance * gain * v.density;
        gb += perChance * gain * v.density * p.t[i];
        gl += perChance * (v.above - v.below); // dP/dλ = 1 − 2F
    }
    if (!std::isfinite(value))
        value = std::numeric_limits<double>::max();
    if (gradient) {
        gradient[0] = -ga;
        gradient[1] = -gb;
        gradient[2] = -gl;
    }
    return -value;
}

FreeSearch freeLapseSearch(const Prepared &p, PsychometricLink link, const std::vector<Coefficients> &starts)
{
    FreeSearch best;
    double bestValue = std::numeric_limits<double>::infinity();
    Objective objective{&p, link};
    for (const Coefficients &start : starts) {
        std::vector<double> x = {start.a, start.b, std::clamp(start.lapse, 0.0, kMaxFitLapse)};
        double value = 0;
        nlopt::result result = nlopt::FAILURE;
        // NLopt reports its failures by exceptions; none may leave the library.
        try {
            nlopt::opt optimiser(nlopt::LD_LBFGS, 3);
            optimiser.set_lower_bounds({-1e6, -kMaxScaledSlope, 0.0});
            optimiser.set_upper_bounds({1e6, kMaxScaledSlope, kMaxFitLapse});
            optimiser.set_min_objective(negativeLogLik, &objective);
            optimiser.set_ftol_rel(1e-12);
            optimiser.set_xtol_rel(1e-9);
            optimiser.set_maxeval(3000);
            result = optimiser.optimize(x, value);
        } catch (const nlopt::roundoff_limited &) {
            // The optimum is found to the last digits the arithmetic allows: x holds it.
            value = negativeLogLik(3, x.data(), nullptr, &objective);
            result = nlopt::SUCCESS;
        } catch (const std::exception &) {
            continue;
        }
        if (result < 0 || !std::isfinite(value))
            continue;
        if (value < bestValue) {
            bestValue = value;
            best.coefficients = {x[0], x[1], x[2]};
            best.found = true;
        }
    }
    best.evaluations = objective.evaluations;
    return best;
}

PsychometricFit finish(const Prepared &p, PsychometricLink link, const Coefficients &c, int iterations)
{
    PsychometricFit fit;
    fit.trials = p.trials;
    fit.sides = int(p.counts.size());
    fit.iterations = iterations;
    if (!(c.b > 0)) {
        fit.failure = "the fitted slope is not positive: \"larger\" falls as the side grows";
        return fit;
    }
    if (!(c.b < kMaxScaledSlope) || !std::isfinite(c.a)) {
        fit.failure = kStep;
        return fit;
    }
    PsychometricEstimate e;
    e.sigma = p.scale / c.b;
    e.pse = p.centre - p.scale * c.a / c.b;
    e.jnd = e.sigma * jndFactor(link);
    e.lapse = c.lapse;
    // From the coefficients directly, so that the tails keep their digits: the deviance is
    // 2 Σ [k log(k / nP) + (n − k) log((n − k) / n(1 − P))], a term without trials being 0.
    const double kernelAtFit = logLikKernel(p, link, c);
    e.logLik = p.logBinomial + kernelAtFit;
    e.deviance = 2 * (p.saturated - kernelAtFit);
    if (!std::isfinite(e.pse) || !std::isfinite(e.sigma) || !std::isfinite(e.logLik) || !std::isfinite(e.deviance)) {
        fit.failure = "the fit gives numbers that are not finite";
        return fit;
    }
    fit.estimate = e;
    return fit;
}

PsychometricFit fitPrepared(const Prepared &p, const PsychometricOptions &options, const PsychometricFit *start)
{
    if (!p.failure.empty()) {
        PsychometricFit fit;
        fit.failure = p.failure;
        fit.trials = p.trials;
        fit.sides = int(p.counts.size());
        return fit;
    }
    Coefficients from;
    const bool hasStart = start && start->exists();
    if (hasStart) {
        const PsychometricEstimate &e = *start->estimate;
        from.b = p.scale / e.sigma;
        from.a = (p.centre - e.pse) / e.sigma;
        from.lapse = e.lapse;
    }
    if (options.lapseMode == LapseMode::Fixed) {
        // With a lapse, glm's start can lie outside the chances the lapse allows; the lapse-0
        // fit, which exists here, is a start inside them.
        Scoring s;
        if (hasStart)
            s = fisherScoring(p, options.link, options.lapse, &from);
        if (!s.converged && options.lapse > 0) {
            const Scoring plain = fisherScoring(p, options.link, 0, nullptr);
            if (plain.converged)
                s = fisherScoring(p, options.link, options.lapse, &plain.coefficients);
        }
        const bool step = !s.converged && std::abs(s.coefficients.b) > kMaxScaledSlope;
        if (!s.converged && !step)
            s = fisherScoring(p, options.link, options.lapse, nullptr);
        if (!s.converged) {
            PsychometricFit fit = finish(p, options.link, {}, s.iterations);
            fit.failure = std::abs(s.coefficients.b) > kMaxScaledSlope ? kStep : "the fit does not converge";
            return fit;
        }
        return finish(p, options.link, s.coefficients, s.iterations);
    }
    // The lapse-0 fit exists (the data are not separated); the search starts from it and from the
    // fixed-lapse fits at a few lapses across the range, and from the start given.
    std::vector<Coefficients> starts;
    for (double lapse : {0.0, 0.02, 0.05, kMaxFitLapse}) {
        const Scoring s = fisherScoring(p, options.link, lapse, nullptr);
        if (s.converged)
            starts.push_back(s.coefficients);
    }
    if (hasStart)
        starts.insert(starts.begin(), from);
    if (starts.empty()) {
        PsychometricFit fit;
        fit.trials = p.trials;
        fit.sides = int(p.counts.size());
        fit.failure = "the fit does not converge";
        return fit;
    }
    const FreeSearch search = freeLapseSearch(p, options.link, starts);
    if (!search.found) {
        PsychometricFit fit;
        fit.trials = p.trials;
        fit.sides = int(p.counts.size());
        fit.iterations = search.evaluations;
        fit.failure = "the fit does not converge";
        return fit;
    }
    return finish(p, options.link, search.coefficients, search.evaluations);
}

} // namespace

std::vector<SideCount> countBySide(const std::vector<ForcedChoiceAnswer> &answers)
{
    std::vector<SideCount> counts;
    std::vector<ForcedChoiceAnswer> sorted = answers;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ForcedChoiceAnswer &a, const ForcedChoiceAnswer &b) { return a.side < b.side; });
    for (const ForcedChoiceAnswer &answer : sorted) {
        if (counts.empty() || counts.back().side != answer.side)
            counts.push_back({answer.side, 0, 0});
        ++counts.back().trials;
        counts.back().larger += answer.larger ? 1 : 0;
    }
    return counts;
}

std::optional<PsychometricLink> linkFromName(const std::string &name)
{
    if (name == "probit")
        return PsychometricLink::Probit;
    if (name == "logit")
        return PsychometricLink::Logit;
    return std::nullopt;
}

const char *linkName(PsychometricLink link)
{
    return link == PsychometricLink::Probit ? "probit" : "logit";
}

double psychometricChance(PsychometricLink link, double lapse, double pse, double sigma, double side)
{
    return lapse + (1 - 2 * lapse) * linkValues(link, (side - pse) / sigma).below;
}

double jndFactor(PsychometricLink link)
{
    return linkQuantile(link, 0.75);
}

PsychometricFit fitPsychometric(const std::vector<SideCount> &counts, const PsychometricOptions &options)
{
    return fitPrepared(prepare(counts, options), options, nullptr);
}

PsychometricFit fitPsychometric(const std::vector<SideCount> &counts, const PsychometricOptions &options,
                                const PsychometricFit &start)
{
    return fitPrepared(prepare(counts, options), options, &start);
}

/*
 * Computes a mean over its SD and inverts the noncentral t to put an interval around it. cohensDz
 * reduces the values to d, scales d to a t and hands it to nonCentralityInterval, which has
 * noncentralityFor solve for one noncentrality per tail. The two roots then return to the scale of
 * d through the same square root of n. A failed search comes back as an empty optional, and in
 * cohensDz that costs the interval but not d.
 */
#include "effectsize.h"

#include "distributions.h"

#include <boost/math/tools/toms748_solve.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

namespace {

// The noncentrality at which P(T <= t) is `target`: the probability falls as the noncentrality
// grows, so the root is bracketed by widening steps from a normal approximation, then found by
// TOMS 748 (a dozen evaluations of the noncentral t, each costly, where halving takes fifty).
std::optional<double> noncentralityFor(double t, double df, double target)
{
    struct NoValue
    {
    };
    // The solver wants a plain double from this function, so a missing probability leaves as an
    // exception and becomes nullopt in the handler below.
    const auto excess = [&](double ncp) {
        const auto p = nonCentralTCdf(t, df, ncp);
        if (!p)
            throw NoValue{};
        return *p - target;
    };
    try {
        // The noncentral t's spread about its noncentrality is close to sqrt(1 + t^2 / 2df).
        const double step = std::sqrt(1 + t * t / (2 * df));
        double low = t - step, high = t + step;
        double atLow = excess(low), atHigh = excess(high);
        // The steps double: with t = 0 and step near 1, low goes from -1 to -3 to -7. The old low
        // becomes high, since the excess there is already negative, and this keeps the bracket
        // narrow. If this loop ran, the next one has nothing to do.
        for (int k = 0; atLow < 0; ++k) {
            if (k > 60)
                return std::nullopt;
            high = low;
            atHigh = atLow;
            low -= std::ldexp(step, k + 1);
            atLow = excess(low);
        }
        for (int k = 0; atHigh > 0; ++k) {
            if (k > 60)
                return std::nullopt;
            low = high;
            atLow = atHigh;
            high += std::ldexp(step, k + 1);
            atHigh = excess(high);
        }
        if (atLow == 0)
            return low;
        if (atHigh == 0)
            return high;
        // Both the cap on evaluations going in and the number used coming out; the solver stops
        // earlier once the ends agree to about 40 bits.
        std::uintmax_t iterations = 100;
        const auto root = boost::math::tools::toms748_solve(excess, low, high, atLow, atHigh,
                                                            boost::math::tools::eps_tolerance<double>(40), iterations);
        const double ncp = (root.first + root.second) / 2;
        return std::isfinite(ncp) ? std::optional<double>(ncp) : std::nullopt;
    } catch (const NoValue &) {
        return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

std::optional<std::pair<double, double>> nonCentralityInterval(double t, double degreesOfFreedom, double level)
{
    if (!std::isfinite(t) || !(degreesOfFreedom > 0) || !(level > 0 && level < 1))
        return std::nullopt;
    // The larger probability gives the lower end, because P(T <= t) falls as the noncentrality
    // grows: a level of 0.95 solves for 0.975 here and 0.025 next.
    const auto low = noncentralityFor(t, degreesOfFreedom, (1 + level) / 2);
    const auto high = noncentralityFor(t, degreesOfFreedom, (1 - level) / 2);
    if (!low || !high)
        return std::nullopt;
    return std::pair(*low, *high);
}

std::optional<CohensD> cohensDz(const std::vector<double> &values, double level)
{
    const size_t n = values.size();
    if (n < 2)
        return std::nullopt;
    double sum = 0;
    for (double v : values) {
        if (!std::isfinite(v))
            return std::nullopt;
        sum += v;
    }
    const double mean = sum / double(n);
    double squares = 0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    const double sd = std::sqrt(squares / double(n - 1));
    if (!std::isfinite(mean) || !std::isfinite(sd) || !(sd > 0) || !std::isfinite(mean / sd))
        return std::nullopt;
    CohensD d;
    d.d = mean / sd;
    const double root = std::sqrt(double(n));
    // d times root n is the one-sample t with n - 1 degrees of freedom: d = 0.5 from 16 values
    // gives t = 2 with 15, and the ends are divided by 4 again.
    if (const auto ncp = nonCentralityInterval(d.d * root, double(n - 1), level)) {
        d.ciLow = ncp->first / root;
        d.ciHigh = ncp->second / root;
    }
    return d;
}

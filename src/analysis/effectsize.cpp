#include "effectsize.h"

#include "distributions.h"

#include <cmath>

namespace {

// The noncentrality at which P(T <= t) is `target`: the probability falls as the noncentrality
// grows, so the root is bracketed by widening steps and then halved down.
std::optional<double> noncentralityFor(double t, double df, double target)
{
    auto below = [&](double ncp) { return nonCentralTCdf(t, df, ncp); };
    double low = t - 1, high = t + 1;
    for (int k = 0;; ++k) {
        const auto p = below(low);
        if (!p || k > 60)
            return std::nullopt;
        if (*p >= target)
            break;
        low -= (high - low);
    }
    for (int k = 0;; ++k) {
        const auto p = below(high);
        if (!p || k > 60)
            return std::nullopt;
        if (*p <= target)
            break;
        high += (high - low);
    }
    for (int k = 0; k < 200 && high - low > 1e-12 * std::max(1.0, std::abs(low)); ++k) {
        const double middle = (low + high) / 2;
        const auto p = below(middle);
        if (!p)
            return std::nullopt;
        (*p > target ? low : high) = middle;
    }
    return (low + high) / 2;
}

} // namespace

std::optional<std::pair<double, double>> nonCentralityInterval(double t, double degreesOfFreedom, double level)
{
    if (!std::isfinite(t) || !(degreesOfFreedom > 0) || !(level > 0 && level < 1))
        return std::nullopt;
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
    if (const auto ncp = nonCentralityInterval(d.d * root, double(n - 1), level)) {
        d.ciLow = ncp->first / root;
        d.ciHigh = ncp->second / root;
    }
    return d;
}

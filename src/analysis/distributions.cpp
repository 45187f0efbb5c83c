#include "distributions.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/non_central_t.hpp>

#include <cmath>
#include <exception>

namespace {

// Boost.Math throws on a domain error by default; the inputs are checked before every call, and
// this policy makes any case that slips through a NaN instead of an exception.
using NoThrow =
    boost::math::policies::policy<boost::math::policies::domain_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::pole_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::evaluation_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::rounding_error<boost::math::policies::ignore_error>>;

// Whatever still escapes (a series that cannot converge far out in a tail) is no value, not an
// exception out of the library.
template <typename F> std::optional<double> guarded(F &&f)
{
    try {
        return f();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<double> probabilityOrNone(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 1 ? std::optional<double>(value) : std::nullopt;
}

bool positiveFinite(double x)
{
    return std::isfinite(x) && x > 0;
}

} // namespace

std::optional<double> fUpperP(double f, double dfNumerator, double dfDenominator)
{
    if (!positiveFinite(dfNumerator) || !positiveFinite(dfDenominator) || !std::isfinite(f) || f < 0)
        return std::nullopt;
    const boost::math::fisher_f_distribution<double, NoThrow> distribution(dfNumerator, dfDenominator);
    // The complement keeps the digits of a small p.
    return guarded([&] { return probabilityOrNone(boost::math::cdf(boost::math::complement(distribution, f))); });
}

std::optional<double> chiSquaredUpperP(double x, double degreesOfFreedom)
{
    if (!positiveFinite(degreesOfFreedom) || !std::isfinite(x) || x < 0)
        return std::nullopt;
    const boost::math::chi_squared_distribution<double, NoThrow> distribution(degreesOfFreedom);
    return guarded([&] { return probabilityOrNone(boost::math::cdf(boost::math::complement(distribution, x))); });
}

std::optional<double> nonCentralTCdf(double t, double degreesOfFreedom, double noncentrality)
{
    if (!positiveFinite(degreesOfFreedom) || !std::isfinite(t) || !std::isfinite(noncentrality))
        return std::nullopt;
    const boost::math::non_central_t_distribution<double, NoThrow> distribution(degreesOfFreedom, noncentrality);
    return guarded([&] { return probabilityOrNone(boost::math::cdf(distribution, t)); });
}

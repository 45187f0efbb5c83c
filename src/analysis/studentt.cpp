#include "studentt.h"

#include <boost/math/distributions/students_t.hpp>

#include <cmath>

namespace {

// Boost.Math throws on a domain error by default; the inputs are checked before every call, and
// this policy makes any case that slips through a NaN instead of an exception.
using NoThrow =
    boost::math::policies::policy<boost::math::policies::domain_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::pole_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::evaluation_error<boost::math::policies::ignore_error>>;
using Distribution = boost::math::students_t_distribution<double, NoThrow>;

std::optional<double> finiteOrNone(double value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

} // namespace

std::optional<double> studentTQuantile(double probability, int degreesOfFreedom)
{
    if (degreesOfFreedom < 1 || !(probability > 0 && probability < 1))
        return std::nullopt;
    return finiteOrNone(boost::math::quantile(Distribution(degreesOfFreedom), probability));
}

std::optional<double> studentTTwoSidedP(double t, int degreesOfFreedom)
{
    if (degreesOfFreedom < 1 || !std::isfinite(t))
        return std::nullopt;
    // The upper tail from the complement, so that a small p keeps its digits instead of being
    // 1 minus a number close to 1.
    return finiteOrNone(2 * boost::math::cdf(boost::math::complement(Distribution(degreesOfFreedom), std::abs(t))));
}

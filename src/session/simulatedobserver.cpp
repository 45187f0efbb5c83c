/*
 * Reads an observer's model from text and turns uniform draws into answers. A choice compares a
 * draw with a probability, and an adjustment sends a draw through normalQuantile(). Both take from
 * the same sequence, so one draw more or less shifts the answers that follow.
 */
#include "simulatedobserver.h"

#include "record/design.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

std::optional<double> decimal(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,12})?\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

bool parseObserverModel(const QString &text, ObserverModel *model, QString *error)
{
    // Empty parts are kept, so "50,,0" has three parts and fails on its SIGMA.
    const QStringList parts = text.split(u',');
    if (parts.size() != 2 && parts.size() != 3) {
        *error = QStringLiteral("'%1' is not PSE,SIGMA or PSE,SIGMA,LAPSE").arg(text);
        return false;
    }
    const std::optional<double> pse = decimal(parts[0]);
    if (!pse || *pse < 1 || *pse > kMaxDesignSide) {
        *error = QStringLiteral("the PSE '%1' is not a number from 1 to %2").arg(parts[0]).arg(kMaxDesignSide);
        return false;
    }
    const std::optional<double> sigma = decimal(parts[1]);
    // "0.000" fits the number pattern, yet a zero sigma would divide by zero in
    // comparisonLooksLarger().
    if (!sigma || !(*sigma > 0) || *sigma > kMaxDesignSide) {
        *error = QStringLiteral("the SIGMA '%1' is not a number above 0 up to %2").arg(parts[1]).arg(kMaxDesignSide);
        return false;
    }
    std::optional<double> lapse = 0.0;
    if (parts.size() == 3) {
        lapse = decimal(parts[2]);
        if (!lapse || *lapse > kMaxLapse) {
            *error = QStringLiteral("the LAPSE '%1' is not a number from 0 to %2").arg(parts[2]).arg(kMaxLapse);
            return false;
        }
    }
    *model = ObserverModel{*pse, *sigma, *lapse};
    return true;
}

double normalQuantile(double u)
{
    // Acklam's coefficients.
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                               1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                               6.680131188771972e+01, -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                               -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    // The tails have a formula of their own: below 0.02425, and mirrored above 0.97575. A u of
    // 0.01 takes the first branch with q about 3.035 and gives about -2.326.
    constexpr double low = 0.02425;
    double x;
    if (u < low) {
        const double q = std::sqrt(-2 * std::log(u));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else if (u <= 1 - low) {
        // Centred on the median, so u = 0.5 gives q = 0 and a quantile of 0.
        const double q = u - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    } else {
        const double q = std::sqrt(-2 * std::log1p(-u));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    // One step of Halley's method on Phi(x) - u.
    const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - u;
    // The error in probability divided by the normal density at x, which is Newton's step. The
    // next line adds the second-order correction that makes it Halley's.
    const double step = e * std::sqrt(2 * M_PI) * std::exp(x * x / 2);
    return x - step / (1 + x * step / 2);
}

bool SimulatedObserver::comparisonLooksLarger(std::int32_t side)
{
    // Phi(z) is written as erfc(-z / sqrt(2)) / 2. With PSE 50, SIGMA 5 and LAPSE 0.02, side 55
    // gives z = 1, phi about 0.841 and psi about 0.828.
    const double phi = 0.5 * std::erfc(-(double(side) - m_model.pse) / (m_model.sigma * std::sqrt(2.0)));
    const double psi = m_model.lapse + (1 - 2 * m_model.lapse) * phi;
    return m_draws.uniform() < psi;
}

std::int32_t SimulatedObserver::adjustedSide()
{
    // With PSE 100 and SIGMA 10, a draw of 0.975 gives 119.6, so 120. A wide SIGMA can lead below
    // 1 or far above the largest side, hence the clamp before the conversion to an integer.
    const double side = std::round(m_model.pse + m_model.sigma * normalQuantile(m_draws.uniform()));
    return static_cast<std::int32_t>(std::clamp(side, 1.0, double(kMaxDesignSide)));
}

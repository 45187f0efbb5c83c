/*
 * Reduces each participant with complete data to one number per contrast and tests those numbers
 * against 0. Trends, pairs of cells and slopes share one path: check the factor, take the complete
 * cases, form the participants' values and hand them to the same one-sample test. The factor check
 * has to come first, because the averaging over levels indexes the factors without checking them.
 * A refusal is returned as text in the result's error, with no contrasts, pairs or slopes filled
 * in.
 */
#include "contrasts.h"

#include "studentt.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Each complete case's mean per level of `factor`, over the other factor's levels.
std::vector<std::vector<double>> levelMeans(const WithinData &data, const CompleteCases &cases, qsizetype factor)
{
    const qsizetype levels = data.factors[factor].levels.size();
    // With a single factor there is nothing to average over, and dividing by 1 leaves the values
    // as they are.
    const qsizetype other = data.factors.size() == 2 ? data.factors[1 - factor].levels.size() : 1;
    std::vector<std::vector<double>> means;
    for (const std::vector<double> &row : cases.values) {
        std::vector<double> m(size_t(levels), 0.0);
        for (qsizetype cell = 0; cell < qsizetype(row.size()); ++cell) {
            // Cells run with the second factor changing fastest. In a 2 by 3 design cell 4 is
            // level 4 / 3 = 1 of the first factor and level 4 % 3 = 1 of the second. With one
            // factor the cell is the level.
            const qsizetype level = data.factors.size() == 2 && factor == 0 ? cell / other : cell % levels;
            m[size_t(level)] += row[size_t(cell)] / double(other);
        }
        means.push_back(std::move(m));
    }
    return means;
}

QString checkFactor(const WithinData &data, qsizetype factor)
{
    if (data.factors.isEmpty() || data.factors.size() > 2)
        return QStringLiteral("one or two within factors are needed");
    // The index must be known to be in range before the next check reads that factor's levels.
    if (factor < 0 || factor >= data.factors.size())
        return QStringLiteral("no such factor");
    if (data.factors[factor].levels.size() < 2)
        return QStringLiteral("%1 has fewer than two levels").arg(data.factors[factor].name);
    return {};
}

} // namespace

OneSampleTest oneSampleTest(const std::vector<double> &values, double level)
{
    OneSampleTest test;
    test.level = level;
    test.n = int(values.size());
    // No values leave n and the mean at 0 and everything optional empty.
    if (values.empty())
        return test;
    test.mean = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    // A single value still reports its mean, but has no spread, interval or test.
    if (test.n < 2 || !std::isfinite(test.mean))
        return test;
    double squares = 0;
    for (double v : values)
        squares += (v - test.mean) * (v - test.mean);
    // Values too far apart for their squares to be held have no spread to report.
    if (!std::isfinite(squares))
        return test;
    test.sd = std::sqrt(squares / (test.n - 1));
    test.se = *test.sd / std::sqrt(double(test.n));
    const int df = test.n - 1;
    test.df = df;
    // The two tails share what the level leaves out: a level of 0.95 asks for the 0.975 quantile.
    if (const auto quantile = studentTQuantile(0.5 + level / 2, df)) {
        test.ciLow = test.mean - *quantile * *test.se;
        test.ciHigh = test.mean + *quantile * *test.se;
    }
    // When all values are equal the standard error is 0, so t and p stay empty while the interval
    // above shrinks to the mean itself. For the values 1, 2 and 3 the mean is 2, the SD 1 and t
    // about 3.46 on 2 degrees of freedom.
    if (*test.se > 0 && std::isfinite(test.mean / *test.se)) {
        test.t = test.mean / *test.se;
        test.p = studentTTwoSidedP(*test.t, df);
    }
    return test;
}

QList<QList<int>> polynomialCoefficients(int levels)
{
    QList<QList<int>> result;
    if (levels < 2)
        return result;
    // Gram-Schmidt on the powers of the centred positions, then scaled to integers as emmeans
    // does: by the smallest positive coefficient, then by the largest distance from an integer
    // until every coefficient is within 0.05 of one.
    const int degrees = std::min(levels - 1, 6);
    const Eigen::Index k = levels;
    Eigen::VectorXd x(k);
    // Centred positions: -2 -1 0 1 2 for five levels, -1.5 -0.5 0.5 1.5 for four.
    for (Eigen::Index i = 0; i < k; ++i)
        x(i) = double(i) - double(k - 1) / 2;
    QList<Eigen::VectorXd> basis{Eigen::VectorXd::Ones(k)};
    for (int degree = 1; degree <= degrees; ++degree) {
        // Taking away the projection on every lower degree, the constant included, makes the
        // contrast sum to 0 and not repeat a lower trend. For five levels the squares 4 1 0 1 4
        // become 2 -1 -2 -1 2.
        Eigen::VectorXd v = x.array().pow(degree);
        for (const Eigen::VectorXd &b : std::as_const(basis))
            v -= (v.dot(b) / b.dot(b)) * b;
        basis << v;
        double smallest = 0;
        // The threshold, relative to the vector's length, keeps a coefficient that is 0 but for
        // rounding from being taken as the divisor.
        for (Eigen::Index i = 0; i < k; ++i)
            if (v(i) > 0.01 * v.norm() && (smallest == 0 || v(i) < smallest))
                smallest = v(i);
        Eigen::VectorXd scaled = v / smallest;
        // Continuing with five levels, dividing by 2 gives 1 -0.5 -1 -0.5 1, whose largest
        // distance from an integer is 0.5; dividing by that gives 2 -1 -2 -1 2, and the loop ends.
        // The guard bounds the loop where the values do not settle.
        for (int guard = 0; guard < 50; ++guard) {
            const double off = (scaled.array() - scaled.array().round()).abs().maxCoeff();
            if (off <= 0.05)
                break;
            scaled /= off;
        }
        QList<int> coefficients;
        for (Eigen::Index i = 0; i < k; ++i)
            coefficients << int(std::lround(scaled(i)));
        result << coefficients;
    }
    return result;
}

QString polynomialName(int degree)
{
    static const char *names[] = {"linear", "quadratic", "cubic", "quartic"};
    if (degree >= 1 && degree <= 4)
        return QLatin1String(names[degree - 1]);
    return QStringLiteral("degree %1").arg(degree);
}

PolynomialContrasts polynomialContrasts(const WithinData &data, qsizetype factor, double level)
{
    PolynomialContrasts result;
    result.error = checkFactor(data, factor);
    if (!result.ok())
        return result;
    const CompleteCases cases = completeCases(data);
    result.participants = cases.participants;
    result.leftOut = cases.leftOut;
    if (cases.values.empty()) {
        result.error = QStringLiteral("no participant has every condition");
        return result;
    }
    const auto means = levelMeans(data, cases, factor);
    const QList<QList<int>> coefficients = polynomialCoefficients(int(data.factors[factor].levels.size()));
    for (qsizetype degree = 0; degree < coefficients.size(); ++degree) {
        std::vector<double> values;
        // The sum is not normalised, so the estimate's size depends on the integer coefficients,
        // though t and p do not. Level means of 10, 12 and 17 under 1 -2 1 give 10 - 24 + 17 = 3.
        for (const std::vector<double> &m : means) {
            double v = 0;
            for (size_t j = 0; j < m.size(); ++j)
                v += coefficients[degree][qsizetype(j)] * m[j];
            values.push_back(v);
        }
        result.contrasts.append({polynomialName(int(degree + 1)), coefficients[degree], oneSampleTest(values, level)});
    }
    return result;
}

QList<std::optional<double>> holmAdjusted(const QList<std::optional<double>> &p)
{
    // Positions of the p values present, so that sorting them leaves the caller's order intact and
    // the missing ones uncounted.
    QList<qsizetype> order;
    for (qsizetype k = 0; k < p.size(); ++k)
        if (p[k])
            order << k;
    std::stable_sort(order.begin(), order.end(), [&p](qsizetype a, qsizetype b) { return *p[a] < *p[b]; });
    QList<std::optional<double>> adjusted(p.size());
    const double m = double(order.size());
    double running = 0;
    for (qsizetype rank = 0; rank < order.size(); ++rank) {
        // The smallest p is multiplied by the family's size, the next by one less, and so on, each
        // capped at 1. The running maximum stops a larger p from ending below a smaller one: 0.01,
        // 0.04 and 0.03 become 0.03, 0.06 and 0.06.
        running = std::max(running, std::min(1.0, (m - double(rank)) * *p[order[rank]]));
        adjusted[order[rank]] = running;
    }
    return adjusted;
}

PairedComparisons pairedComparisons(const WithinData &data, double level)
{
    PairedComparisons result;
    result.error = checkFactor(data, 0);
    if (!result.ok())
        return result;
    const CompleteCases cases = completeCases(data);
    result.participants = cases.participants;
    result.leftOut = cases.leftOut;
    if (cases.values.empty()) {
        result.error = QStringLiteral("no participant has every condition");
        return result;
    }
    // Every cell of the design takes part, across both factors if there are two: four cells give
    // six pairs.
    const qsizetype cells = data.cellCount();
    QList<std::optional<double>> p;
    for (qsizetype a = 0; a < cells; ++a)
        for (qsizetype b = a + 1; b < cells; ++b) {
            std::vector<double> differences;
            for (const std::vector<double> &row : cases.values)
                differences.push_back(row[size_t(a)] - row[size_t(b)]);
            PairedComparison pair;
            pair.first = a;
            pair.second = b;
            pair.test = oneSampleTest(differences, level);
            pair.dz = cohensDz(differences, level);
            result.pairs << pair;
            // Added for every pair, even when the test has no p, so that positions here match
            // those in the pairs when the adjusted values are handed back.
            p << pair.test.p;
        }
    const auto adjusted = holmAdjusted(p);
    for (qsizetype k = 0; k < result.pairs.size(); ++k)
        result.pairs[k].pHolm = adjusted[k];
    return result;
}

SlopeSummary slopesAgainst(const WithinData &data, qsizetype factor, const QList<double> &x, double level)
{
    SlopeSummary result;
    result.test.level = level;
    result.error = checkFactor(data, factor);
    if (!result.ok())
        return result;
    if (x.size() != data.factors[factor].levels.size()) {
        result.error = QStringLiteral("one x per level is needed");
        return result;
    }
    const double meanX = std::accumulate(x.begin(), x.end(), 0.0) / double(x.size());
    double sxx = 0;
    for (double v : x)
        sxx += (v - meanX) * (v - meanX);
    // Written as a negation so that a NaN among the x values is refused too.
    if (!(sxx > 0) || !std::isfinite(sxx)) {
        result.error = QStringLiteral("the levels' x values are all the same");
        return result;
    }
    // Having no complete case is not an error here: the slopes stay empty and the test reports n
    // as 0.
    const CompleteCases cases = completeCases(data);
    result.leftOut = cases.leftOut;
    const auto means = levelMeans(data, cases, factor);
    std::vector<double> slopes;
    for (size_t i = 0; i < means.size(); ++i) {
        // The means need no centring, because the deviations of x sum to 0. With x of 1, 2, 3 and
        // means of 10, 12, 17, the sum is 7, sxx is 2 and the slope 3.5.
        double sxy = 0;
        for (qsizetype j = 0; j < x.size(); ++j)
            sxy += (x[j] - meanX) * means[i][size_t(j)];
        slopes.push_back(sxy / sxx);
        result.slopes.append({cases.participants[qsizetype(i)], slopes.back()});
    }
    result.test = oneSampleTest(slopes, level);
    return result;
}

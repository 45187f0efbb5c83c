#include "questplus.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kTie = 1e-10;

double logOrZero(double p)
{
    return p > 0 ? std::log(p) : 0.0;
}

} // namespace

const QList<double> &QuestPlus::sigmas()
{
    static const QList<double> values{0.5, 1, 2, 3, 4, 6, 8, 12};
    return values;
}

double QuestPlus::model(double side, double mu, double sigma, double lapse)
{
    const double phi = 0.5 * std::erfc(-(side - mu) / (sigma * std::sqrt(2.0)));
    return lapse + (1 - 2 * lapse) * phi;
}

QuestPlus::QuestPlus(std::int32_t minSide, std::int32_t maxSide, double lapse)
    : m_minSide(minSide), m_maxSide(std::max(maxSide, minSide + 1))
{
    auto tables = std::make_shared<Tables>();
    const int means = 2 * (m_maxSide - m_minSide) + 1;
    for (int m = 0; m < means; ++m)
        for (double sigma : sigmas()) {
            tables->mu.push_back(m_minSide + 0.5 * m);
            tables->sigma.push_back(sigma);
        }
    const std::size_t points = tables->mu.size();
    const std::size_t sides = std::size_t(m_maxSide - m_minSide) + 1;
    tables->larger.resize(points * sides);
    tables->answerLogs.resize(points * sides);
    for (std::size_t x = 0; x < sides; ++x)
        for (std::size_t p = 0; p < points; ++p) {
            const double psi = model(double(m_minSide) + double(x), tables->mu[p], tables->sigma[p], lapse);
            tables->larger[x * points + p] = psi;
            tables->answerLogs[x * points + p] = psi * logOrZero(psi) + (1 - psi) * logOrZero(1 - psi);
        }
    m_posterior.assign(points, 1.0 / double(points));
    m_tables = std::move(tables);
}

std::int32_t QuestPlus::nextSide() const
{
    // With q = p L the posterior's weights after an answer before they are normalised and z = sum q
    // the answer's probability, the posterior's entropy is log z - (sum q log q) / z. Over both
    // answers, with log q = log p + log L and L1 + L0 = 1, the expected entropy is
    //   z1 log z1 + z0 log z0 - sum p log p - sum p (L1 log L1 + L0 log L0):
    // for each side two sums over the grid, of p L1 and of p times the table answerLogs.
    const std::size_t points = m_posterior.size();
    double prior = 0;
    for (double p : m_posterior)
        prior += p * logOrZero(p);
    const std::size_t sides = std::size_t(m_maxSide - m_minSide) + 1;
    double best = std::numeric_limits<double>::infinity();
    std::size_t bestSide = 0;
    for (std::size_t x = 0; x < sides; ++x) {
        const double *larger = &m_tables->larger[x * points];
        const double *answerLogs = &m_tables->answerLogs[x * points];
        double z1 = 0, sum = 0;
        for (std::size_t p = 0; p < points; ++p) {
            z1 += m_posterior[p] * larger[p];
            sum += m_posterior[p] * answerLogs[p];
        }
        const double z0 = 1 - z1;
        const double expected = z1 * logOrZero(z1) + z0 * logOrZero(z0) - prior - sum;
        if (expected < best - kTie) {
            best = expected;
            bestSide = x;
        }
    }
    return m_minSide + std::int32_t(bestSide);
}

void QuestPlus::update(std::int32_t side, bool comparisonLarger)
{
    const std::size_t points = m_posterior.size();
    const std::size_t x = std::size_t(std::clamp(side, m_minSide, m_maxSide) - m_minSide);
    const double *larger = &m_tables->larger[x * points];
    std::vector<double> next(points);
    double total = 0;
    for (std::size_t p = 0; p < points; ++p) {
        next[p] = m_posterior[p] * (comparisonLarger ? larger[p] : 1 - larger[p]);
        total += next[p];
    }
    ++m_trials;
    if (!(total > 0) || !std::isfinite(total))
        return;
    for (std::size_t p = 0; p < points; ++p)
        m_posterior[p] = next[p] / total;
}

QuestPlus::Estimate QuestPlus::estimate() const
{
    Estimate e;
    for (std::size_t p = 0; p < m_posterior.size(); ++p) {
        e.pse += m_posterior[p] * m_tables->mu[p];
        e.sigma += m_posterior[p] * m_tables->sigma[p];
    }
    return e;
}

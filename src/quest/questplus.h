// QUEST+ (Watson 2017) over the comparison's side, for a forced choice of which square looks larger.
//
// Fixed so that any other implementation given the same answers shows the same sides:
// - stimuli: the integer sides MIN to MAX;
// - model: psi(x) = lambda + (1 - 2 lambda) Phi((x - mu) / sigma), the probability of "the
//   comparison looks larger" at side x, Phi the standard normal distribution function;
// - parameters: mu from MIN to MAX in steps of 0.5 px, sigma in {0.5, 1, 2, 3, 4, 6, 8, 12} px,
//   lambda fixed; a uniform prior over these (2 (MAX - MIN) + 1) x 8 points;
// - each trial shows the side that minimises the expected entropy of the posterior after its
//   answer (natural logarithms; sides whose expected entropies differ by less than 1e-10 count as
//   equal, and the smaller side wins);
// - each answer multiplies the posterior by the model's probability of it and normalises it; an
//   answer that every grid point calls impossible (possible only with lambda 0) leaves it as it was;
// - the estimate is the posterior mean of mu and of sigma.
//
// The session chooses its sides with it, and the summary replays the recorded answers through it,
// so both compute the same numbers from the same code. A copy shares the grid's tables (they never
// change once made) and has a posterior of its own: copying a fresh QUEST+ starts another run of
// the same condition without computing the model again.
#pragma once

#include <QList>

#include <cstdint>
#include <memory>
#include <vector>

class QuestPlus
{
public:
    struct Estimate
    {
        double pse = 0;   // posterior mean of mu
        double sigma = 0; // posterior mean of sigma
    };

    // minSide < maxSide, lapse in [0, 0.5).
    QuestPlus(std::int32_t minSide, std::int32_t maxSide, double lapse);

    static double model(double side, double mu, double sigma, double lapse);
    static const QList<double> &sigmas();

    std::int32_t nextSide() const;
    // Takes the answer to a trial at `side` (a side outside MIN..MAX is taken at the nearest end).
    void update(std::int32_t side, bool comparisonLarger);
    Estimate estimate() const;
    int trials() const { return m_trials; }

    std::int32_t minSide() const { return m_minSide; }
    std::int32_t maxSide() const { return m_maxSide; }
    qsizetype gridSize() const { return qsizetype(m_posterior.size()); }

private:
    // The grid and the model over it, the same for every run of a condition.
    struct Tables
    {
        std::vector<double> mu;         // per grid point
        std::vector<double> sigma;      // per grid point
        std::vector<double> larger;     // psi per side and grid point: [side - MIN][point]
        std::vector<double> answerLogs; // psi log psi + (1 - psi) log (1 - psi), 0 log 0 taken as 0
    };

    std::int32_t m_minSide;
    std::int32_t m_maxSide;
    std::shared_ptr<const Tables> m_tables;
    std::vector<double> m_posterior;
    int m_trials = 0;
};

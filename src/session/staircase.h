// One track of a staircase: a 1-up/1-down rule on the comparison's side, which converges on the
// side the observer calls larger half of the time (the point of subjective equality).
//
// The rule, so that another program given the same answers shows the same sides:
// - the track starts at its starting side with the first step size;
// - after "the comparison looks larger" the next side is the side less the step, otherwise the side
//   plus the step, never below 1 nor above 100000;
// - an answer that turns the track's direction (down after up, or up after down) is a reversal at
//   the side just shown; at each reversal the track moves on to the next step size, staying at the
//   last, and the move that follows the reversal already uses the new step;
// - with a reversal count, the track ends once it has made that many reversals: it takes no more
//   answers, and the loop drops its remaining trials.
#pragma once

#include <QList>

#include <cstdint>
#include <optional>

class Staircase
{
public:
    Staircase(std::int32_t start, QList<std::int32_t> steps, std::optional<int> reversals = std::nullopt);

    // The side of the track's next trial.
    std::int32_t side() const { return m_side; }
    // The step the next move will use, unless the answer reverses the track.
    std::int32_t step() const { return m_steps.value(m_stepIndex, 1); }
    // Takes the answer to a trial at side(); ignored once the track has ended.
    void answer(bool comparisonLarger);
    bool isFinished() const { return m_reversalLimit && m_reversalSides.size() >= *m_reversalLimit; }

    int trials() const { return m_trials; }
    // The sides at which the track reversed, in order.
    const QList<std::int32_t> &reversalSides() const { return m_reversalSides; }

private:
    QList<std::int32_t> m_steps;
    std::optional<int> m_reversalLimit;
    QList<std::int32_t> m_reversalSides;
    std::int32_t m_side = 1;
    qsizetype m_stepIndex = 0;
    int m_direction = 0; // -1 down, +1 up, 0 before the first answer
    int m_trials = 0;
};

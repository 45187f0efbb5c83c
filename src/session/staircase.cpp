/*
 * Moves one track's side after each answer, going on to the next step size at reversals.
 */
#include "staircase.h"

#include "record/design.h"

#include <algorithm>
#include <utility>

Staircase::Staircase(std::int32_t start, QList<std::int32_t> steps, std::optional<int> reversals)
    : m_steps(std::move(steps)), m_reversalLimit(reversals), m_side(std::clamp(start, 1, kMaxDesignSide))
{
    if (m_steps.isEmpty())
        m_steps = {1};
}

void Staircase::answer(bool comparisonLarger)
{
    if (isFinished())
        return;
    ++m_trials;
    const int direction = comparisonLarger ? -1 : +1;
    // With steps 8 and 4 from 100, "larger" gives 92; "smaller" then reverses at 92 and moves by 4
    // to 96.
    if (m_direction != 0 && direction != m_direction) {
        m_reversalSides.append(m_side);
        if (m_stepIndex + 1 < m_steps.size())
            ++m_stepIndex;
    }
    m_direction = direction;
    // Summed in 64 bits, so that a large step cannot overflow before the clamp.
    const qint64 next = qint64{m_side} + qint64{direction} * step();
    m_side = static_cast<std::int32_t>(std::clamp<qint64>(next, 1, kMaxDesignSide));
}

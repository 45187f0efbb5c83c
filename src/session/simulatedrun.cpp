/*
 * Plays a whole session by standing in as the loop's display. While startTrial() runs, showTrial()
 * keeps the trial, and run() then reads it to choose between a forced answer and an adjustment.
 */
#include "simulatedrun.h"

SimulatedRun::SimulatedRun(TrialLoop &loop, const ObserverModel &model) : m_loop(loop), m_model(model) {}

bool SimulatedRun::showTrial(const TrialStart &trial, ShownTrial *shown, QString *)
{
    m_trial = trial;
    const Condition sizes =
        trial.condition
            ? *trial.condition
            : Condition{QString(), kDefaultTestSide, kDefaultInducingSide, kDefaultFirstStart, kDefaultSecondStart, 1,
                        false};
    shown->testSide = sizes.testSide;
    shown->inducingSide = sizes.inducingSide;
    // A given comparison side outranks the start field; otherwise field 1 takes the first start
    // and other values the second.
    shown->startSize = trial.comparisonSide    ? *trial.comparisonSide
                       : trial.startField == 1 ? sizes.firstStart
                                               : sizes.secondStart;
    return true;
}

int SimulatedRun::run()
{
    m_loop.begin();
    // Made after begin(), so that it takes the seed the loop runs with.
    m_observer.emplace(m_model, m_loop.seed());
    int trials = 0;
    while (m_loop.startTrial(*this)) {
        ++trials;
        if (m_trial.comparisonSide) {
            ForcedAnswer answer;
            const bool larger = m_observer->comparisonLooksLarger(*m_trial.comparisonSide);
            const bool comparisonOnRight = !(m_trial.condition && m_trial.condition->testOnRight);
            // The comparison is opposite the test. With the test on the right, "larger" becomes a
            // left answer and "not larger" a right one.
            answer.right = larger == comparisonOnRight;
            m_loop.answer(*this, answer);
            continue;
        }
        // Adjustment: one step at a time from the start to the side the observer settles on.
        const std::int32_t start = m_trial.startField == 1
                                       ? (m_trial.condition ? m_trial.condition->firstStart : kDefaultFirstStart)
                                       : (m_trial.condition ? m_trial.condition->secondStart : kDefaultSecondStart);
        const std::int32_t settled = m_observer->adjustedSide();
        // From 40 to 43 this notes three upward steps; a start equal to the settled side notes
        // none.
        for (std::int32_t side = start; side != settled; side += settled > side ? 1 : -1) {
            m_loop.noteChange();
            m_loop.noteStep(settled > side ? +1 : -1);
        }
        m_loop.endTrial(*this, EndedBy::Next, settled);
    }
    return trials;
}

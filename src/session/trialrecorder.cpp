/*
 * Builds one results row per trial. A start fills a record with the run's constants, the seed and
 * the trial's context; the notes then change that record in place, and the end hands it out and
 * clears it. The optional that holds it doubles as the in-progress flag, so notes and ends
 * arriving between trials do nothing.
 */
#include "trialrecorder.h"

void TrialRecorder::startTrial(int startField, std::int32_t startSize, std::int32_t testSide, std::int32_t inducingSide,
                               double scaleFactor, const TrialContext &context)
{
    TrialRecord record;
    record.participant = m_run.participant;
    record.session = m_run.session;
    record.runStarted = m_run.runStarted;
    // Counted up before use, so a fresh run begins at 1 and one resumed after 12 trials goes on at
    // 13.
    record.trial = ++m_trialsStarted;
    record.trialStarted = m_clock.now();
    record.startField = startField;
    record.startSize = startSize;
    record.testSide = testSide;
    record.inducingSide = inducingSide;
    record.seed = m_seed;
    record.scaleFactor = scaleFactor;
    record.pxPerMm = m_run.pxPerMm;
    record.viewingDistanceMm = m_run.viewingDistanceMm;
    record.version = m_run.version;
    record.display = m_run.display;
    record.counterbalanceCell = m_run.counterbalanceCell;
    record.resumed = m_run.resumed;
    record.condition = context.condition;
    record.block = context.block;
    record.practice = context.practice;
    record.testOnRight = context.testOnRight;
    record.breakMs = context.breakMs;
    record.method = context.method;
    record.comparisonSize = context.comparisonSize;
    record.track = context.track;
    m_current = record;
    m_startMs = m_clock.monotonicMs();
    m_lastDirection = 0;
}

void TrialRecorder::noteChange()
{
    if (!m_current)
        return;
    const qint64 at = m_clock.monotonicMs() - m_startMs;
    // Set once, while the last change is overwritten: changes at 400 and 900 ms leave 400 and 900.
    if (!m_current->firstChangeMs)
        m_current->firstChangeMs = at;
    m_current->lastChangeMs = at;
}

void TrialRecorder::noteStep(int direction)
{
    if (!m_current)
        return;
    (direction > 0 ? m_current->stepsUp : m_current->stepsDown) += 1;
    // Zero means no step yet in this trial, so the first step is no reversal; +1, +1, -1, +1
    // counts two.
    if (m_lastDirection != 0 && direction != m_lastDirection)
        ++m_current->reversals;
    m_lastDirection = direction;
}

void TrialRecorder::noteResponse(bool right, bool comparisonLarger, qint64 responseMs, std::optional<qint64> exposureMs)
{
    if (!m_current)
        return;
    m_current->respondedRight = right;
    m_current->comparisonLarger = comparisonLarger;
    m_current->responseMs = responseMs;
    m_current->exposureMs = exposureMs;
}

void TrialRecorder::noteEdit()
{
    if (m_current)
        m_current->edited = true;
}

std::optional<TrialRecord> TrialRecorder::endTrial(EndedBy how, std::optional<std::int32_t> adjustedSize)
{
    if (!m_current)
        return std::nullopt;
    TrialRecord record = *m_current;
    // Cleared after the copy, so a second end returns nothing and is not counted.
    m_current.reset();
    record.adjustedSize = adjustedSize;
    record.trialMs = m_clock.monotonicMs() - m_startMs;
    record.endedBy = how;
    ++m_trialsEnded;
    return record;
}

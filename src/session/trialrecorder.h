// What happens in each trial, as the results file records it: when the trial started, how the
// observer changed the comparison and when, and how the trial ended.
#pragma once

#include "clock.h"
#include "record/results.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// What is the same for every row of a run.
struct RunInfo
{
    QString participant;
    std::optional<int> session;
    QDateTime runStarted;
    std::optional<double> pxPerMm;
    std::optional<double> viewingDistanceMm;
    QString version;
    DisplayKind display = DisplayKind::Window;
    std::optional<int> counterbalanceCell;
    bool resumed = false; // the run goes on from an interrupted one whose rows are in its file
};

// Where a trial stands in a design; the defaults are a run without one.
struct TrialContext
{
    QString condition;
    int block = 1;
    bool practice = false;
    bool testOnRight = false;
    std::optional<qint64> breakMs; // the break that came before the trial
    Method method = Method::Adjustment;
    std::optional<std::int32_t> comparisonSize; // forced choice: the side shown
    std::optional<int> track;                   // a staircase's track
};

class TrialRecorder
{
public:
    TrialRecorder(RunInfo run, const Clock &clock) : m_run(std::move(run)), m_clock(clock) {}

    // The run's seed, once it is known (before the first trial).
    void setSeed(std::uint64_t seed) { m_seed = seed; }

    // A trial start has completed: from now on the trial is in progress.
    void startTrial(int startField, std::int32_t startSize, std::int32_t testSide, std::int32_t inducingSide,
                    double scaleFactor, const TrialContext &context = {});

    // The comparison changed while the trial is in progress; ignored between trials.
    void noteChange();
    // One step by key or spin button that changed the value: +1 up, -1 down.
    void noteStep(int direction);
    // The text was typed, cut or pasted.
    void noteEdit();
    // A forced-choice answer: the key (→ or ←), whether it named the comparison, its time from
    // the figures' first frame, and the figures' measured time on screen when it was limited.
    void noteResponse(bool right, bool comparisonLarger, qint64 responseMs, std::optional<qint64> exposureMs);

    // Ends the trial in progress and gives its row; nothing when none is in progress.
    std::optional<TrialRecord> endTrial(EndedBy how, std::optional<std::int32_t> adjustedSize);
    int trialsStarted() const { return m_trialsStarted; }
    // A resumed run: the interrupted run's trials count as done, so that the next is numbered after them.
    void resumeAfter(int trials) { m_trialsStarted = m_trialsEnded = trials; }
    int trialsEnded() const { return m_trialsEnded; }

private:
    RunInfo m_run;
    std::uint64_t m_seed = 0;
    const Clock &m_clock;
    std::optional<TrialRecord> m_current;
    qint64 m_startMs = 0;
    int m_lastDirection = 0;
    int m_trialsStarted = 0;
    int m_trialsEnded = 0;
};

// The order of a session, without any display: which trial comes next and with which start,
// when a trial's row is written, and when the session is complete. Every display (the window,
// the observer's screen) reads its inputs, asks this object what to do and shows the answer.
//
// A trial goes: nextTrial() -> the display reads that field (or the condition) and draws -> trialStarted()
// -> noteChange()/noteStep()/noteEdit() while the observer adjusts -> endTrial(). Nothing here
// throws; failures come back as values.
#pragma once

#include "clock.h"
#include "common/safesave.h"
#include "plan.h"
#include "record/design.h"
#include "record/results.h"
#include "startchoice.h"
#include "trialrecorder.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class Session
{
public:
    struct Setup
    {
        std::unique_ptr<StartChoice> choice; // null: a fair coin seeded from the clock
        std::unique_ptr<Clock> clock;        // null: the system's clocks
        RunInfo run;
        ResultsFile *results = nullptr; // open, not owned; null: nothing is recorded
        std::optional<int> trials;      // the planned number of trials; none: open-ended
        // Conditions in blocks: the design decides every trial and their number.
        std::optional<Design> design;
    };

    explicit Session(Setup setup);

    // Seeds the start schedule; once, before the first trial.
    void begin();
    std::uint64_t seed() const { return m_choice->seedValue(); }
    const Clock &clock() const { return *m_clock; }
    bool records() const { return m_rows.file() != nullptr; }
    // The file the rows go to; empty when nothing is recorded.
    QString resultsPath() const;
    // The file the rows go to, as the system knows it, so that no save can replace it.
    std::optional<FileIdentity> resultsIdentity() const;

    // What the next trial is. Draws from the schedule or takes the design's next trial: call it
    // once per trial start.
    struct NextTrial
    {
        int startField = 1;                 // 1 for the first starting size, 2 for the second
        std::optional<Condition> condition; // with a design: its sizes replace the fields'
        int block = 1;                      // 0 for a practice trial
        bool practice = false;
        int number = 1; // from 1, practice included
    };
    NextTrial nextTrial();
    bool hasDesign() const { return m_design.has_value(); }
    int blocks() const { return m_design ? m_design->blocks : 1; }
    // After a trial has ended: the block it closed when a break is due before the next trial
    // (after every block but the last).
    std::optional<int> breakAfterBlock() const;
    // The trial drawn with these values is on screen: from now on it is in progress.
    void trialStarted(int startField, std::int32_t startSize, std::int32_t testSide, std::int32_t inducingSide,
                      double scaleFactor);

    // The observer's doings during the trial in progress; ignored between trials.
    void noteChange() { m_recorder.noteChange(); }
    void noteStep(int direction) { m_recorder.noteStep(direction); }
    void noteEdit() { m_recorder.noteEdit(); }

    enum class Write {
        None,    // no trial was in progress, or nothing is recorded
        Written, // the row, and any kept before it, are in the file
        Failed,  // the row is kept, with any before it, for the next write
    };
    struct Ended
    {
        Write write = Write::None;
        QString reason; // the system's, when the write failed
        // Set when the results file was lost and every row of the run went to a new file.
        std::optional<RowQueue::Recovery> recovery;
        // The trial that ended, as its row has it; none when no trial was in progress.
        std::optional<TrialRecord> record;
    };
    // Ends the trial in progress, if any, with the adjusted size (none: not an integer), and
    // writes its row after any still unwritten.
    Ended endTrial(EndedBy how, std::optional<std::int32_t> adjustedSize);

    // A planned session whose trials have all ended.
    bool isComplete() const { return m_trials && m_recorder.trialsEnded() >= *m_trials; }
    std::optional<int> plannedTrials() const { return m_trials; }
    int trialsEnded() const { return m_recorder.trialsEnded(); }

    // Rows that are in no file, in order.
    QList<QByteArray> unwritten() const { return m_rows.unwritten(); }

private:
    std::unique_ptr<StartChoice> m_choice;
    std::unique_ptr<Clock> m_clock;
    RowQueue m_rows;
    TrialRecorder m_recorder;
    std::optional<int> m_trials;
    std::optional<Design> m_design;
    QList<PlannedTrial> m_plan;
    qsizetype m_nextPlanned = 0;
    int m_trialsStarted = 0;
    NextTrial m_current;
};

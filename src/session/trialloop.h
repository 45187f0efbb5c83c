// The trial loop: one session from its first trial to its end, without any display. It owns the
// plan, the start schedule, the recorder, the row queue and the clock, and decides what comes
// next; a display (the window, the observer's screen) shows what it is told and hands back plain
// values: the sides it showed, the adjusted size, how the trial ended.
//
// A session goes: begin() -> startTrial() -> note...() while the observer adjusts -> endTrial()
// -> the display is told to show an interval, a break or the end; from an interval or a break
// it calls startTrial() again when it is ready. A start the display refuses uses up nothing:
// the next start is the same trial, with the same draw. Nothing here throws; failures come back
// as values.
#pragma once

#include "clock.h"
#include "common/safesave.h"
#include "keyrepeat.h"
#include "plan.h"
#include "procedures.h"
#include "record/design.h"
#include "record/results.h"
#include "startchoice.h"
#include "trialrecorder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

// A row of the results file that a resumed session goes on from: the line it begins on and its
// cells, in the order of resultsColumns().
struct RecordedRow
{
    int line = 0;
    QStringList cells;
};

// Where the session stands, for the experimenter: the loop makes it, a progress view only shows it.
struct SessionProgress
{
    QString participant;
    int trial = 0; // the trial in progress, or the last one that ended; 0 before the first
    bool inProgress = false;
    std::optional<int> planned; // the session's planned trials; none: open-ended
    int block = 0;              // the trial's block, 0 for practice
    int blocks = 1;
    bool practice = false;
    qint64 elapsedMs = 0; // since this run began
    // The planned trials still to end, at the mean time this run's trials have taken (before the
    // first: kEstimatedTrialMs a trial and the blank screen between trials); none when open-ended.
    std::optional<qint64> remainingMs;
    std::optional<TrialRecord> last; // the last trial that ended, as its row has it
    // The latest thing that went wrong with the file: a write that failed (the rows are kept for
    // the next) or the file lost and every row moved to a new one; with the system's reason or the
    // new file.
    enum class Warning { None, WriteFailed, Recovered };
    Warning warning = Warning::None;
    QString warningDetail;
    bool complete = false;
};

// The time a trial is taken to last before any has ended.
inline constexpr qint64 kEstimatedTrialMs = 6000;

// A second, passive display for the experimenter: told whenever the progress changes.
class ProgressView
{
public:
    virtual ~ProgressView() = default;
    virtual void showProgress(const SessionProgress &progress) = 0;
};

// Everything a session is run with. Every part has the plain window's default: a fair coin
// seeded from the clock, the system's clocks, nothing recorded, no end, no design, the desktop's
// key repeat.
struct SessionSetup
{
    std::unique_ptr<StartChoice> choice; // null: a fair coin seeded from the clock
    std::unique_ptr<Clock> clock;        // null: the system's clocks
    RunInfo run;
    ResultsFile *results = nullptr; // open, not owned; null: nothing is recorded
    std::optional<int> trials;      // the planned number of trials; none: open-ended
    // Conditions in blocks: the design decides every trial and their number.
    std::optional<Design> design;
    // How the displays run it.
    std::optional<KeyRepeat> keyRepeat; // none: the desktop's repeat
    std::optional<int> separationPx;    // the observer's display: none, its default
    QString instruction;                // the observer's display: empty, the built-in one
    int itiMs = 500;                    // the observer's display: the blank screen between trials
    int minBreakMs = 1000;              // the observer's display: keys do nothing so long into a break
    std::optional<int> exposureMs;      // the observer's display: a forced-choice trial's figures shown so long
    // Going on from an interrupted session of the same design, seed and run (run.resumed): its
    // rows, in file order, replayed through the plan as begin() makes it; the file names them.
    QList<RecordedRow> resumeRows;
    QString resumePath;
    ProgressView *progress = nullptr; // not owned; null: none
};

// What the loop asks a display to show.
struct TrialStart
{
    int number = 1;                     // from 1, practice included
    std::optional<int> planned;         // the session's planned number of trials
    int startField = 1;                 // 1 for the first starting size, 2 for the second
    std::optional<Condition> condition; // with a design: its sizes replace the display's own
    int block = 1;                      // 0 for a practice trial
    bool practice = false;
    // Forced choice: the method, the comparison's side to show, a staircase's track (else 0).
    Method method = Method::Adjustment;
    std::optional<std::int32_t> comparisonSide;
    int track = 0;
};

// A forced-choice answer, as the display took it.
struct ForcedAnswer
{
    bool right = false;               // → ("the right square looks larger"), else ←
    qint64 responseMs = 0;            // from the first frame that showed the figures to the key
    std::optional<qint64> exposureMs; // with a limited exposure: the figures' time on screen
};

// What the display showed, as it will be recorded.
struct ShownTrial
{
    std::int32_t startSize = 0;
    std::int32_t testSide = 0;
    std::int32_t inducingSide = 0;
    double scaleFactor = 1.0;
};

// How a trial's end went.
struct EndedTrial
{
    enum class Write {
        None,    // nothing is recorded
        Written, // the row, and any kept before it, are in the file
        Failed,  // the row is kept, with any before it, for the next write
    };
    EndedBy how = EndedBy::Next;
    Write write = Write::None;
    QString reason; // the system's, when the write failed
    // Set when the results file was lost and every row of the run went to a new file.
    struct Recovered
    {
        enum class Loss { Deleted, Replaced, Truncated };
        QString lostPath;
        Loss loss = Loss::Deleted;
        QString newPath;
    };
    std::optional<Recovered> recovery;
    TrialRecord record; // the trial that ended, as its row has it
};

// What a display does for the loop. The loop calls these; each display decides how they look.
class TrialDisplay
{
public:
    virtual ~TrialDisplay() = default;
    // Shows the trial's figures. False, with the reason, when it cannot (a field that does not
    // hold a size): nothing is shown as started and nothing of the trial is used up.
    virtual bool showTrial(const TrialStart &trial, ShownTrial *shown, QString *refusal) = 0;
    // A trial has ended and its row has gone where it could.
    virtual void showTrialEnded(const EndedTrial &ended) = 0;
    // Before the next trial of the same block: the display calls startTrial() when it is ready,
    // which may be from within this call.
    virtual void showInterval() = 0;
    // After the last trial of block `block` of `blocks`: the display calls startTrial() when the
    // break is over, which may be from within this call.
    virtual void showBreak(int block, int blocks) = 0;
    // A planned session's last trial has ended.
    virtual void showEnd(int trials) = 0;
    // A start was refused.
    virtual void reportFailure(const QString &text) = 0;
};

class TrialLoop
{
public:
    explicit TrialLoop(SessionSetup setup = {});

    // Seeds the start schedule and plans a design; once, before the first trial. With rows to
    // resume from, replays them: each must be the row the plan has at its place (the same
    // condition, block, sides, track and run), each answer moves its procedure as it did, and the
    // session goes on after the last one that ended by next. A row that differs stops the replay,
    // and resumeError() says which.
    void begin();
    // Why the rows to resume from do not fit the plan ("FILE:LINE: ..."); empty when they do.
    const QString &resumeError() const { return m_resumeError; }
    std::uint64_t seed() const { return m_choice->seedValue(); }
    const Clock &clock() const { return *m_clock; }
    // What the session was set up with; its choice and clock are the loop's own now.
    const SessionSetup &setup() const { return m_setup; }
    bool records() const { return m_rows.file() != nullptr; }
    // The file the rows go to; empty when nothing is recorded.
    QString resultsPath() const;
    // The file the rows go to, as the system knows it, so that no save can replace it.
    std::optional<FileIdentity> resultsIdentity() const;
    bool hasDesign() const { return m_setup.design.has_value(); }
    // The design's forced-choice procedures as the answers so far have left them; null without a
    // design or before begin().
    const Procedures *procedures() const { return m_procedures ? &*m_procedures : nullptr; }
    int blocks() const { return m_setup.design ? blockCount(*m_setup.design) : 1; }

    // Starts the next trial on the display, unless one is in progress or the session is
    // complete. False when nothing started (the display refused, and has been told why).
    bool startTrial(TrialDisplay &display);
    bool trialInProgress() const { return m_shown.has_value(); }

    // The observer's doings during the trial in progress; ignored between trials.
    void noteChange() { m_recorder.noteChange(); }
    void noteStep(int direction) { m_recorder.noteStep(direction); }
    void noteEdit() { m_recorder.noteEdit(); }

    // Ends the trial in progress, if any, with the adjusted size (none: not an integer), writes
    // its row after any still unwritten and tells the display. After a next: the interval, the
    // break or the end follows. False when no trial was in progress.
    bool endTrial(TrialDisplay &display, EndedBy how, std::optional<std::int32_t> adjustedSize);
    // Ends the forced-choice trial in progress with its answer, which moves its procedure; then
    // as endTrial() by next. False when no forced-choice trial was in progress.
    bool answer(TrialDisplay &display, const ForcedAnswer &answer);
    // The window's next-trial button: the trial in progress ends and what follows follows; with
    // none in progress (a start was refused) the next one starts.
    void next(TrialDisplay &display, std::optional<std::int32_t> adjustedSize);

    // A planned session whose trials have all ended.
    bool isComplete() const { return m_trials && m_recorder.trialsEnded() >= *m_trials; }
    std::optional<int> plannedTrials() const { return m_trials; }
    int trialsEnded() const { return m_recorder.trialsEnded(); }

    // Where the session stands now.
    SessionProgress progress() const;

    // Rows that are in no file, in order.
    QList<QByteArray> unwritten() const { return m_rows.unwritten(); }

private:
    TrialStart upcoming();
    std::optional<int> breakAfterBlock() const;
    // Steps past the planned trials of staircase tracks that have ended.
    void skipDropped();
    bool finish(TrialDisplay &display, EndedBy how, std::optional<std::int32_t> adjustedSize);
    TrialContext contextOf(const TrialStart &trial) const;
    QString replay(const QList<RecordedRow> &rows);

    SessionSetup m_setup;
    std::unique_ptr<StartChoice> m_choice;
    std::unique_ptr<Clock> m_clock;
    RowQueue m_rows;
    TrialRecorder m_recorder;
    std::optional<int> m_trials;
    QList<PlannedTrial> m_plan;
    std::optional<Procedures> m_procedures; // with a design: its forced-choice conditions' state
    qsizetype m_nextPlanned = 0;            // the plan's next trial, taken once a start is accepted
    std::optional<int> m_drawnStart;        // without a design: the schedule's draw for the next start
    std::optional<TrialStart> m_shown;      // the trial in progress
    std::optional<qint64> m_breakFromMs;    // a break began when the last trial ended
    QString m_resumeError;
    void notifyProgress();
    qint64 m_beganMs = 0;
    int m_resumedTrials = 0; // trials that ended in the run resumed from
    std::optional<TrialStart> m_lastStarted;
    std::optional<TrialRecord> m_lastEnded;
    SessionProgress::Warning m_warning = SessionProgress::Warning::None;
    QString m_warningDetail;
};

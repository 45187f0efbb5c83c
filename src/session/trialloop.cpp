/*
 * Runs a session trial by trial: it picks the next trial from the plan or the start schedule, has
 * a display show it, records how it ended and tells the display what comes next. begin() comes
 * first, since it seeds the draws, makes the plan and replays the rows of a resumed session. After
 * that startTrial() and answer() or endTrial() take turns, with m_shown holding the trial on
 * screen. m_nextPlanned points at the first planned trial not yet taken, and it moves on only when
 * a display accepts a trial or replay() accepts a finished row.
 */
#include "trialloop.h"

#include <algorithm>
#include <utility>

namespace {

// The loop uses its choice and clock without testing for null, so a setup without them gets
// defaults here: random starts seeded from the clock, and the system's clock.
std::unique_ptr<StartChoice> orDefault(std::unique_ptr<StartChoice> choice)
{
    return choice ? std::move(choice) : std::make_unique<StartSchedule>();
}

std::unique_ptr<Clock> orDefault(std::unique_ptr<Clock> clock)
{
    return clock ? std::move(clock) : std::make_unique<SystemClock>();
}

} // namespace

// The choice and the clock are moved out of m_setup, which holds null for both afterwards; use
// m_choice and m_clock. Members are initialised in the order they are declared, so m_setup must be
// declared before them, and m_clock before m_recorder.
TrialLoop::TrialLoop(SessionSetup setup)
    : m_setup(std::move(setup)), m_choice(orDefault(std::move(m_setup.choice))),
      m_clock(orDefault(std::move(m_setup.clock))), m_rows(m_setup.results), m_recorder(m_setup.run, *m_clock),
      m_trials(m_setup.trials)
{}

void TrialLoop::begin()
{
    // Seeding comes first because the recorder and the plan both take the seed in use. The same
    // seed and design are what let a resumed session meet the same plan again.
    m_choice->seed();
    m_recorder.setSeed(m_choice->seedValue());
    if (m_setup.design) {
        m_plan = planTrials(*m_setup.design, m_choice->seedValue());
        m_trials = int(m_plan.size());
        m_procedures.emplace(*m_setup.design);
    }
    // Needs the plan and the procedures made above. A refusal does not stop begin(); its reason
    // stays in m_resumeError.
    if (!m_setup.resumeRows.isEmpty())
        m_resumeError = replay(m_setup.resumeRows);
    // Trials from the earlier run are set apart, because the time per trial is worked out from
    // this run's clock alone.
    m_resumedTrials = m_recorder.trialsEnded();
    m_beganMs = m_clock->monotonicMs();
    notifyProgress();
}

SessionProgress TrialLoop::progress() const
{
    SessionProgress p;
    p.participant = m_setup.run.participant;
    p.inProgress = m_shown.has_value();
    // Between trials this is the number of trials ended, and the block and practice below are
    // those of the last trial started.
    p.trial = p.inProgress ? m_shown->number : m_recorder.trialsEnded();
    p.planned = m_trials;
    if (const std::optional<TrialStart> &t = m_shown ? m_shown : m_lastStarted) {
        p.block = t->block;
        p.practice = t->practice;
    }
    p.blocks = blocks();
    p.elapsedMs = m_clock->monotonicMs() - m_beganMs;
    if (m_trials) {
        const qint64 left = std::max<qint64>(0, qint64{*m_trials} - m_recorder.trialsEnded());
        const int ended = m_recorder.trialsEnded() - m_resumedTrials;
        // With 40 trials planned, 10 resumed and 14 ended after 120000 ms, 4 trials took 30000 ms
        // each, so the 26 left give 780000 ms. Until one has ended in this run, a fixed estimate
        // plus the interval stands in.
        const qint64 perTrial = ended > 0 ? p.elapsedMs / ended : kEstimatedTrialMs + m_setup.itiMs;
        p.remainingMs = left * perTrial;
    }
    p.last = m_lastEnded;
    p.warning = m_warning;
    p.warningDetail = m_warningDetail;
    p.complete = isComplete();
    return p;
}

void TrialLoop::notifyProgress()
{
    if (m_setup.progress)
        m_setup.progress->showProgress(progress());
}

// Rebuilds the state the earlier run had reached by walking its rows along the plan. Each row is
// compared with the one the plan would give, and forced-choice answers are fed to the procedures,
// so that the sides expected of later rows follow from earlier answers. Gives an empty string on
// success. A refusal leaves the plan and the procedures moved on by the rows already accepted.
QString TrialLoop::replay(const QList<RecordedRow> &rows)
{
    const QStringList &columns = resultsColumns();
    auto at = [&columns](const char *name) { return columns.indexOf(QLatin1String(name)); };
    const QString &path = m_setup.resumePath;
    if (!m_setup.design)
        return QStringLiteral("%1: only a session with a design can be resumed").arg(path);
    // What the plan and the run decide of a row; the rest (times, answers, sizes) is the observer's.
    static const char *const decided[] = {
        "participant",   "session",       "trial",           "start_field", "test_side",
        "inducing_side", "seed",          "display",         "condition",   "block",
        "practice",      "test_position", "comparison_size", "track",       "counterbalance_cell",
        "method"};
    const qsizetype endedBy = at("ended_by");
    const qsizetype larger = at("comparison_larger");
    int done = 0;
    for (const RecordedRow &row : rows) {
        auto differs = [&](const QString &what) {
            return QStringLiteral("%1:%2: %3").arg(path, QString::number(row.line), what);
        };
        if (row.cells.size() != columns.size())
            return differs(QStringLiteral("the row has %1 cells, the header %2")
                               .arg(QString::number(row.cells.size()), QString::number(columns.size())));
        // finish() drops trials after each answer, so the same must be done here for rows and plan
        // to stay in step.
        skipDropped();
        if (m_nextPlanned >= m_plan.size())
            return differs(QStringLiteral("the plan has no trial %1").arg(QString::number(done + 1)));
        const TrialStart next = upcoming();
        const TrialContext context = contextOf(next);
        TrialRecord expected;
        expected.participant = m_setup.run.participant;
        expected.session = m_setup.run.session;
        // Counted here and not taken from next.number, because the recorder stands still until
        // resumeAfter().
        expected.trial = done + 1;
        expected.startField = next.startField;
        expected.testSide = next.condition->testSide;
        expected.inducingSide = next.condition->inducingSide;
        expected.seed = seed();
        expected.display = m_setup.run.display;
        expected.counterbalanceCell = m_setup.run.counterbalanceCell;
        expected.condition = context.condition;
        expected.block = context.block;
        expected.practice = context.practice;
        expected.testOnRight = context.testOnRight;
        expected.method = context.method;
        expected.comparisonSize = context.comparisonSize;
        expected.track = context.track;
        // Compared as text, in the form the recorder's rows have, so an equal number written
        // another way counts as a difference.
        const QStringList cells = expected.fields();
        for (const char *name : decided) {
            const qsizetype k = at(name);
            if (row.cells[k] != cells[k])
                return differs(QStringLiteral("%1 is '%2' where the plan has '%3'")
                                   .arg(QLatin1String(name), row.cells[k], cells[k]));
        }
        // A closed row must match the plan but does not move it on: with 3 trials done, a row for
        // trial 4 that ended by close is followed by another row for trial 4.
        const QString &how = row.cells[endedBy];
        if (how == u"close")
            continue; // the trial was not done: it is run again
        if (how != u"next")
            return differs(QStringLiteral("ended_by is '%1', neither next nor close").arg(how));
        if (isForcedChoice(next.method)) {
            const QString &answer = row.cells[larger];
            if (answer != u"0" && answer != u"1")
                return differs(QStringLiteral("comparison_larger is '%1', neither 0 nor 1").arg(answer));
            m_procedures->answer(m_plan[m_nextPlanned], *next.comparisonSide, answer == u"1");
        }
        ++m_nextPlanned;
        ++done;
    }
    // Trials dropped by the last answer must go before isComplete() is asked, or a session whose
    // tracks have all ended would seem to have trials left.
    skipDropped();
    m_recorder.resumeAfter(done);
    if (isComplete())
        return QStringLiteral("%1: the session has all its %2 trials; there is nothing to resume")
            .arg(path, QString::number(*m_trials));
    return {};
}

QString TrialLoop::resultsPath() const
{
    // Empty while the queue has no file.
    return m_rows.file() ? m_rows.file()->path() : QString();
}

std::optional<FileIdentity> TrialLoop::resultsIdentity() const
{
    return m_rows.file() ? m_rows.file()->identity() : std::nullopt;
}

// Describes the next trial without taking it, so calling it again before a start gives the same
// trial. With a design, the caller must have skipped dropped trials first.
TrialStart TrialLoop::upcoming()
{
    TrialStart next;
    next.number = m_recorder.trialsStarted() + 1;
    next.planned = m_trials;
    if (!m_setup.design) {
        // Drawn once and kept until a start is accepted, so that a refused start leaves the
        // schedule as it was.
        if (!m_drawnStart)
            m_drawnStart = m_choice->next() + 1;
        // The choice gives 0 or 1; start fields are numbered 1 and 2.
        next.startField = *m_drawnStart;
    } else if (m_nextPlanned < m_plan.size()) {
        const PlannedTrial &planned = m_plan[m_nextPlanned];
        next.startField = planned.startField;
        next.condition = m_setup.design->conditions[planned.condition];
        next.block = planned.block;
        next.practice = planned.practice;
        next.method = next.condition->method;
        // Asked for when the trial comes up, not when the plan is made, because earlier answers
        // can move the side.
        next.comparisonSide = m_procedures->side(planned);
        next.track = planned.practice ? 0 : planned.track;
    }
    return next;
}

// False if a trial is already on screen, the session is complete or the display refuses; only the
// refusal is reported to the display.
bool TrialLoop::startTrial(TrialDisplay &display)
{
    if (m_shown || isComplete())
        return false;
    const TrialStart next = upcoming();
    ShownTrial shown;
    QString refusal;
    if (!display.showTrial(next, &shown, &refusal)) {
        display.reportFailure(refusal);
        return false;
    }
    // Accepted: only now is the trial taken from the plan or the schedule.
    if (m_setup.design)
        ++m_nextPlanned;
    m_drawnStart.reset();
    m_shown = next;
    TrialContext context = contextOf(next);
    // The break's start is cleared once used, so only the first trial after a break carries its
    // length. A refused start returns before this, and the break goes on counting until a start is
    // accepted.
    if (const std::optional<qint64> from = std::exchange(m_breakFromMs, std::nullopt))
        context.breakMs = m_clock->monotonicMs() - *from;
    // The sizes recorded are the ones the display reports having shown.
    m_recorder.startTrial(next.startField, shown.startSize, shown.testSide, shown.inducingSide, shown.scaleFactor,
                          context);
    m_lastStarted = next;
    notifyProgress();
    return true;
}

// Shared by startTrial() and replay(), so that the rows written and the rows expected are filled
// in the same way.
TrialContext TrialLoop::contextOf(const TrialStart &next) const
{
    TrialContext context;
    if (next.condition) {
        context.condition = next.condition->name;
        context.testOnRight = next.condition->testOnRight;
    }
    context.block = next.block;
    context.practice = next.practice;
    context.method = next.method;
    context.comparisonSize = next.comparisonSide;
    // Track 0 stands for no track, as in practice trials, and leaves the field unset.
    if (next.track > 0)
        context.track = next.track;
    return context;
}

// Asked after m_nextPlanned has moved on and dropped trials are gone. For blocks 1, 1, 2 it gives
// 1 once two trials are done. The end of practice and the end of the plan give no break.
std::optional<int> TrialLoop::breakAfterBlock() const
{
    if (!m_setup.design || m_nextPlanned <= 0 || m_nextPlanned >= m_plan.size())
        return std::nullopt;
    const PlannedTrial &last = m_plan[m_nextPlanned - 1];
    if (last.practice || m_plan[m_nextPlanned].block == last.block)
        return std::nullopt;
    return last.block;
}

void TrialLoop::skipDropped()
{
    // Removes only from the next position up to the first trial still wanted. Dropped trials
    // behind that one stay in the plan, and in m_trials, until they are reached.
    while (m_nextPlanned < m_plan.size() && m_procedures->isDropped(m_plan[m_nextPlanned])) {
        m_plan.remove(m_nextPlanned);
        m_trials = int(m_plan.size());
    }
}

bool TrialLoop::answer(TrialDisplay &display, const ForcedAnswer &answer)
{
    if (!m_shown || !isForcedChoice(m_shown->method) || !m_shown->comparisonSide)
        return false;
    // The comparison stands where the test figure does not.
    const bool comparisonOnRight = !(m_shown->condition && m_shown->condition->testOnRight);
    // With the test figure on the left the comparison is on the right, so answering right means
    // the comparison looks larger; with the test on the right the same answer means it does not.
    const bool larger = answer.right == comparisonOnRight;
    // The response is noted, and the procedure answered, before finish(), which makes the row and
    // then drops the trials of tracks that have ended.
    m_recorder.noteResponse(answer.right, larger, answer.responseMs, answer.exposureMs);
    // startTrial() has already moved m_nextPlanned past the trial on screen, hence the - 1.
    m_procedures->answer(m_plan[m_nextPlanned - 1], *m_shown->comparisonSide, larger);
    return finish(display, EndedBy::Next, std::nullopt);
}

bool TrialLoop::endTrial(TrialDisplay &display, EndedBy how, std::optional<std::int32_t> adjustedSize)
{
    // A forced-choice trial ends by its answer; by next without one it is closed unanswered.
    if (how == EndedBy::Next && m_shown && isForcedChoice(m_shown->method))
        return false;
    return finish(display, how, adjustedSize);
}

bool TrialLoop::finish(TrialDisplay &display, EndedBy how, std::optional<std::int32_t> adjustedSize)
{
    // Without a row nothing has ended, and the loop's state is left as it was.
    const std::optional<TrialRecord> row = m_recorder.endTrial(how, adjustedSize);
    if (!row)
        return false;
    m_shown.reset();
    EndedTrial ended;
    ended.how = how;
    ended.record = *row;
    if (records()) {
        ended.write = m_rows.write(row->line(), &ended.reason) ? EndedTrial::Write::Written : EndedTrial::Write::Failed;
        if (const std::optional<RowQueue::Recovery> r = m_rows.takeRecovery()) {
            using Loss = EndedTrial::Recovered::Loss;
            const Loss loss = r->loss == ResultsFile::Loss::Replaced    ? Loss::Replaced
                              : r->loss == ResultsFile::Loss::Truncated ? Loss::Truncated
                                                                        : Loss::Deleted;
            ended.recovery = EndedTrial::Recovered{r->lostPath, loss, r->newPath};
        }
    }
    m_lastEnded = *row;
    // A recovery outranks a failed write. A later successful write clears only the write warning,
    // so the notice of a recovered file stays until another warning replaces it.
    if (ended.recovery) {
        m_warning = SessionProgress::Warning::Recovered;
        m_warningDetail = ended.recovery->newPath;
    } else if (ended.write == EndedTrial::Write::Failed) {
        m_warning = SessionProgress::Warning::WriteFailed;
        m_warningDetail = ended.reason;
    } else if (ended.write == EndedTrial::Write::Written && m_warning == SessionProgress::Warning::WriteFailed)
        m_warning = SessionProgress::Warning::None; // the kept rows are in the file now
    display.showTrialEnded(ended);
    // Any other ending brings no interval, break or end screen.
    if (how != EndedBy::Next) {
        notifyProgress();
        return true;
    }
    if (m_procedures)
        skipDropped();
    notifyProgress();
    if (isComplete())
        display.showEnd(*m_trials);
    else if (const std::optional<int> block = breakAfterBlock()) {
        // Taken when the break is shown; startTrial() measures the break from here.
        m_breakFromMs = m_clock->monotonicMs();
        display.showBreak(*block, blocks());
    } else
        display.showInterval();
    return true;
}

// One action for both halves of a trial's cycle: it ends the trial on screen or, if none ended,
// starts the next. During a forced-choice trial both calls refuse, so nothing happens until an
// answer is given.
void TrialLoop::next(TrialDisplay &display, std::optional<std::int32_t> adjustedSize)
{
    if (!endTrial(display, EndedBy::Next, adjustedSize))
        startTrial(display);
}

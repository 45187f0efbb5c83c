/*
 * Carries one run from its seed to its rows. begin() comes first, as it seeds the start choice and
 * plans the design's trials; then nextTrial(), trialStarted() and endTrial() follow in turn for
 * each trial. m_current hands the trial's condition and block from nextTrial() to trialStarted(),
 * and the recorder's record becomes a row in endTrial().
 */
#include "session.h"

namespace {

std::unique_ptr<StartChoice> orDefault(std::unique_ptr<StartChoice> choice)
{
    return choice ? std::move(choice) : std::make_unique<StartSchedule>();
}

std::unique_ptr<Clock> orDefault(std::unique_ptr<Clock> clock)
{
    return clock ? std::move(clock) : std::make_unique<SystemClock>();
}

} // namespace

// m_recorder is given *m_clock, so m_clock must be declared before it in the class: members are
// initialised in the order of declaration, not of this list.
Session::Session(Setup setup)
    : m_choice(orDefault(std::move(setup.choice))), m_clock(orDefault(std::move(setup.clock))), m_rows(setup.results),
      m_recorder(std::move(setup.run), *m_clock), m_trials(setup.trials), m_design(std::move(setup.design))
{}

void Session::begin()
{
    m_choice->seed();
    // The recorder and the plan get the same seed, so the seed in a row is the one its plan was
    // made from.
    m_recorder.setSeed(m_choice->seedValue());
    if (m_design) {
        m_plan = planTrials(*m_design, m_choice->seedValue());
        // The plan's length replaces the number of trials given in the setup.
        m_trials = int(m_plan.size());
    }
}

QString Session::resultsPath() const
{
    return m_rows.file() ? m_rows.file()->path() : QString();
}

std::optional<FileIdentity> Session::resultsIdentity() const
{
    return m_rows.file() ? m_rows.file()->identity() : std::nullopt;
}

Session::NextTrial Session::nextTrial()
{
    NextTrial next;
    next.number = ++m_trialsStarted;
    if (!m_design) {
        next.startField = m_choice->next() + 1;
    } else if (m_nextPlanned < m_plan.size()) {
        const PlannedTrial &planned = m_plan[m_nextPlanned++];
        next.startField = planned.startField;
        next.condition = m_design->conditions[planned.condition];
        next.block = planned.block;
        next.practice = planned.practice;
    }
    m_current = next;
    return next;
}

std::optional<int> Session::breakAfterBlock() const
{
    // There is no break before the first trial or after the last.
    if (!m_design || m_nextPlanned <= 0 || m_nextPlanned >= m_plan.size())
        return std::nullopt;
    const PlannedTrial &last = m_plan[m_nextPlanned - 1];
    // m_nextPlanned is already past the trial just run. With blocks 1, 1, 2 it is 2 after the
    // second trial, the blocks differ, and 1 is returned.
    if (last.practice || m_plan[m_nextPlanned].block == last.block)
        return std::nullopt;
    return last.block;
}

void Session::trialStarted(int startField, std::int32_t startSize, std::int32_t testSide, std::int32_t inducingSide,
                           double scaleFactor)
{
    TrialContext context;
    if (m_current.condition) {
        context.condition = m_current.condition->name;
        context.testOnRight = m_current.condition->testOnRight;
    }
    context.block = m_current.block;
    context.practice = m_current.practice;
    m_recorder.startTrial(startField, startSize, testSide, inducingSide, scaleFactor, context);
}

Session::Ended Session::endTrial(EndedBy how, std::optional<std::int32_t> adjustedSize)
{
    Ended ended;
    const std::optional<TrialRecord> row = m_recorder.endTrial(how, adjustedSize);
    ended.record = row;
    // The caller still gets the record when no row is written.
    if (!row || !records())
        return ended;
    // A failed row stays queued and is tried again with the next trial's row.
    ended.write = m_rows.write(row->line(), &ended.reason) ? Write::Written : Write::Failed;
    ended.recovery = m_rows.takeRecovery();
    return ended;
}

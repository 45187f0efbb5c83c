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

Session::Session(Setup setup)
    : m_choice(orDefault(std::move(setup.choice))), m_clock(orDefault(std::move(setup.clock))), m_rows(setup.results),
      m_recorder(std::move(setup.run), *m_clock), m_trials(setup.trials)
{}

void Session::begin()
{
    m_choice->seed();
    m_recorder.setSeed(m_choice->seedValue());
}

QString Session::resultsPath() const
{
    return m_rows.file() ? m_rows.file()->path() : QString();
}

std::optional<FileIdentity> Session::resultsIdentity() const
{
    return m_rows.file() ? m_rows.file()->identity() : std::nullopt;
}

int Session::nextStartField()
{
    return m_choice->next() + 1;
}

void Session::trialStarted(int startField, std::int32_t startSize, std::int32_t testSide, std::int32_t inducingSide,
                           double scaleFactor)
{
    m_recorder.startTrial(startField, startSize, testSide, inducingSide, scaleFactor);
}

Session::Ended Session::endTrial(EndedBy how, std::optional<std::int32_t> adjustedSize)
{
    Ended ended;
    const std::optional<TrialRecord> row = m_recorder.endTrial(how, adjustedSize);
    ended.record = row;
    if (!row || !records())
        return ended;
    ended.write = m_rows.write(row->line(), &ended.reason) ? Write::Written : Write::Failed;
    ended.recovery = m_rows.takeRecovery();
    return ended;
}

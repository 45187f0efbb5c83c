#include "repeatedtrials.h"

bool RepeatedTrials::firstTime(const RecordedTrial &trial, qsizetype file)
{
    if (!m_lastRun || m_lastKey.participant != trial.participant || m_lastKey.session != trial.session ||
        m_lastKey.runStarted != trial.runStarted || m_lastKey.seed != trial.seed) {
        m_lastKey = {trial.participant, trial.session, trial.runStarted, trial.seed};
        m_lastRun = &m_runs[m_lastKey];
    }
    const auto found = m_lastRun->constFind(trial.trial);
    if (found == m_lastRun->cend()) {
        m_lastRun->insert(trial.trial, file);
        return true;
    }
    ++m_repeated;
    ++m_pairs[{file, *found}];
    return false;
}

QStringList RepeatedTrials::warnings(const QStringList &files) const
{
    QStringList lines;
    for (const auto &[pair, count] : m_pairs) {
        const QString &later = files.value(pair.first), &first = files.value(pair.second);
        const QString trials = count == 1 ? QStringLiteral("1 trial") : QStringLiteral("%1 trials").arg(count);
        const QString are = count == 1 ? QStringLiteral("is") : QStringLiteral("are");
        if (pair.first == pair.second)
            lines << QStringLiteral("warning: %1 of %2 %3 in it more than once (the same run, seed, session, "
                                    "participant and trial number); each is read once")
                         .arg(trials, later, are);
        else
            lines << QStringLiteral("warning: %1 of %2 %3 also in %4 (the same run, seed, session, participant "
                                    "and trial number); each is read once, from %4")
                         .arg(trials, later, are, first);
    }
    return lines;
}

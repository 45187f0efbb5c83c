#include "repeatedtrials.h"

#include <climits>
#include <iterator>

bool RepeatedTrials::firstTime(const RecordedTrial &trial, qsizetype file)
{
    if (!m_lastRun || m_lastKey.participant != trial.participant || m_lastKey.session != trial.session ||
        m_lastKey.runStarted != trial.runStarted || m_lastKey.seed != trial.seed) {
        m_lastKey = {trial.participant, trial.session, trial.runStarted, trial.seed};
        m_lastRun = &m_runs[m_lastKey];
    }
    Run &run = *m_lastRun;
    for (const FileTrials &earlier : run) {
        if (earlier.holds(trial.trial)) {
            ++m_repeated;
            ++m_pairs[{file, earlier.file}];
            return false;
        }
    }
    if (run.empty() || run.back().file != file)
        run.push_back({file, {}});
    run.back().add(trial.trial);
    return true;
}

bool RepeatedTrials::FileTrials::holds(int trial) const
{
    auto after = ranges.upper_bound(trial);
    return after != ranges.begin() && std::prev(after)->second >= trial;
}

void RepeatedTrials::FileTrials::add(int trial)
{
    // Joined to the range that ends just before it and to the one that begins just after it.
    auto after = ranges.upper_bound(trial);
    const bool joinsBefore = trial > INT_MIN && after != ranges.begin() && std::prev(after)->second == trial - 1;
    const bool joinsAfter = trial < INT_MAX && after != ranges.end() && after->first == trial + 1;
    if (joinsBefore && joinsAfter) {
        std::prev(after)->second = after->second;
        ranges.erase(after);
    } else if (joinsBefore) {
        std::prev(after)->second = trial;
    } else if (joinsAfter) {
        const int last = after->second;
        ranges.erase(after);
        ranges.emplace(trial, last);
    } else {
        ranges.emplace(trial, trial);
    }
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

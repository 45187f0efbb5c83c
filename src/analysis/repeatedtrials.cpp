/*
 * Remembers which trials were read, as ranges of consecutive numbers per run and file, and tells
 * new trials from repeated ones. There are two ways in: firstTime() takes one trial at a time and
 * counts the repeats, while runsOf() followed by allFirstTime() takes a batch whole or not at all.
 * A refused batch leaves the ranges as they were, so its trials can still go through firstTime().
 * The pairs of files counted there become the text of warnings().
 */
#include "repeatedtrials.h"

#include <algorithm>
#include <climits>
#include <iterator>

bool RepeatedTrials::firstTime(const RecordedTrial &trial, qsizetype file)
{
    // m_lastRun points into m_runs, so it is renewed whenever the key changes: the lookup may
    // insert a run and move the others.
    if (!m_lastRun || !m_lastKey.isOf(trial)) {
        m_lastKey = RunKey(trial.participant, trial.session, trial.runStarted, trial.seed);
        m_lastRun = &m_runs[m_lastKey];
    }
    Run &run = *m_lastRun;
    // A number is stored under one file only, so at most one entry can hold it. That entry may be
    // of the same file, which gives a pair of equal indexes.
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
    return overlaps(trial, trial);
}

bool RepeatedTrials::FileTrials::overlaps(int first, int last) const
{
    // The range that begins at or before `last`, if any, is the only one that can reach `first`.
    auto after = ranges.upper_bound(last);
    // With ranges 1-10 and 20-30, asking for 12-22 finds 20-30, whose end reaches 12; asking for
    // 12-18 finds 1-10, which ends too early.
    return after != ranges.begin() && std::prev(after)->second >= first;
}

void RepeatedTrials::FileTrials::add(int first, int last)
{
    // Joined with the ranges it touches or that end just before it or begin just after it.
    auto it = ranges.upper_bound(last < INT_MAX ? last + 1 : last);
    while (it != ranges.begin()) {
        auto before = std::prev(it);
        // Stops at the first range that leaves a gap. With 1-4 and 6-8 held, adding 5-5 takes in
        // 6-8, then 1-4, and stores 1-8. The test for INT_MIN keeps first - 1 from overflowing.
        if (before->second < first && (first == INT_MIN || before->second < first - 1))
            break;
        first = std::min(first, before->first);
        last = std::max(last, before->second);
        it = ranges.erase(before);
    }
    ranges.emplace(first, last);
}

// Collects the numbers of each run, then sorts them into ranges: 3, 1, 2, 7 become 1-3 and 7-7.
std::optional<std::vector<RepeatedTrials::RunRows>> RepeatedTrials::runsOf(const QList<RecordedTrial> &trials)
{
    std::vector<RunRows> runs;
    std::vector<std::vector<int>> numbers;
    QHash<RunKey, std::size_t> index;
    std::size_t last = 0;
    RunKey key;
    for (const RecordedTrial &t : trials) {
        // Rows of one run come together.
        if (runs.empty() || !key.isOf(t)) {
            key = RunKey(t.participant, t.session, t.runStarted, t.seed);
            auto found = index.constFind(key);
            if (found == index.cend()) {
                found = index.insert(key, runs.size());
                runs.push_back({key, {}});
                numbers.emplace_back();
            }
            last = *found;
        }
        numbers[last].push_back(t.trial);
    }
    for (std::size_t r = 0; r < runs.size(); ++r) {
        std::vector<int> &n = numbers[r];
        std::sort(n.begin(), n.end());
        for (std::size_t k = 0; k < n.size(); ++k) {
            // Sorting has put equal numbers side by side. Past this check the previous number is
            // the smaller one, so adding 1 to it below cannot overflow.
            if (k > 0 && n[k] == n[k - 1])
                return std::nullopt;
            if (k > 0 && n[k] == n[k - 1] + 1)
                runs[r].ranges.back().second = n[k];
            else
                runs[r].ranges.emplace_back(n[k], n[k]);
        }
    }
    return runs;
}

bool RepeatedTrials::allFirstTime(const std::vector<RunRows> &runs, qsizetype file)
{
    // Every run is checked before anything is stored, so that a repeat in the last run cannot
    // leave the first ones half taken.
    for (const RunRows &rows : runs) {
        const auto found = m_runs.constFind(rows.key);
        if (found == m_runs.cend())
            continue;
        for (const FileTrials &earlier : *found)
            for (const auto &[first, last] : rows.ranges)
                if (earlier.overlaps(first, last))
                    return false;
    }
    for (const RunRows &rows : runs) {
        Run &run = m_runs[rows.key];
        if (run.empty() || run.back().file != file)
            run.push_back({file, {}});
        for (const auto &[first, last] : rows.ranges)
            run.back().add(first, last);
    }
    m_lastRun = nullptr; // the hash may have moved its runs
    return true;
}

// The number must not be held yet, which firstTime() checks first. With 1-10 held, adding 5 would
// store 5-5 inside it and break the separate ranges that overlaps() relies on.
void RepeatedTrials::FileTrials::add(int trial)
{
    // Joined to the range that ends just before it and to the one that begins just after it.
    auto after = ranges.upper_bound(trial);
    const bool joinsBefore = trial > INT_MIN && after != ranges.begin() && std::prev(after)->second == trial - 1;
    const bool joinsAfter = trial < INT_MAX && after != ranges.end() && after->first == trial + 1;
    // The number closes a gap of one: 5 between 1-4 and 6-8 leaves the single range 1-8.
    if (joinsBefore && joinsAfter) {
        std::prev(after)->second = after->second;
        ranges.erase(after);
    } else if (joinsBefore) {
        std::prev(after)->second = trial;
    } else if (joinsAfter) {
        // The range's start is its map key and cannot be changed in place, so the range is taken
        // out and stored again under the new start.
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

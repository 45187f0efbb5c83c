// Trials found in more than one place: a session whose file was replaced behind its back goes on
// in a recovery file that repeats the run's rows, so that the same trial is in two files. A trial
// is the same one when its run (start, seed, session) and participant are and its number is; it
// counts once, from the first file it was read in. What is kept of a run is, per file, the runs
// of consecutive trial numbers read: a session's trials come in order, so that memory grows with
// the runs and files, not with the trials.
#pragma once

#include "record/resultsreader.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

class RepeatedTrials
{
public:
    // Whether the trial, read in file `file` (an index into the files given to warnings()), is
    // seen for the first time; a repeated one is counted against the file it was first read in.
    bool firstTime(const RecordedTrial &trial, qsizetype file);
    qint64 repeatedCount() const { return m_repeated; }

    // What makes a run the one it is, with its hash, made once where the key is made.
    struct RunKey
    {
        QString participant, session, runStarted, seed;
        size_t hash = 0;
        RunKey() = default;
        RunKey(const QString &participant, const QString &session, const QString &runStarted, const QString &seed)
            : participant(participant), session(session), runStarted(runStarted), seed(seed),
              hash(qHashMulti(0, participant, session, runStarted, seed))
        {}
        // Whether the trial is of this run.
        bool isOf(const RecordedTrial &t) const
        {
            return t.participant == participant && t.session == session && t.runStarted == runStarted && t.seed == seed;
        }
        friend bool operator==(const RunKey &, const RunKey &) = default;
        friend size_t qHash(const RunKey &k, size_t seed = 0) { return k.hash ^ seed; }
    };
    // The trials of one run among some rows, by their numbers: ascending ranges, apart.
    struct RunRows
    {
        RunKey key;
        std::vector<std::pair<int, int>> ranges; // first, last
    };
    // The runs of the trials, each once, in the order first met; nothing when a trial number comes
    // twice in one run (a repeat within the rows themselves).
    static std::optional<std::vector<RunRows>> runsOf(const QList<RecordedTrial> &trials);
    // Whether none of the trials of these runs was read before; if none was, they are all taken as
    // read in `file`, exactly as firstTime() taking them one by one would leave it (else nothing
    // is taken).
    bool allFirstTime(const std::vector<RunRows> &runs, qsizetype file);
    // "warning: 4 trials of B are also in A; each is read once, from A": one line for each pair
    // of files, in the order of the later file, then the earlier.
    QStringList warnings(const QStringList &files) const;

private:
    // The trial numbers a run has in one file, as ranges: first number -> last number.
    struct FileTrials
    {
        qsizetype file = 0;
        std::map<int, int> ranges;
        bool holds(int trial) const;
        bool overlaps(int first, int last) const;
        void add(int trial);
        void add(int first, int last);
    };
    using Run = std::vector<FileTrials>; // in the order the files were read
    QHash<RunKey, Run> m_runs;
    RunKey m_lastKey; // rows of one run come together
    Run *m_lastRun = nullptr;
    std::map<std::pair<qsizetype, qsizetype>, qint64> m_pairs; // (later file, first file) -> trials
    qint64 m_repeated = 0;
};

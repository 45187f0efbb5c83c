/*
 * Works out from file names, and for one participant from file contents, how far a study has come.
 * Names are taken apart into ID, session and start time, and the resulting list is what the other
 * functions work on. Ordering and ranking need only that list, while the history also reads the
 * files of the ID asked about. The caller passes the same folder that the list came from, since
 * the entries hold bare file names.
 */
#include "datafolder.h"

#include "record/resultsreader.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

std::optional<ResultsFileName> parseResultsFileName(const QString &fileName)
{
    // The ID may hold underscores itself: the session and the time are taken from the end.
    static const QRegularExpression form(QStringLiteral("^(.+)_([1-9][0-9]{0,8})_([0-9]{8}-[0-9]{6})\\.csv\\z"));
    // For a_b_2_20240105-093000.csv the greedy first group gives back just enough to match,
    // leaving ID a_b and session 2. A session with a leading zero does not match, and nine digits
    // at most keep the number within an int.
    const QRegularExpressionMatch match = form.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    ResultsFileName name;
    name.participant = match.captured(1);
    name.session = match.captured(2).toInt();
    name.started = match.captured(3);
    name.fileName = fileName;
    return name;
}

QString sessionResultsPath(const QString &folder, const QString &participant, int session, const QDateTime &now)
{
    // One arg() call with all the values replaces the markers in a single pass, so an ID that
    // contains %2 is kept literally.
    return QDir(folder).filePath(
        QStringLiteral("%1_%2_%3.csv")
            .arg(participant, QString::number(session), now.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

QString pilotFolder(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("pilot"));
}

QList<ResultsFileName> listResultsFiles(const QString &folder)
{
    QList<ResultsFileName> files;
    // Hidden files are included because an ID that begins with a dot gives a hidden file name on
    // Unix.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names)
        if (const std::optional<ResultsFileName> parsed = parseResultsFileName(name))
            files.append(*parsed);
    return files;
}

QStringList participantsInStartOrder(const QList<ResultsFileName> &files)
{
    QHash<QString, QString> firstStart;
    for (const ResultsFileName &file : files) {
        auto it = firstStart.find(file.participant);
        if (it == firstStart.end())
            firstStart.insert(file.participant, file.started);
        else if (file.started < *it)
            *it = file.started;
    }
    // The hash yields its keys in no fixed order. The sort below, with the ID as tie-breaker,
    // makes the ranks the same on every call.
    QStringList ids = firstStart.keys();
    // yyyyMMdd-HHmmss sorts as the time does.
    std::sort(ids.begin(), ids.end(), [&](const QString &a, const QString &b) {
        const QString &sa = firstStart[a];
        const QString &sb = firstStart[b];
        return sa != sb ? sa < sb : a < b;
    });
    return ids;
}

int participantRank(const QList<ResultsFileName> &files, const QString &participant)
{
    const QStringList ids = participantsInStartOrder(files);
    const qsizetype at = ids.indexOf(participant);
    // With three IDs known, a new one gets rank 3.
    return int(at < 0 ? ids.size() : at);
}

ParticipantHistory participantHistory(const QString &folder, const QList<ResultsFileName> &files,
                                      const QString &participant, std::optional<qint64> plannedTrials)
{
    ParticipantHistory history;
    // Points into `files`, which stays unchanged during the loop.
    const ResultsFileName *last = nullptr;
    int lastRows = 0;
    bool lastReadable = false;
    for (const ResultsFileName &file : files) {
        if (file.participant != participant)
            continue;
        const QString path = QDir(folder).filePath(file.fileName);
        int rows = 0;
        const ResultsReading reading =
            readResultsFile(path, [&rows](const RecordedTrial &t) { rows += t.endedBy == EndedBy::Next ? 1 : 0; });
        // A file that fails partway may already have counted rows. They are used neither for
        // completion nor for the last session.
        const bool readable = reading.ok();
        if (!readable)
            history.problems.append(reading.error);
        else if (plannedTrials ? rows >= *plannedTrials : rows > 0)
            history.hasCompletedSession = true;
        // Compared by number and then time, so the result does not depend on the order of the
        // list.
        if (!last || file.session > last->session || (file.session == last->session && file.started > last->started)) {
            last = &file;
            lastRows = readable ? rows : 0;
            lastReadable = readable;
        }
    }
    if (!last)
        return history;
    // Gaps are not filled: sessions 1 and 3 give 4.
    history.nextSession = last->session + 1;
    history.lastSession = last->session;
    history.lastSessionPath = QDir(folder).filePath(last->fileName);
    history.lastSessionRows = lastRows;
    // With 40 trials planned, 25 rows mean interrupted and 40 do not. Without a planned number
    // this stays false.
    history.lastSessionInterrupted = lastReadable && plannedTrials && lastRows < *plannedTrials;
    return history;
}

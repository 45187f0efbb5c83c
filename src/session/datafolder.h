// What a study's data folder says about its participants, from the results files in it, named
// <ID>_<session>_<yyyyMMdd-HHmmss>.csv as the program names them: the next free session number of
// an ID, whether the ID has completed a session or its last one was cut short, and the order in
// which participants started. Pilot sessions go to the folder's pilot/ subfolder, which is a data
// folder of its own and never counts for the real one. Nothing here writes.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A results file's name taken apart; none for a name of another form.
struct ResultsFileName
{
    QString participant;
    int session = 0;
    QString started; // yyyyMMdd-HHmmss, the local time the session began
    QString fileName;
    bool operator==(const ResultsFileName &) const = default;
};
std::optional<ResultsFileName> parseResultsFileName(const QString &fileName);

// <folder>/<ID>_<session>_<yyyyMMdd-HHmmss>.csv
QString sessionResultsPath(const QString &folder, const QString &participant, int session, const QDateTime &now);
// Where a pilot's files go: <folder>/pilot.
QString pilotFolder(const QString &folder);

// The results files directly in the folder, by name; a missing folder has none.
QList<ResultsFileName> listResultsFiles(const QString &folder);

// The IDs of the folder's files by the time their first session began (the earliest time in their
// file names; IDs that began in the same second by the ID's text). A counterbalancing rank is an
// index into this list; an ID not yet in it gets the list's size.
QStringList participantsInStartOrder(const QList<ResultsFileName> &files);
int participantRank(const QList<ResultsFileName> &files, const QString &participant);

// One ID's sessions so far.
struct ParticipantHistory
{
    int nextSession = 1; // one past the highest session number of its files
    // A session whose file holds at least the planned number of rows.
    bool hasCompletedSession = false;
    // The last session (the highest number, the latest time among files of that number) holds
    // fewer rows than planned: it was cut short and can be resumed.
    bool lastSessionInterrupted = false;
    QString lastSessionPath; // empty without a session
    int lastSessionRows = 0;
    int lastSession = 0;
    // Files of the ID that could not be read as results ("FILE:LINE: what is wrong"); such a file
    // still takes its session number, and is neither complete nor cut short.
    QStringList problems;
};

// Reads the ID's files in `folder` (only those) and counts their whole rows of trials that ended by
// next; a row cut short by a crash does not count, nor a trial closed before it ended, which a
// resumed session runs again. `plannedTrials` is the session's number of trials, practice included;
// without one (an open-ended session) any row makes a session complete.
ParticipantHistory participantHistory(const QString &folder, const QList<ResultsFileName> &files,
                                      const QString &participant, std::optional<qint64> plannedTrials);

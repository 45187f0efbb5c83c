// The results file: one CSV row per finished trial, appended and synced row by row, so that a
// crash or a killed program never costs more than the trial in progress.
#pragma once

#include "common/safesave.h"
#include "method.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

// Every header the program has written, the oldest first, each a beginning of the next. Files
// with any of them are read; rows are appended only to a file whose header is the last.
const QList<QStringList> &resultsHeaders();
// The columns of new files, in file order, and their header line.
const QStringList &resultsColumns();
QByteArray resultsHeader();
// The header before the current one.
const QStringList &previousResultsColumns();

// ISO 8601 local time with its UTC offset and milliseconds: 2026-12-16T09:05:03.042+09:00.
QString isoTimestamp(const QDateTime &time);

// The shortest decimal text that reads back as the same double.
QString decimalText(double value);

enum class EndedBy { Next, Close };
enum class DisplayKind { Window, Observer, Simulated };

// Everything one row holds; empty optionals are empty cells.
struct TrialRecord
{
    QString participant;
    std::optional<int> session;
    QDateTime runStarted;
    int trial = 0;
    QDateTime trialStarted;
    int startField = 0; // 1 or 2
    std::int32_t startSize = 0;
    std::int32_t testSide = 0;
    std::int32_t inducingSide = 0;
    std::optional<std::int32_t> adjustedSize; // empty when the field did not hold an integer
    qint64 trialMs = 0;
    std::optional<qint64> firstChangeMs;
    std::optional<qint64> lastChangeMs;
    int stepsUp = 0;
    int stepsDown = 0;
    int reversals = 0;
    bool edited = false;
    EndedBy endedBy = EndedBy::Next;
    std::uint64_t seed = 0;
    double scaleFactor = 1.0;
    std::optional<double> pxPerMm;
    std::optional<double> viewingDistanceMm;
    QString version;
    DisplayKind display = DisplayKind::Window;
    QString condition; // the design's name for the trial's condition; empty without a design
    int block = 1;     // 0 for a practice trial
    bool practice = false;
    bool testOnRight = false; // the test figure where the comparison would be
    // Forced choice, empty for adjustment: the side shown,
    // the key (right: →), whether it named the comparison's side, from the figures' first frame to
    // the key, the staircase's track, the figures' measured time on screen.
    std::optional<std::int32_t> comparisonSize;
    std::optional<bool> respondedRight;
    std::optional<bool> comparisonLarger;
    std::optional<qint64> responseMs;
    std::optional<int> track;
    std::optional<qint64> exposureMs;
    std::optional<qint64> breakMs;         // the break before this trial, from the last trial's end
    std::optional<int> counterbalanceCell; // a study's: the participant's cell of its scheme
    bool resumed = false;                  // the run went on from an interrupted one in the same file
    Method method = Method::Adjustment;

    QStringList fields() const;
    QByteArray line() const; // the CSV record with its CRLF
};

// A results file opened for the run: created when missing, checked, locked and appended to.
class ResultsFile
{
public:
    ResultsFile() = default;
    ~ResultsFile();
    ResultsFile(const ResultsFile &) = delete;
    ResultsFile &operator=(const ResultsFile &) = delete;

    // Opens (creating if needed; with `mustBeNew` only creating) for appending and takes an
    // exclusive lock for the run. Writes the header when the file is new or empty, and makes a
    // new file's name durable. A file that ends without a line end (a row cut short by a crash)
    // gets it, with the closing quote of a quoted field the cut left open. Refuses, with a reason for the user, a path
    // that is not a regular file, a file locked by another program, a file whose first line is not our header, and any
    // failure of the system.
    bool open(const QString &path, QString *error, bool mustBeNew = false);
    const QString &path() const { return m_path; }
    // The open file's identity; none before a successful open.
    std::optional<FileIdentity> identity() const { return fileIdentity(m_fd); }

    // Appends one whole record with one write and syncs it to the disk. The record's space is
    // reserved first where the file system can, so that a full disk is found before a byte is
    // written. A write cut short (a file-size limit, a disk that fills anyway) is taken back: the
    // file is cut to where it was before the record, so that it always ends in whole rows, and
    // the caller keeps the record for a later call. On failure the reason is the system's. Should
    // even the cut fail, what part was written is remembered and the next call with the same
    // record writes only the rest, so the file never holds a torn row followed by another.
    bool append(const QByteArray &record, QString *reason);
    // The file's length as far as we know it: where the next record goes.
    qint64 size() const { return m_size; }
    // Reads `length` bytes at `at` back from the file held open, which still has them when its
    // name was deleted or another file moved over it. False when it is shorter or unreadable.
    bool readBack(qint64 at, qsizetype length, char *into) const;
    // Whether the file held open is at least `end` bytes long.
    bool holds(qint64 end) const;

    // What became of the file behind our back, checked before every write: the path no longer
    // names it (deleted, or another file moved over it), or it is shorter than what we wrote.
    enum class Loss { None, Deleted, Replaced, Truncated };
    Loss loss() const;

private:
    bool writeAll(const QByteArray &record, QString *reason); // from m_headWritten on

    int m_fd = -1;
    QString m_path;
    qint64 m_size = 0;           // the file's length as far as we know it
    qsizetype m_headWritten = 0; // bytes of the record being retried already in the file
};

// The rows of one run on their way to the file: a row that cannot be written yet stays queued
// and goes first at the next write, so rows stay in order and none is dropped. When the file was
// deleted, replaced or cut short, every row of this run is written anew, with the header, to a
// new file beside it, and recording goes on there.
//
// The rows already written are not kept in memory: they are read back when needed, from the file
// held open where its name was deleted or another file moved over it (its bytes are untouched),
// and from the run's copy where the file was cut short. The copy is an unnamed file beside the
// results file (in the temporary folder where that folder's file system has none; a memory file
// where neither can be made), appended to after each row and gone with the program. Only rows
// that are in no file yet are held in memory.
class RowQueue
{
public:
    explicit RowQueue(ResultsFile *file) : m_file(file) {}
    ~RowQueue();
    RowQueue(const RowQueue &) = delete;
    RowQueue &operator=(const RowQueue &) = delete;

    // Queues the row and writes all queued rows. False with the reason when one stays queued.
    bool write(const QByteArray &row, QString *reason);
    // Rows that are in no file: those still queued and, while the file is lost and no new one
    // could be made, those written to the lost file.
    QList<QByteArray> unwritten() const;
    // The file the rows go to now; null when nothing is recorded.
    const ResultsFile *file() const { return m_file; }

    struct Recovery
    {
        QString lostPath;
        ResultsFile::Loss loss = ResultsFile::Loss::None;
        QString newPath;
    };
    // The move to a new file made by the last write, once.
    std::optional<Recovery> takeRecovery() { return std::exchange(m_recovery, std::nullopt); }

private:
    bool recover(ResultsFile::Loss loss, QString *reason);
    void keepCopy(const QByteArray &row); // appends to the run's copy, or holds the row if it cannot
    // Gives the run's written rows, in order, as pieces of whole rows; false when they cannot be
    // read, or when `take` says stop.
    template <typename Take> bool readWritten(Take take) const;

    ResultsFile *m_file;
    std::unique_ptr<ResultsFile> m_ownFile; // the new file after a recovery
    qint64 m_runFrom = -1;                  // where this run's rows begin in m_file; -1 before the first
    qint64 m_runBytes = 0;                  // how many bytes of rows the run has written
    int m_copyFd = -1;                      // the run's copy; -1 before the first row or when none could be made
    bool m_copyTried = false;
    qint64 m_copySize = 0;        // the copy's rows end here (a torn write past it is overwritten)
    QList<QByteArray> m_uncopied; // written rows the copy could not take, after those it holds
    QList<QByteArray> m_pending;
    bool m_lost = false;                                // m_file is lost and no new file could be made yet
    ResultsFile::Loss m_loss = ResultsFile::Loss::None; // how it was lost
    std::optional<Recovery> m_recovery;
};

// Where the rows of a lost results file go: <name>-recovered-<yyyyMMdd-HHmmss>.csv beside it.
QString recoveredResultsPath(const QString &lostPath, const QDateTime &now);

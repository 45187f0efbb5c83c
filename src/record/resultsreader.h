// Results files read back, beside the writer in results.h: the header decides which columns a file
// has, every cell the reader uses is checked whole, a row cut short by a crash is left out with a
// warning, and no input, however large or strange, can hang the reader or make it read far past
// a line too long to be a results row.
#pragma once

#include "results.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <any>
#include <cstdint>
#include <functional>
#include <optional>

// One trial as read back from a file (TrialRecord is the row as the program writes it). Files
// with the previous header lack the last columns: they read as the defaults below.
struct RecordedTrial
{
    QString participant;
    // What makes a trial the same one wherever its row is found (a recovery file repeats the rows
    // of its run): the run's start, its seed and its session, as the row has them.
    QString session, runStarted, seed;
    int trial = 0;
    std::int32_t startSize = 0;
    std::int32_t testSide = 0;
    std::int32_t inducingSide = 0;
    std::optional<std::int32_t> adjustedSize; // empty: the field held no integer at the end
    std::optional<qint64> firstChangeMs;      // empty: the comparison was never changed
    EndedBy endedBy = EndedBy::Next;
    std::optional<double> pxPerMm;
    std::optional<double> viewingDistanceMm;
    QString condition; // empty without a design
    int block = 1;
    bool practice = false;
    bool testOnRight = false;
    // Forced choice: the side shown, whether the comparison was judged larger, the staircase's
    // track. Files before forced choice read as adjustment.
    Method method = Method::Adjustment;
    std::optional<std::int32_t> comparisonSize;
    std::optional<bool> comparisonLarger;
    std::optional<int> track;
    // For the summary's data-quality screen: the trial's time, its changes of direction, and the
    // display it ran on ("window", "observer", "simulated"; empty in files before the display column).
    std::optional<qint64> trialMs;
    int reversals = 0;
    QString display;
};

// No line of a results file comes near this; a longer one means the file is something else.
inline constexpr qsizetype kMaxResultsLineBytes = 65536;
// Rows cut short beyond this many are counted in one last warning instead of one each.
inline constexpr int kMaxLeftOutWarnings = 10;

struct ResultsReading
{
    QList<RecordedTrial> trials; // in file order; empty when the file is refused
    // "FILE:LINE: warning: ..." for each row left out: one cut short by a crash or a file-size
    // limit while it was written (fewer fields than the header, a last cell that is only the
    // beginning of left or right, or a quote left open at the line's end). The rest of the file is
    // still read.
    QStringList warnings;
    QString error; // "FILE:LINE: what is wrong"; empty when the file was read
    bool ok() const { return error.isEmpty(); }
};

// Reads a results file's bytes; `path` only names it in the messages. The file must begin with
// resultsColumns() or previousResultsColumns(), and a calibration must be within the ranges the
// program's options take (options.h).
ResultsReading readResults(const QString &path, const QByteArray &data);
// Reads the file at `path`, which must be a regular file (line 0 of the messages is the file as a
// whole: missing, unreadable, not a regular file). It is read piece by piece and parsed as it
// comes, so reading stops at the first line that is too long.
ResultsReading readResultsFile(const QString &path);

// Takes each trial as its row is read.
using TrialSink = std::function<void(const RecordedTrial &)>;
// The same, each trial given to `sink` as soon as its row is read instead of kept in the reading's
// trials, so that a file of any length is read in constant memory. A file refused part of the way
// through has given the sink some of its rows before the fault: the caller drops them.
ResultsReading readResultsFile(const QString &path, const TrialSink &sink);

// Files are read in pieces of about this many bytes, each beginning a line.
inline constexpr qint64 kResultsPieceBytes = qint64(2) << 20;

struct ReadOptions
{
    int threads = 0; // that parse pieces at once; 0: one per core
    qint64 pieceBytes = kResultsPieceBytes;
};
// Takes each trial with the index of its file.
using FileTrialSink = std::function<void(qsizetype file, const RecordedTrial &)>;
// Takes a file's warnings once its last row has been given.
using FileWarnings = std::function<void(qsizetype file, const QStringList &warnings)>;
// Reads the files one after another as readResultsFile() reads each, with several threads parsing
// pieces of them at once: the trials reach `sink` on the calling thread in the order of the files
// and of their rows, and each file's warnings reach `fileRead` after its rows, exactly as one
// thread would give them. A line never spans two pieces (a quoted cell never holds a line end).
// Stops at the first fault in that order, given in `error`: false then, and the faulty file's
// warnings are not given.
bool readResultsFiles(const QStringList &paths, const ReadOptions &options, const FileTrialSink &sink,
                      const FileWarnings &fileRead, QString *error);
// The same, a piece's trials at a time: `prepare` (if any) runs on the piece's thread with its
// trials, and what it gives reaches `sink` with them, in order on the calling thread.
using PiecePrepare = std::function<std::any(qsizetype file, const QList<RecordedTrial> &trials)>;
using PieceSink = std::function<void(qsizetype file, QList<RecordedTrial> &&trials, std::any &&prepared)>;
bool readResultsPieces(const QStringList &paths, const ReadOptions &options, const PiecePrepare &prepare,
                       const PieceSink &sink, const FileWarnings &fileRead, QString *error);

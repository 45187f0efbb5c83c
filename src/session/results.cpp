// The results file: see results.h.
#include "results.h"

#include "csv.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// strerror() answers in the encoding of the locale, hence fromLocal8Bit.
QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A missing value becomes an empty cell, which a reader can tell from a recorded 0.
template <typename T> QString optionalNumber(const std::optional<T> &value)
{
    return value ? QString::number(*value) : QString();
}

QString optionalDecimal(const std::optional<double> &value)
{
    return value ? decimalText(*value) : QString();
}

} // namespace

const QStringList &resultsColumns()
{
    // TrialRecord::fields() lists its values in this same order, and the two must change together.
    // The last five names are the ones previousResultsColumns() cuts off, so a column added or
    // moved here changes what counts as the previous header.
    static const QStringList columns{
        "participant",     "session",        "run_started",   "trial",         "trial_started",       "start_field",
        "start_size",      "test_side",      "inducing_side", "adjusted_size", "difference",          "trial_ms",
        "first_change_ms", "last_change_ms", "steps_up",      "steps_down",    "reversals",           "edited",
        "ended_by",        "seed",           "scale_factor",  "px_per_mm",     "viewing_distance_mm", "version",
        "display",         "condition",      "block",         "practice",      "test_position"};
    return columns;
}

const QStringList &previousResultsColumns()
{
    // Of the 29 columns this leaves the first 24, which end with "version".
    static const QStringList columns = resultsColumns().mid(0, resultsColumns().size() - 5);
    return columns;
}

QByteArray resultsHeader()
{
    return csvRecord(resultsColumns());
}

QString isoTimestamp(const QDateTime &time)
{
    // The offset is in seconds. The sign is written on its own and the digits come from the
    // absolute value, because dividing a negative offset would put a minus in both parts: -12600
    // gives 210 minutes, written as -03:30.
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

QString decimalText(double value)
{
    // The shortest digits that read back as the same double, in the C locale, so that the decimal
    // mark is a point whatever the user's language.
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

QStringList TrialRecord::fields() const
{
    // Widened to 64 bits before subtracting, since two 32-bit sizes can differ by more than 32
    // bits hold: 2147483647 less -1 is 2147483648. Without an adjusted size the difference stays
    // empty too.
    std::optional<qint64> difference;
    if (adjustedSize)
        difference = qint64{*adjustedSize} - testSide;
    return {participant,
            optionalNumber(session),
            isoTimestamp(runStarted),
            QString::number(trial),
            isoTimestamp(trialStarted),
            QString::number(startField),
            QString::number(startSize),
            QString::number(testSide),
            QString::number(inducingSide),
            optionalNumber(adjustedSize),
            optionalNumber(difference),
            QString::number(trialMs),
            optionalNumber(firstChangeMs),
            optionalNumber(lastChangeMs),
            QString::number(stepsUp),
            QString::number(stepsDown),
            QString::number(reversals),
            edited ? QStringLiteral("1") : QStringLiteral("0"),
            endedBy == EndedBy::Next ? QStringLiteral("next") : QStringLiteral("close"),
            QString::number(seed),
            decimalText(scaleFactor),
            optionalDecimal(pxPerMm),
            optionalDecimal(viewingDistanceMm),
            version,
            display == DisplayKind::Window ? QStringLiteral("window") : QStringLiteral("observer"),
            condition,
            QString::number(block),
            practice ? QStringLiteral("1") : QStringLiteral("0"),
            testOnRight ? QStringLiteral("right") : QStringLiteral("left")};
}

QByteArray TrialRecord::line() const
{
    return csvRecord(fields());
}

ResultsFile::~ResultsFile()
{
    if (m_fd >= 0)
        ::close(m_fd); // also releases the lock
}

// Opens or creates the file, takes the lock, then either writes the header into an empty file or
// checks the one that is there. Existing content is never rewritten: the file is refused or added
// to at its end. On false, *error holds a message that begins with the path.
bool ResultsFile::open(const QString &path, QString *error)
{
    m_path = path;
    const QByteArray native = QFile::encodeName(path);
    // A NUL inside the name would end the C string early, and a file of another name would be
    // opened.
    if (path.isEmpty() || native.contains('\0')) {
        *error = QStringLiteral("%1: not a file name").arg(path);
        return false;
    }
    // Non-blocking, so that a FIFO given by mistake cannot hang the start; checked just below.
    const int fd = ::open(native.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(path, systemReason(errno));
        return false;
    }
    // Stored before the checks that follow, so that the destructor closes the descriptor when one
    // of them fails.
    m_fd = fd;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = QStringLiteral("%1: not a regular file").arg(path);
        return false;
    }
    ::fcntl(fd, F_SETFL, O_RDWR | O_APPEND);
    // LOCK_NB makes a second program fail here at once with EWOULDBLOCK instead of waiting for the
    // first to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *error = errno == EWOULDBLOCK ? QStringLiteral("%1: in use by another running program").arg(path)
                                      : QStringLiteral("%1: cannot be locked: %2").arg(path, systemReason(errno));
        return false;
    }

    auto appendOrFail = [&](const QByteArray &bytes) {
        QString reason;
        if (append(bytes, &reason))
            return true;
        *error = QStringLiteral("%1: %2").arg(path, reason);
        return false;
    };
    const QByteArray header = resultsHeader();
    if (st.st_size == 0)
        return appendOrFail(header);
    // The first line must be our header, byte for byte: formats are never mixed.
    QByteArray first(header.size(), '\0');
    const ssize_t got = ::pread(fd, first.data(), static_cast<size_t>(first.size()), 0);
    if (got != static_cast<ssize_t>(first.size()) || first != header) {
        const QByteArray previous = csvRecord(previousResultsColumns());
        // Keeps only the bytes that were read, and none after a failed read, which gives -1. An
        // older file with few rows can be shorter than the present header, and its own header is
        // still recognised.
        first.resize(std::max<qsizetype>(0, got));
        *error = first.startsWith(previous)
                     ? QStringLiteral("%1: the file was written by an earlier version of this program, whose rows have "
                                      "five columns less; it is kept as it is: record to a new file")
                           .arg(path)
                     : QStringLiteral("%1: the file's header is not this program's results header").arg(path);
        return false;
    }
    // A row cut short by a crash mid-write is closed with a line end, so that the rows that
    // follow stay whole (the summary reports the cut row by its line).
    char last = '\0';
    // The size is above zero here, as an empty file has already returned, so the offset of the
    // last byte is valid.
    if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        return appendOrFail(QByteArrayLiteral("\r\n"));
    return true;
}

// Writes one record and syncs it, and can be called again after a failure. m_headWritten remembers
// how far the record got: if 60 of 100 bytes went in before the disk was full, the next call goes
// on from byte 60. The caller must therefore give the same record again until this returns true;
// another one would have its beginning skipped.
bool ResultsFile::append(const QByteArray &record, QString *reason)
{
    if (m_fd < 0) {
        *reason = QStringLiteral("the file is not open");
        return false;
    }
    while (m_headWritten < record.size()) {
        const ssize_t n =
            ::write(m_fd, record.constData() + m_headWritten, static_cast<size_t>(record.size() - m_headWritten));
        if (n < 0) {
            // A signal came before anything was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            *reason = systemReason(errno);
            return false;
        }
        m_headWritten += n;
    }
    if (::fdatasync(m_fd) != 0) {
        *reason = systemReason(errno);
        return false; // the bytes are in the file; only the sync is retried
    }
    // Reset only after the sync has succeeded. Until then it equals the record's size, which is
    // what lets a retry pass over the loop above.
    m_headWritten = 0;
    return true;
}

// Queues the row behind those that failed earlier, then writes from the oldest on, so rows reach
// the file in the order they were given. A row leaves the queue only once append() has succeeded,
// which keeps the half-written one first, as append() needs. If row 5 failed, the call with row 6
// finishes row 5 and then writes row 6. A failed row must not be given again, or it would be
// queued twice.
bool RowQueue::write(const QByteArray &row, QString *reason)
{
    m_pending.append(row);
    while (!m_pending.isEmpty()) {
        if (!m_file->append(m_pending.first(), reason))
            return false;
        m_pending.removeFirst();
    }
    return true;
}

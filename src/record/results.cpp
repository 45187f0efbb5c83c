#include "results.h"

#include "csv.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

template <typename T> QString optionalNumber(const std::optional<T> &value)
{
    return value ? QString::number(*value) : QString();
}

QString optionalDecimal(const std::optional<double> &value)
{
    return value ? decimalText(*value) : QString();
}

// The results file's columns, in file order, each with how a row writes it. Every header the
// program has written is a beginning of this list: a new column goes at its end, with its cell
// here and its value in TrialRecord, and kHeaderColumns gains the new count.
struct ResultsColumn
{
    const char *name;
    QString (*cell)(const TrialRecord &);
};

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

const ResultsColumn kResultsColumns[] = {
    {"participant", [](const TrialRecord &r) { return r.participant; }},
    {"session", [](const TrialRecord &r) { return optionalNumber(r.session); }},
    {"run_started", [](const TrialRecord &r) { return isoTimestamp(r.runStarted); }},
    {"trial", [](const TrialRecord &r) { return QString::number(r.trial); }},
    {"trial_started", [](const TrialRecord &r) { return isoTimestamp(r.trialStarted); }},
    {"start_field", [](const TrialRecord &r) { return QString::number(r.startField); }},
    {"start_size", [](const TrialRecord &r) { return QString::number(r.startSize); }},
    {"test_side", [](const TrialRecord &r) { return QString::number(r.testSide); }},
    {"inducing_side", [](const TrialRecord &r) { return QString::number(r.inducingSide); }},
    {"adjusted_size", [](const TrialRecord &r) { return optionalNumber(r.adjustedSize); }},
    {"difference",
     [](const TrialRecord &r) {
         return r.adjustedSize ? QString::number(qint64{*r.adjustedSize} - r.testSide) : QString();
     }},
    {"trial_ms", [](const TrialRecord &r) { return QString::number(r.trialMs); }},
    {"first_change_ms", [](const TrialRecord &r) { return optionalNumber(r.firstChangeMs); }},
    {"last_change_ms", [](const TrialRecord &r) { return optionalNumber(r.lastChangeMs); }},
    {"steps_up", [](const TrialRecord &r) { return QString::number(r.stepsUp); }},
    {"steps_down", [](const TrialRecord &r) { return QString::number(r.stepsDown); }},
    {"reversals", [](const TrialRecord &r) { return QString::number(r.reversals); }},
    {"edited", [](const TrialRecord &r) { return flag(r.edited); }},
    {"ended_by",
     [](const TrialRecord &r) {
         return r.endedBy == EndedBy::Next ? QStringLiteral("next") : QStringLiteral("close");
     }},
    {"seed", [](const TrialRecord &r) { return QString::number(r.seed); }},
    {"scale_factor", [](const TrialRecord &r) { return decimalText(r.scaleFactor); }},
    {"px_per_mm", [](const TrialRecord &r) { return optionalDecimal(r.pxPerMm); }},
    {"viewing_distance_mm", [](const TrialRecord &r) { return optionalDecimal(r.viewingDistanceMm); }},
    {"version", [](const TrialRecord &r) { return r.version; }},
    // Since the observer's display and the design file.
    {"display",
     [](const TrialRecord &r) {
         return r.display == DisplayKind::Window     ? QStringLiteral("window")
                : r.display == DisplayKind::Observer ? QStringLiteral("observer")
                                                     : QStringLiteral("simulated");
     }},
    {"condition", [](const TrialRecord &r) { return r.condition; }},
    {"block", [](const TrialRecord &r) { return QString::number(r.block); }},
    {"practice", [](const TrialRecord &r) { return flag(r.practice); }},
    {"test_position",
     [](const TrialRecord &r) { return r.testOnRight ? QStringLiteral("right") : QStringLiteral("left"); }},
    // Since forced choice. The method comes last: a row cut short inside it or before it never
    // reads as whole, since no method's name begins another's.
    {"comparison_size", [](const TrialRecord &r) { return optionalNumber(r.comparisonSize); }},
    {"response",
     [](const TrialRecord &r) {
         return !r.respondedRight ? QString() : *r.respondedRight ? QStringLiteral("right") : QStringLiteral("left");
     }},
    {"comparison_larger",
     [](const TrialRecord &r) { return r.comparisonLarger ? flag(*r.comparisonLarger) : QString(); }},
    {"response_ms", [](const TrialRecord &r) { return optionalNumber(r.responseMs); }},
    {"track", [](const TrialRecord &r) { return optionalNumber(r.track); }},
    {"exposure_ms", [](const TrialRecord &r) { return optionalNumber(r.exposureMs); }},
    {"break_ms", [](const TrialRecord &r) { return optionalNumber(r.breakMs); }},
    {"counterbalance_cell", [](const TrialRecord &r) { return optionalNumber(r.counterbalanceCell); }},
    {"resumed", [](const TrialRecord &r) { return flag(r.resumed); }},
    {"method", [](const TrialRecord &r) { return methodName(r.method); }},
};

// How many of the columns each header the program has written holds, the oldest first; the last
// is the header of new files.
constexpr qsizetype kHeaderColumns[] = {24, 29, 39};
static_assert(kHeaderColumns[std::size(kHeaderColumns) - 1] == qsizetype(std::size(kResultsColumns)));

} // namespace

const QList<QStringList> &resultsHeaders()
{
    static const QList<QStringList> headers = [] {
        QStringList all;
        for (const ResultsColumn &column : kResultsColumns)
            all << QLatin1String(column.name);
        QList<QStringList> made;
        for (qsizetype count : kHeaderColumns)
            made << all.mid(0, count);
        return made;
    }();
    return headers;
}

const QStringList &resultsColumns()
{
    return resultsHeaders().last();
}

const QStringList &previousResultsColumns()
{
    return resultsHeaders()[resultsHeaders().size() - 2];
}

QByteArray resultsHeader()
{
    return csvRecord(resultsColumns());
}

QString isoTimestamp(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

QString decimalText(double value)
{
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

QStringList TrialRecord::fields() const
{
    QStringList cells;
    cells.reserve(qsizetype(std::size(kResultsColumns)));
    for (const ResultsColumn &column : kResultsColumns)
        cells << column.cell(*this);
    return cells;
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

namespace {

// A new name in a folder reaches the disk only with the folder; the folder may be new too (data/),
// so its own folder is synced as well.
void syncFoldersOf(const QByteArray &path)
{
    QByteArray dir = path;
    for (int level = 0; level < 2; ++level) {
        const qsizetype slash = dir.lastIndexOf('/');
        dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : dir.left(slash);
        const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        if (dir == "." || dir == "/")
            break;
        if (level == 0 && dir.lastIndexOf('/') < 0)
            dir = "./" + dir; // so that the next round finds "." as its folder
    }
}

// Reads [at, at + length) of an open file whole; false when it is shorter or unreadable.
bool preadAll(int fd, qint64 at, qsizetype length, char *into)
{
    for (qsizetype done = 0; done < length;) {
        const ssize_t n = ::pread(fd, into + done, static_cast<size_t>(length - done), at + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Whether the file ends inside a quoted field. Quote marks open and close fields and come in
// pairs inside them, so an odd number of them in the whole file leaves one open. The file is read
// in pieces: a long one costs time, never memory.
bool quoteLeftOpen(int fd, qint64 size, bool *open)
{
    constexpr qsizetype kPiece = 256 * 1024;
    QByteArray piece(kPiece, Qt::Uninitialized);
    bool odd = false;
    for (qint64 at = 0; at < size;) {
        const ssize_t n = ::pread(fd, piece.data(), static_cast<size_t>(std::min<qint64>(kPiece, size - at)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // shorter than it was a moment ago: we hold the lock, so never ours
            return false;
        }
        odd ^= (std::count(piece.constData(), piece.constData() + n, '"') % 2) != 0;
        at += n;
    }
    *open = odd;
    return true;
}

} // namespace

bool ResultsFile::open(const QString &path, QString *error, bool mustBeNew)
{
    m_path = path;
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || native.contains('\0')) {
        *error = QStringLiteral("%1: not a file name").arg(path);
        return false;
    }
    // Non-blocking, so that a FIFO given by mistake cannot hang the start; checked just below.
    const int flags = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (mustBeNew ? O_EXCL : 0);
    const int fd = ::open(native.constData(), flags, 0644);
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(path, systemReason(errno));
        return false;
    }
    m_fd = fd;
    // A new file that could not be made whole (a full disk refused its header) is taken away
    // again, so that a later try under the same name starts from nothing and none is left empty.
    struct RemoveUnlessKept
    {
        const char *path;
        ~RemoveUnlessKept()
        {
            if (path)
                ::unlink(path);
        }
    } removeUnlessKept{mustBeNew ? native.constData() : nullptr};
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = QStringLiteral("%1: not a regular file").arg(path);
        return false;
    }
    ::fcntl(fd, F_SETFL, O_RDWR | O_APPEND);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *error = errno == EWOULDBLOCK ? QStringLiteral("%1: in use by another running program").arg(path)
                                      : QStringLiteral("%1: cannot be locked: %2").arg(path, systemReason(errno));
        return false;
    }
    m_size = st.st_size;

    auto appendOrFail = [&](const QByteArray &bytes) {
        QString reason;
        if (append(bytes, &reason))
            return true;
        *error = QStringLiteral("%1: %2").arg(path, reason);
        return false;
    };
    const QByteArray header = resultsHeader();
    if (st.st_size == 0) {
        if (!appendOrFail(header))
            return false;
        removeUnlessKept.path = nullptr;
        syncFoldersOf(native);
        return true;
    }
    // The first line must be our header, byte for byte: formats are never mixed.
    QByteArray first(header.size(), '\0');
    const ssize_t got = ::pread(fd, first.data(), static_cast<size_t>(first.size()), 0);
    if (got != static_cast<ssize_t>(first.size()) || first != header) {
        first.resize(std::max<qsizetype>(0, got));
        // Any earlier header: the longest that the file's first line begins with.
        qsizetype earlier = 0;
        for (const QStringList &columns : resultsHeaders())
            if (columns.size() < resultsColumns().size() && first.startsWith(csvRecord(columns)))
                earlier = columns.size();
        *error = earlier > 0
                     ? QStringLiteral("%1: the file was written by an earlier version of this program, whose rows have "
                                      "%2 columns less; it is kept as it is: record to a new file")
                           .arg(path, QString::number(resultsColumns().size() - earlier))
                     : QStringLiteral("%1: the file's header is not this program's results header").arg(path);
        return false;
    }
    // A row cut short by a crash mid-write is closed, so that it stays one row, which the summary
    // reports by its line and leaves out, and the rows that follow stay whole: a quoted field it
    // leaves open gets its closing quote (else the next rows would be read as part of it), then a
    // line end. A cut right after the CR needs only the LF.
    bool inQuotes = false;
    if (!quoteLeftOpen(fd, st.st_size, &inQuotes)) {
        *error = QStringLiteral("%1: %2").arg(path, systemReason(errno));
        return false;
    }
    char last = '\0';
    if (::pread(fd, &last, 1, st.st_size - 1) != 1) {
        *error = QStringLiteral("%1: %2").arg(path, systemReason(errno));
        return false;
    }
    if (inQuotes)
        return appendOrFail(QByteArrayLiteral("\"\r\n"));
    if (last != '\n')
        return appendOrFail(last == '\r' ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n"));
    return true;
}

ResultsFile::Loss ResultsFile::loss() const
{
    if (m_fd < 0)
        return Loss::None;
    struct stat byPath
    {
    };
    struct stat held
    {
    };
    if (::fstat(m_fd, &held) != 0)
        return Loss::None; // nothing to tell; the write will say what is wrong
    if (::stat(QFile::encodeName(m_path).constData(), &byPath) != 0)
        return errno == ENOENT ? Loss::Deleted : Loss::None;
    if (byPath.st_dev != held.st_dev || byPath.st_ino != held.st_ino)
        return Loss::Replaced;
    if (held.st_size < m_size)
        return Loss::Truncated;
    return Loss::None;
}

bool ResultsFile::append(const QByteArray &record, QString *reason)
{
    if (m_fd < 0) {
        *reason = QStringLiteral("the file is not open");
        return false;
    }
    // A row of an earlier attempt that could not be taken back: its rest first, so that the file
    // never holds a torn row followed by another.
    if (m_headWritten > 0 && m_headWritten < record.size() && !writeAll(record, reason))
        return false;
    if (m_headWritten == 0) {
        // The space first: where the file system can reserve it, a full disk fails here, before
        // any byte of the record is in the file. The size stays as it is.
        struct stat st
        {
        };
        if (::fstat(m_fd, &st) == 0 &&
            ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, st.st_size, static_cast<off_t>(record.size())) != 0 &&
            errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL && errno != EINTR) {
            *reason = systemReason(errno);
            return false;
        }
        // A reservation is no promise (a file-size limit, some file systems): a write cut short
        // is taken back, so that the file ends in whole rows and the row is written whole later.
        const qint64 before = m_size;
        if (!writeAll(record, reason)) {
            if (::ftruncate(m_fd, static_cast<off_t>(before)) == 0) {
                m_size = before;
                m_headWritten = 0;
            }
            return false;
        }
    }
    if (::fdatasync(m_fd) != 0) {
        *reason = systemReason(errno);
        return false; // the bytes are in the file; only the sync is retried
    }
    m_headWritten = 0;
    return true;
}

bool ResultsFile::writeAll(const QByteArray &record, QString *reason)
{
    while (m_headWritten < record.size()) {
        const ssize_t n =
            ::write(m_fd, record.constData() + m_headWritten, static_cast<size_t>(record.size() - m_headWritten));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *reason = systemReason(errno);
            return false;
        }
        m_headWritten += n;
        m_size += n;
    }
    return true;
}

QString recoveredResultsPath(const QString &lostPath, const QDateTime &now)
{
    QString base = lostPath;
    if (base.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        base.chop(4);
    return QStringLiteral("%1-recovered-%2.csv").arg(base, now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

bool ResultsFile::holds(qint64 end) const
{
    struct stat st
    {
    };
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 && st.st_size >= end;
}

bool ResultsFile::readBack(qint64 at, qsizetype length, char *into) const
{
    return m_fd >= 0 && preadAll(m_fd, at, length, into);
}

namespace {

// An unnamed file for the run's copy: in the results file's folder, else in the temporary folder,
// else in memory. -1 when none can be made.
int makeRunCopy(const QString &resultsPath)
{
    QByteArray folder = QFile::encodeName(resultsPath);
    const qsizetype slash = folder.lastIndexOf('/');
    folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : folder.left(slash);
    const char *temporary = std::getenv("TMPDIR");
    for (const QByteArray &dir : {folder, QByteArray(temporary && *temporary ? temporary : "/tmp")}) {
        const int fd = ::open(dir.constData(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
    }
    return ::memfd_create("zelqor-run-copy", MFD_CLOEXEC);
}

// The end of the last whole row in bytes that begin with a row: after its line end, which stands
// outside quotes (a quoted field may hold one).
qsizetype lastRowEnd(const char *bytes, qsizetype size)
{
    qsizetype end = 0;
    bool quoted = false;
    for (qsizetype k = 0; k < size; ++k) {
        if (bytes[k] == '"')
            quoted = !quoted;
        else if (bytes[k] == '\n' && !quoted)
            end = k + 1;
    }
    return end;
}

} // namespace

RowQueue::~RowQueue()
{
    if (m_copyFd >= 0)
        ::close(m_copyFd);
}

void RowQueue::keepCopy(const QByteArray &row)
{
    if (!m_copyTried) {
        m_copyTried = true;
        m_copyFd = makeRunCopy(m_file->path());
    }
    m_uncopied.append(row);
    if (m_copyFd < 0)
        return;
    // In order: a row the copy could not take holds every later one in memory until it can.
    while (!m_uncopied.isEmpty()) {
        const QByteArray &next = m_uncopied.first();
        qsizetype done = 0;
        while (done < next.size()) {
            const ssize_t n =
                ::pwrite(m_copyFd, next.constData() + done, static_cast<size_t>(next.size() - done), m_copySize + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return; // a torn row past m_copySize is overwritten by the next try
            done += n;
        }
        m_copySize += next.size();
        m_uncopied.removeFirst();
    }
}

template <typename Take> bool RowQueue::readWritten(Take take) const
{
    constexpr qsizetype kPiece = 256 * 1024;
    auto readPieces = [&](qint64 total, auto &&readAt) {
        QByteArray piece;
        for (qint64 at = 0; at < total;) {
            const qsizetype carried = piece.size();
            const qsizetype more = qsizetype(std::min<qint64>(kPiece, total - at));
            piece.resize(carried + more);
            if (!readAt(at, more, piece.data() + carried))
                return false;
            at += more;
            const qsizetype end = at == total ? piece.size() : lastRowEnd(piece.constData(), piece.size());
            if (end > 0) {
                if (!take(piece.left(end)))
                    return false;
                piece.remove(0, end);
            }
        }
        return true;
    };
    // The held file where it still has every byte the run wrote to it; the copy where it was cut.
    if (m_loss != ResultsFile::Loss::Truncated && m_file->holds(m_runFrom + m_runBytes))
        return readPieces(
            m_runBytes, [&](qint64 at, qsizetype n, char *into) { return m_file->readBack(m_runFrom + at, n, into); });
    if (!readPieces(m_copySize, [&](qint64 at, qsizetype n, char *into) { return preadAll(m_copyFd, at, n, into); }))
        return false;
    for (const QByteArray &row : m_uncopied)
        if (!take(row))
            return false;
    return true;
}

bool RowQueue::recover(ResultsFile::Loss loss, QString *reason)
{
    if (!m_lost)
        m_loss = loss;
    m_lost = true;
    const QString lostPath = m_file->path();
    auto fresh = std::make_unique<ResultsFile>();
    // Never over anything: a name that is taken gets a number.
    const QString first = recoveredResultsPath(lostPath, QDateTime::currentDateTime());
    QString path = first;
    QString error;
    for (int k = 2; !fresh->open(path, &error, true); ++k) {
        if (!QFile::exists(path) || k > 99) {
            *reason = error;
            return false;
        }
        fresh = std::make_unique<ResultsFile>();
        path = first.chopped(4) + QStringLiteral("-%1.csv").arg(k);
    }
    const qint64 runFrom = fresh->size();
    QString failure;
    const bool copied = readWritten([&](const QByteArray &rows) { return fresh->append(rows, &failure); }) &&
                        fresh->size() == runFrom + m_runBytes;
    if (!copied) {
        *reason = failure.isEmpty() ? QStringLiteral("the rows written so far cannot be read back") : failure;
        // A part-made copy is of no use: the next write starts again from nothing.
        ::unlink(QFile::encodeName(path).constData());
        return false;
    }
    m_ownFile = std::move(fresh);
    m_file = m_ownFile.get();
    m_runFrom = runFrom;
    m_lost = false;
    m_loss = ResultsFile::Loss::None;
    m_recovery = Recovery{lostPath, loss, path};
    return true;
}

bool RowQueue::write(const QByteArray &row, QString *reason)
{
    m_pending.append(row);
    if (!m_file) {
        *reason = QStringLiteral("nothing is recorded");
        return false;
    }
    if (const ResultsFile::Loss loss = m_file->loss(); loss != ResultsFile::Loss::None || m_lost) {
        if (!recover(loss, reason))
            return false;
    }
    if (m_runFrom < 0)
        m_runFrom = m_file->size();
    while (!m_pending.isEmpty()) {
        if (!m_file->append(m_pending.first(), reason))
            return false;
        m_runBytes += m_pending.first().size();
        keepCopy(m_pending.takeFirst());
    }
    return true;
}

QList<QByteArray> RowQueue::unwritten() const
{
    if (!m_lost)
        return m_pending;
    QList<QByteArray> rows;
    const bool read = readWritten([&](const QByteArray &piece) {
        // Whole rows, each ending in its line end outside quotes.
        qsizetype from = 0;
        bool inQuotes = false;
        for (qsizetype k = 0; k < piece.size(); ++k) {
            if (piece[k] == '"')
                inQuotes = !inQuotes;
            else if (piece[k] == '\n' && !inQuotes) {
                rows.append(piece.mid(from, k + 1 - from));
                from = k + 1;
            }
        }
        if (from < piece.size())
            rows.append(piece.mid(from));
        return true;
    });
    if (!read)
        rows.clear(); // unreadable: what is queued is still given
    return rows + m_pending;
}

// The reader works on bytes as they arrive: each line's length is checked as it comes and whole
// records are parsed in batches, so that a file with no end of line is refused after its first
// 64 KiB and a large file never has all of its fields in memory at once.
#include "resultsreader.h"

#include "csv.h"
#include "options.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kBatchBytes = 256 * 1024;
constexpr qsizetype kReadChunkBytes = 64 * 1024;
// A cell quoted in a message is cut to this many characters.
constexpr qsizetype kShownCellChars = 40;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A cell as a message quotes it: a terminal takes control characters as commands (and a NUL
// would end the line for many tools), so they are shown as \xNN; a long cell is cut.
QString shown(const QString &cell)
{
    QString text;
    for (const QChar c : cell.left(kShownCellChars)) {
        if (c.category() == QChar::Other_Control)
            text += QStringLiteral("\\x") + QStringLiteral("%1").arg(c.unicode(), 2, 16, QChar(u'0')).toUpper();
        else
            text += c;
    }
    if (cell.size() > kShownCellChars)
        text += QStringLiteral("...");
    return text;
}

// Decimal digits with an optional minus and nothing else: no sign, space, NUL or trailing text.
std::optional<qint64> integerCell(const QString &text, qint64 low, qint64 high)
{
    const qsizetype start = text.startsWith(u'-') ? 1 : 0;
    if (text.size() == start || text.size() > 20)
        return std::nullopt;
    for (qsizetype k = start; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9')
            return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok); // only digits are left: the whole text is read
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> int32Cell(const QString &text)
{
    const auto value = integerCell(text, INT32_MIN, INT32_MAX);
    return value ? std::optional<std::int32_t>(std::int32_t(*value)) : std::nullopt;
}

// A decimal as decimalText() writes it (3.78, 573, 1e+05), with an optional minus.
std::optional<double> decimalCell(const QString &text)
{
    static const QRegularExpression decimal(
        QStringLiteral("^-?(?:[0-9]+(?:\\.[0-9]+)?|\\.[0-9]+)(?:[eE][-+]?[0-9]{1,4})?$"));
    if (text.size() > 64 || !decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Where each column the reader uses is in this file's header; -1 where the header lacks it.
struct Columns
{
    int count = 0;
    int participant, trial, startSize, testSide, inducingSide, adjustedSize, firstChangeMs, endedBy, pxPerMm,
        viewingDistanceMm, condition, block, practice, testPosition;
};

Columns columnsOf(const QStringList &header)
{
    auto at = [&header](const char *name) { return int(header.indexOf(QLatin1String(name))); };
    return {
        int(header.size()),        at("participant"),   at("trial"),           at("start_size"), at("test_side"),
        at("inducing_side"),       at("adjusted_size"), at("first_change_ms"), at("ended_by"),   at("px_per_mm"),
        at("viewing_distance_mm"), at("condition"),     at("block"),           at("practice"),   at("test_position")};
}

// The parser behind both readers: bytes go in as they arrive, are checked line by line, and are
// parsed as whole records once enough of them have come.
class ResultsParser
{
public:
    explicit ResultsParser(const QString &path) : m_path(path) {}

    // False once the file is refused; nothing more needs to be given then.
    bool feed(const char *bytes, qsizetype size);
    ResultsReading finish();
    // A fault of the file as a whole (line 0): missing, unreadable, not a regular file.
    void failWhole(const QString &what) { fail(0, what); }

private:
    bool failed() const { return !m_result.error.isEmpty(); }
    bool fail(qint64 line, const QString &what)
    {
        m_result.error = QStringLiteral("%1:%2: %3").arg(m_path, QString::number(line), what);
        return false;
    }
    // What comes before the long line is parsed first, so that the first fault in the file is
    // the one reported.
    bool refuseLongLine()
    {
        if (!parseUpTo(m_boundary))
            return false;
        return fail(m_line, QStringLiteral("line longer than %1 bytes").arg(kMaxResultsLineBytes));
    }
    qsizetype lineLength() const { return m_lineBytes - (m_lastWasCr ? 1 : 0); }
    bool parseUpTo(qsizetype end);
    bool takeHeader(const CsvRecord &record);
    bool takeRow(const CsvRecord &record, qint64 line);
    bool leaveOut(qint64 line, const QString &what)
    {
        if (++m_leftOut <= kMaxLeftOutWarnings)
            m_result.warnings << QStringLiteral("%1:%2: warning: %3; a row cut short, left out")
                                     .arg(m_path, QString::number(line), what);
        return true;
    }

    QString m_path;
    QByteArray m_pending;         // bytes not parsed yet
    qsizetype m_scanned = 0;      // of m_pending, the bytes already checked
    qsizetype m_boundary = 0;     // of m_pending, the end of the last whole record
    qint64 m_boundaryLine = 1;    // the line that begins at m_boundary
    qint64 m_pendingLine = 1;     // the line m_pending begins on
    bool m_pendingAtStart = true; // m_pending begins the file
    qint64 m_line = 1;            // the line being checked
    qsizetype m_lineBytes = 0;    // its bytes so far, a carriage return included
    bool m_lastWasCr = false;
    bool m_inQuotes = false;
    std::optional<Columns> m_columns; // once the header is read
    qint64 m_leftOut = 0;
    ResultsReading m_result;
};

bool ResultsParser::feed(const char *bytes, qsizetype size)
{
    if (failed())
        return false;
    m_pending.append(bytes, size);
    for (qsizetype k = m_scanned; k < m_pending.size(); ++k) {
        const char c = m_pending.at(k);
        if (c == '\n') {
            if (lineLength() > kMaxResultsLineBytes)
                return refuseLongLine();
            ++m_line;
            m_lineBytes = 0;
            m_lastWasCr = false;
            if (!m_inQuotes) {
                m_boundary = k + 1;
                m_boundaryLine = m_line;
            }
            continue;
        }
        // Quotes open and close fields and come in pairs inside them: after an even number of
        // them a line end ends the record.
        if (c == '"')
            m_inQuotes = !m_inQuotes;
        ++m_lineBytes;
        m_lastWasCr = c == '\r';
        if (m_lineBytes > kMaxResultsLineBytes + 1) // too long even if a CRLF comes next
            return refuseLongLine();
    }
    m_scanned = m_pending.size();
    if (m_boundary >= kBatchBytes)
        return parseUpTo(m_boundary);
    return true;
}

bool ResultsParser::parseUpTo(qsizetype end)
{
    if (end == 0)
        return true;
    // parseCsv (and the decoder under it) skip a byte order mark at the start of what they are
    // given, as they should only at the start of the file. A later batch is given after a line
    // feed of its own, whose empty record is dropped, so that a participant's ID that begins with
    // one keeps it.
    const int lead = m_pendingAtStart ? 0 : 1;
    const QByteArray batch = lead ? '\n' + m_pending.left(end) : m_pending.left(end);
    QList<CsvRecord> records;
    int errorLine = 0;
    QString why;
    if (!parseCsv(batch, &records, &errorLine, &why))
        return fail(m_pendingLine + errorLine - 1 - lead, why);
    for (qsizetype k = lead; k < records.size(); ++k) {
        const qint64 line = m_pendingLine + records[k].line - 1 - lead;
        if (!(m_columns ? takeRow(records[k], line) : takeHeader(records[k])))
            return false;
    }
    m_pending.remove(0, end);
    m_scanned -= end;
    m_boundary = 0;
    m_pendingLine = m_boundaryLine;
    m_pendingAtStart = false;
    return true;
}

bool ResultsParser::takeHeader(const CsvRecord &record)
{
    if (record.fields != resultsColumns() && record.fields != previousResultsColumns())
        return fail(1, QStringLiteral("not a results file of this program (the header differs)"));
    m_columns = columnsOf(record.fields);
    return true;
}

bool ResultsParser::takeRow(const CsvRecord &r, qint64 line)
{
    const Columns &columns = *m_columns;
    auto fail = [&](const QString &what) { return this->fail(line, what); };
    // A crash while the row was written leaves its beginning; the rows before and after it are
    // whole and still count.
    if (r.fields.size() < columns.count)
        return leaveOut(line, QStringLiteral("%1 fields, expected %2").arg(r.fields.size()).arg(columns.count));
    if (r.fields.size() != columns.count)
        return fail(QStringLiteral("%1 fields, expected %2").arg(r.fields.size()).arg(columns.count));
    // A column the header lacks (the previous header's) reads as empty.
    auto cell = [&r](int column) { return column < 0 ? QString() : r.fields[column]; };

    RecordedTrial t;
    t.participant = cell(columns.participant);
    const QString trial = cell(columns.trial);
    const auto trialNumber = int32Cell(trial);
    if (!trialNumber || *trialNumber < 1)
        return fail(QStringLiteral("trial '%1' is not a trial number").arg(shown(trial)));
    const auto start = int32Cell(cell(columns.startSize));
    const auto test = int32Cell(cell(columns.testSide));
    const auto inducing = int32Cell(cell(columns.inducingSide));
    if (!start || !test || !inducing)
        return fail(QStringLiteral("start_size, test_side and inducing_side must be integers"));
    t.trial = *trialNumber;
    t.startSize = *start;
    t.testSide = *test;
    t.inducingSide = *inducing;
    if (const QString adjusted = cell(columns.adjustedSize); !adjusted.isEmpty()) {
        t.adjustedSize = int32Cell(adjusted);
        if (!t.adjustedSize)
            return fail(QStringLiteral("adjusted_size '%1' is not an integer").arg(shown(adjusted)));
    }
    if (const QString firstChange = cell(columns.firstChangeMs); !firstChange.isEmpty()) {
        t.firstChangeMs = integerCell(firstChange, 0, INT64_MAX);
        if (!t.firstChangeMs)
            return fail(QStringLiteral("first_change_ms '%1' is not a number of milliseconds").arg(shown(firstChange)));
    }
    const QString endedBy = cell(columns.endedBy);
    if (endedBy == u"next")
        t.endedBy = EndedBy::Next;
    else if (endedBy == u"close")
        t.endedBy = EndedBy::Close;
    else
        return fail(QStringLiteral("ended_by '%1' is neither next nor close").arg(shown(endedBy)));

    // A calibration is a positive number within what the program's options take: anything else is
    // a mistake in the file, not a screen or a chin rest.
    auto calibration = [&](int column, const char *name, double low, double high, std::optional<double> *out) {
        const QString text = cell(column);
        if (text.isEmpty())
            return true;
        const auto value = decimalCell(text);
        if (!value || *value <= 0)
            return fail(QStringLiteral("%1 '%2' is not a positive number").arg(QLatin1String(name), shown(text)));
        if (*value < low || *value > high)
            return fail(QStringLiteral("%1 '%2' is outside the range %3 to %4")
                            .arg(QLatin1String(name), shown(text), QString::number(low), QString::number(high)));
        *out = value;
        return true;
    };
    if (!calibration(columns.pxPerMm, "px_per_mm", kMinPxPerMm, kMaxPxPerMm, &t.pxPerMm) ||
        !calibration(columns.viewingDistanceMm, "viewing_distance_mm", kMinViewingDistanceMm, kMaxViewingDistanceMm,
                     &t.viewingDistanceMm))
        return false;

    t.condition = cell(columns.condition);
    if (columns.block >= 0) {
        const QString block = cell(columns.block);
        const auto number = integerCell(block, 0, INT32_MAX);
        if (!number)
            return fail(QStringLiteral("block '%1' is not a block number").arg(shown(block)));
        t.block = int(*number);
    }
    if (columns.practice >= 0) {
        const QString practice = cell(columns.practice);
        if (practice != u"0" && practice != u"1")
            return fail(QStringLiteral("practice '%1' is neither 0 nor 1").arg(shown(practice)));
        t.practice = practice == u"1";
    }
    if (columns.testPosition >= 0) {
        const QString position = cell(columns.testPosition);
        if (position != u"left" && position != u"right") {
            // The last cell cut short is a row cut short, as surely as a missing field is.
            const bool last = columns.testPosition == columns.count - 1;
            if (last && (QStringLiteral("left").startsWith(position) || QStringLiteral("right").startsWith(position)))
                return leaveOut(line, QStringLiteral("test_position '%1' is cut short").arg(position));
            return fail(QStringLiteral("test_position '%1' is neither left nor right").arg(shown(position)));
        }
        t.testOnRight = position == u"right";
    }
    m_result.trials.append(t);
    return true;
}

ResultsReading ResultsParser::finish()
{
    if (!failed()) {
        if (lineLength() > kMaxResultsLineBytes)
            refuseLongLine();
        else if (parseUpTo(m_pending.size()) && !m_columns)
            fail(1, QStringLiteral("not a results file of this program (the header differs)"));
    }
    if (failed()) {
        m_result.trials.clear();
        m_result.warnings.clear();
    } else if (m_leftOut > kMaxLeftOutWarnings) {
        m_result.warnings << QStringLiteral("%1: warning: %2 more rows cut short, left out")
                                 .arg(m_path, QString::number(m_leftOut - kMaxLeftOutWarnings));
    }
    return std::move(m_result);
}

} // namespace

ResultsReading readResults(const QString &path, const QByteArray &data)
{
    ResultsParser parser(path);
    parser.feed(data.constData(), data.size());
    return parser.finish();
}

ResultsReading readResultsFile(const QString &path)
{
    ResultsParser parser(path);
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || native.contains('\0')) {
        parser.failWhole(QStringLiteral("no such file"));
        return parser.finish();
    }
    // Non-blocking, so that a FIFO cannot hang the open; fstat then refuses it, and devices such
    // as /dev/zero that would never end.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        parser.failWhole(error == ENOENT || error == ENOTDIR
                             ? QStringLiteral("no such file")
                             : QStringLiteral("cannot be read (%1)").arg(systemReason(error)));
        return parser.finish();
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        parser.failWhole(QStringLiteral("cannot be read (%1)").arg(systemReason(errno)));
    } else if (!S_ISREG(st.st_mode)) {
        parser.failWhole(QStringLiteral("not a regular file"));
    } else {
        QByteArray chunk(kReadChunkBytes, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::read(fd, chunk.data(), size_t(chunk.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                parser.failWhole(QStringLiteral("cannot be read (%1)").arg(systemReason(errno)));
                break;
            }
            if (n == 0 || !parser.feed(chunk.constData(), n))
                break;
        }
    }
    ::close(fd);
    return parser.finish();
}

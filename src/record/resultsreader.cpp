// The reader works on bytes as they arrive: each line's length is checked as it comes, and whole
// records are split in batches straight from the bytes (splitCsv()), so that a file with no end of line is refused
// after its first 64 KiB, a large file is never in memory at once, and a row costs little more than reading its cells.
#include "resultsreader.h"

#include "calibration.h"
#include "common/errortext.h"
#include "common/orderedwork.h"
#include "common/visibletext.h"
#include "csv.h"

#include <QFile>

#include <algorithm>
#include <any>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype kBatchBytes = 256 * 1024;
constexpr qsizetype kReadChunkBytes = 256 * 1024;
// A cell quoted in a message is cut to this many characters.
constexpr qsizetype kShownCellChars = 40;

// A field's bytes, UTF-8, quotes already undone.
using Cell = std::string_view;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A cell as a message quotes it: control and invisible characters escaped (visibleText(), as
// every message of both programs shows them); a long cell is cut.
QString shown(Cell cell)
{
    const QString whole = csvText(cell);
    QString text = visibleText(QStringView(whole).left(kShownCellChars));
    if (whole.size() > kShownCellChars)
        text += QStringLiteral("...");
    return text;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Decimal digits with an optional minus and nothing else: no sign, space, NUL or trailing text.
std::optional<qint64> integerCell(Cell text, qint64 low, qint64 high)
{
    const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == start || text.size() > 20 || !std::all_of(text.begin() + start, text.end(), isDigit))
        return std::nullopt;
    qint64 value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> int32Cell(Cell text)
{
    const auto value = integerCell(text, INT32_MIN, INT32_MAX);
    return value ? std::optional<std::int32_t>(std::int32_t(*value)) : std::nullopt;
}

// A decimal as decimalText() writes it (3.78, 573, 1e+05), with an optional minus: digits with an
// optional fraction, or a fraction alone, then an optional exponent of one to four digits.
std::optional<double> decimalCell(Cell text)
{
    if (text.size() > 64)
        return std::nullopt;
    std::size_t k = 0;
    auto digits = [&](std::size_t most) {
        const std::size_t from = k;
        while (k < text.size() && isDigit(text[k]) && k - from < most)
            ++k;
        return k > from && (k == text.size() || !isDigit(text[k]));
    };
    if (k < text.size() && text[k] == '-')
        ++k;
    const bool fractionAlone = k < text.size() && text[k] == '.';
    if (!fractionAlone && !digits(64))
        return std::nullopt;
    if (k < text.size() && text[k] == '.') {
        ++k;
        if (!digits(64))
            return std::nullopt;
    }
    if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        ++k;
        if (k < text.size() && (text[k] == '-' || text[k] == '+'))
            ++k;
        if (!digits(4))
            return std::nullopt;
    }
    if (k != text.size())
        return std::nullopt;
    double value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Where each column the reader uses is in this file's header; -1 where the header lacks it.
struct Columns
{
    int count = 0;
    int participant, session, runStarted, seed, trial, startSize, testSide, inducingSide, adjustedSize, firstChangeMs,
        endedBy, pxPerMm, viewingDistanceMm, condition, block, practice, testPosition, comparisonSize, comparisonLarger,
        track, method, trialMs, reversals, display;
};

Columns columnsOf(const QStringList &header)
{
    auto at = [&header](const char *name) { return int(header.indexOf(QLatin1String(name))); };
    return {int(header.size()),
            at("participant"),
            at("session"),
            at("run_started"),
            at("seed"),
            at("trial"),
            at("start_size"),
            at("test_side"),
            at("inducing_side"),
            at("adjusted_size"),
            at("first_change_ms"),
            at("ended_by"),
            at("px_per_mm"),
            at("viewing_distance_mm"),
            at("condition"),
            at("block"),
            at("practice"),
            at("test_position"),
            at("comparison_size"),
            at("comparison_larger"),
            at("track"),
            at("method"),
            at("trial_ms"),
            at("reversals"),
            at("display")};
}

// A message about one line of a file, its line counted from the beginning of what was parsed; line
// 0 is the file as a whole.
struct LineNote
{
    qint64 line = 0;
    QString what;
};

// What parsing some lines of a file gave: its rows, or the first fault, and the rows left out.
struct ParsedLines
{
    QList<RecordedTrial> trials;
    std::optional<LineNote> fault;
    std::vector<LineNote> leftOutNotes; // the first kMaxLeftOutWarnings rows left out, and why
    qint64 leftOut = 0;
    qint64 lineEnds = 0; // the line ends parsed: what the next lines' numbers begin after
    std::optional<Columns> columns;
    std::any prepared; // what the caller made of the rows on the piece's thread
};

// "FILE:LINE: what", "FILE: what" for the file as a whole; `path` as messages show it.
QString lineMessage(const QString &path, const LineNote &note, qint64 lineOffset)
{
    if (note.line == 0)
        return QStringLiteral("%1: %2").arg(path, note.what);
    return QStringLiteral("%1:%2: %3").arg(path, QString::number(note.line + lineOffset), note.what);
}

QString leftOutWarning(const QString &path, const LineNote &note, qint64 lineOffset)
{
    return QStringLiteral("%1:%2: warning: %3; a row cut short, left out")
        .arg(path, QString::number(note.line + lineOffset), note.what);
}

QString moreLeftOutWarning(const QString &path, qint64 leftOut)
{
    return QStringLiteral("%1: warning: %2 more rows cut short, left out")
        .arg(path, QString::number(leftOut - kMaxLeftOutWarnings));
}

// The parser behind every reader: bytes go in as they arrive, are checked line by line, and are
// parsed as whole records once enough of them have come. It reads a whole file from its header,
// or, given the header's columns, lines from the middle of one (their numbers then counted from
// 1). Each row read goes into the trials.
class ResultsParser
{
public:
    ResultsParser() = default;
    explicit ResultsParser(const Columns &columns) : m_columns(columns), m_pendingAtStart(false) {}

    // Room for this many rows, so that the rows of a piece are not moved as they come.
    void reserve(qsizetype rows) { m_result.trials.reserve(rows); }
    // False once the file is refused; nothing more needs to be given then.
    bool feed(const char *bytes, qsizetype size);
    ParsedLines finish();
    // A fault of the file as a whole, without a line: missing, unreadable, not a regular file.
    void failWhole(const QString &what) { fail(0, what); }

private:
    bool failed() const { return m_result.fault.has_value(); }
    bool fail(qint64 line, const QString &what)
    {
        m_result.fault = LineNote{line, what};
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
    // The line that began at m_boundary has ended, the next one begins at `next`; the scan goes on
    // at `resume` (where the pending bytes have moved).
    bool endLine(qsizetype next, qsizetype textEnd, qsizetype *resume);
    // Leaves out the line from m_boundary to `end` (its text up to `textEnd`), which ends inside
    // quotes or inside a character; refuses the file when the line is not the beginning of a row.
    bool dropTornLine(qint64 line, qsizetype textEnd, qsizetype end);
    bool parseUpTo(qsizetype end);
    bool takeRecord(qint64 line, const CsvCells &cells);
    bool takeHeader();
    bool takeRow(qint64 line);
    bool leaveOut(qint64 line, const QString &what)
    {
        if (++m_result.leftOut <= kMaxLeftOutWarnings)
            m_result.leftOutNotes.push_back({line, what});
        return true;
    }
    // The text of a cell that repeats from row to row (a participant, a condition): made once.
    QString repeatedText(Cell cell);
    // The same for a cell that is the same in every row of a run (its start, seed and session):
    // the last row's text, else made anew.
    struct LastText
    {
        std::string bytes;
        QString text;
    };
    static const QString &runText(Cell cell, LastText *last)
    {
        if (cell != last->bytes) {
            last->bytes = cell;
            last->text = csvText(cell);
        }
        return last->text;
    }
    LastText m_lastSession, m_lastRunStarted, m_lastSeed;

    std::optional<Columns> m_columns;                     // once the header is read
    QByteArray m_pending;                                 // bytes not parsed yet
    qsizetype m_scanned = 0;                              // of m_pending, the bytes already checked
    qsizetype m_boundary = 0;                             // of m_pending, the end of the last whole record
    qint64 m_boundaryLine = 1;                            // the line that begins at m_boundary
    qint64 m_pendingLine = 1;                             // the line m_pending begins on
    bool m_pendingAtStart = true;                         // m_pending begins the file
    qint64 m_line = 1;                                    // the line being checked
    qsizetype m_lineBytes = 0;                            // its bytes so far, without the line end
    bool m_lastWasCr = false;                             // the bytes so far end in a CR, which an LF may follow
    bool m_inQuotes = false;                              // after an odd number of quotes on the line
    const CsvCells *m_cells = nullptr;                    // the record being read
    std::vector<std::pair<std::string, QString>> m_texts; // what repeatedText() made
    struct LastDecimal
    {
        std::string text;
        std::optional<double> value;
    };
    LastDecimal m_lastPxPerMm, m_lastDistance; // the last calibration read, as text and as a value
    ParsedLines m_result;
};

bool ResultsParser::feed(const char *bytes, qsizetype size)
{
    if (failed())
        return false;
    m_pending.append(bytes, size);
    qsizetype k = m_scanned;
    while (k < m_pending.size()) {
        const char *data = m_pending.constData();
        const qsizetype n = m_pending.size();
        if (m_lastWasCr) {
            // The CR that ended the bytes before ends the line, with the LF that follows it if any.
            m_lastWasCr = false;
            if (!endLine(data[k] == '\n' ? k + 1 : k, k - 1, &k))
                return false;
            continue;
        }
        const auto *lf = static_cast<const char *>(std::memchr(data + k, '\n', std::size_t(n - k)));
        const qsizetype lfAt = lf ? lf - data : n;
        const auto *cr = static_cast<const char *>(std::memchr(data + k, '\r', std::size_t(lfAt - k)));
        const qsizetype stop = cr ? cr - data : lfAt; // the end of the line's text
        // Quotes open and close fields and come in pairs inside them.
        for (const char *q = data + k;
             (q = static_cast<const char *>(std::memchr(q, '"', std::size_t(data + stop - q)))); ++q)
            m_inQuotes = !m_inQuotes;
        m_lineBytes += stop - k;
        if (m_lineBytes > kMaxResultsLineBytes)
            return refuseLongLine();
        if (cr && stop + 1 == n) { // a CR at the end of what has come: an LF may follow
            m_lastWasCr = true;
            k = n;
            break;
        }
        if (!cr && !lf) {
            k = n;
            break;
        }
        // A lone CR ends the line as CRLF and LF do.
        const qsizetype next = cr && stop + 1 == lfAt ? lfAt + 1 : stop + 1;
        if (!endLine(next, stop, &k))
            return false;
    }
    m_scanned = k;
    if (m_boundary >= kBatchBytes)
        return parseUpTo(m_boundary);
    return true;
}

namespace {

// The length of an incomplete UTF-8 sequence that ends the text: a write cut inside a character.
qsizetype cutCharacterBytes(const char *begin, const char *end)
{
    qsizetype tail = 0;
    while (tail < 3 && end - tail > begin && (static_cast<unsigned char>(end[-tail - 1]) & 0xC0) == 0x80)
        ++tail;
    if (end - tail == begin)
        return 0;
    const auto lead = static_cast<unsigned char>(end[-tail - 1]);
    const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return lead >= 0xC0 && tail + 1 < length ? tail + 1 : 0;
}

} // namespace

bool ResultsParser::endLine(qsizetype next, qsizetype textEnd, qsizetype *resume)
{
    const char *data = m_pending.constData();
    const bool torn = m_inQuotes || cutCharacterBytes(data + m_boundary, data + textEnd) > 0;
    m_inQuotes = false;
    m_lineBytes = 0;
    const qint64 line = m_line++;
    if (!torn) {
        m_boundary = next;
        m_boundaryLine = m_line;
        *resume = next;
        return true;
    }
    if (!dropTornLine(line, textEnd, next))
        return false;
    *resume = 0;
    return true;
}

bool ResultsParser::dropTornLine(qint64 line, qsizetype textEnd, qsizetype end)
{
    // No header holds a quote; a row does only in a quoted text cell, which never spans lines.
    if (!m_columns && m_boundary == 0)
        return fail(1, QStringLiteral("not a results file of this program (the header differs)"));
    const qsizetype begin = m_boundary;
    if (!parseUpTo(begin))
        return false;
    // parseUpTo() took everything before the torn line out of the pending bytes. What a later
    // session would make of it, its character and its quote closed, must be the beginning of a
    // row: anything else is a fault of the file, not a cut.
    const qsizetype textBytes = textEnd - begin;
    const qsizetype cut = cutCharacterBytes(m_pending.constData(), m_pending.constData() + textBytes);
    std::string closed(m_pending.constData(), std::size_t(textBytes - cut));
    bool inQuotes = false;
    for (const char c : closed)
        inQuotes = c == '"' ? !inQuotes : inQuotes;
    if (inQuotes)
        closed += '"';
    qint64 errorLine = 0;
    QString why;
    if (!splitCsv(
            closed, line, false, [](qint64, const CsvCells &) { return true; }, &errorLine, &why))
        return fail(errorLine, why);
    m_pending.remove(0, end - begin);
    m_scanned = 0;
    m_boundary = 0;
    m_pendingLine = m_boundaryLine = m_line;
    m_pendingAtStart = false;
    return leaveOut(line, inQuotes ? QStringLiteral("a quoted field is not closed at the line's end")
                                   : QStringLiteral("the line ends inside a character"));
}

bool ResultsParser::parseUpTo(qsizetype end)
{
    if (end == 0)
        return true;
    // A byte order mark is skipped at the start of the file only, so that a participant's ID that
    // begins with one keeps it.
    qint64 errorLine = 0;
    QString why;
    const auto take = [this](qint64 line, const CsvCells &cells) { return takeRecord(line, cells); };
    if (!splitCsv(std::string_view(m_pending.constData(), std::size_t(end)), m_pendingLine, m_pendingAtStart, take,
                  &errorLine, &why))
        return why.isEmpty() ? false : fail(errorLine, why);
    m_pending.remove(0, end);
    m_scanned -= end;
    m_boundary = 0;
    m_pendingLine = m_boundaryLine;
    m_pendingAtStart = false;
    return true;
}

bool ResultsParser::takeRecord(qint64 line, const CsvCells &cells)
{
    m_cells = &cells;
    return m_columns ? takeRow(line) : takeHeader();
}

bool ResultsParser::takeHeader()
{
    QStringList header;
    for (const Cell cell : *m_cells)
        header << csvText(cell);
    if (!resultsHeaders().contains(header))
        return fail(1, QStringLiteral("not a results file of this program (the header differs)"));
    m_columns = columnsOf(header);
    return true;
}

QString ResultsParser::repeatedText(Cell cell)
{
    // A file holds few participants and conditions, and rows of one participant come together.
    for (auto it = m_texts.rbegin(); it != m_texts.rend(); ++it)
        if (it->first == cell)
            return it->second;
    if (m_texts.size() >= 16)
        m_texts.erase(m_texts.begin());
    m_texts.emplace_back(std::string(cell), csvText(cell));
    return m_texts.back().second;
}

bool ResultsParser::takeRow(qint64 line)
{
    const Columns &columns = *m_columns;
    const CsvCells &cells = *m_cells;
    const int count = int(cells.size());
    auto fail = [&](const QString &what) { return this->fail(line, what); };
    // A crash while the row was written leaves its beginning; the rows before and after it are
    // whole and still count.
    if (count < columns.count)
        return leaveOut(line, QStringLiteral("%1 fields, expected %2").arg(count).arg(columns.count));
    if (count != columns.count)
        return fail(QStringLiteral("%1 fields, expected %2").arg(count).arg(columns.count));
    // A column the header lacks (the previous header's) reads as empty.
    auto cell = [&cells](int column) { return column < 0 ? Cell() : cells[std::size_t(column)]; };

    // Made in place; a row cut short takes it out again (a fault refuses the rows read with it).
    RecordedTrial &t = m_result.trials.emplace_back();
    const auto leaveRowOut = [&](const QString &what) {
        m_result.trials.removeLast();
        return leaveOut(line, what);
    };
    t.participant = repeatedText(cell(columns.participant));
    t.session = runText(cell(columns.session), &m_lastSession);
    t.runStarted = runText(cell(columns.runStarted), &m_lastRunStarted);
    t.seed = runText(cell(columns.seed), &m_lastSeed);
    const Cell trial = cell(columns.trial);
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
    if (const Cell adjusted = cell(columns.adjustedSize); !adjusted.empty()) {
        t.adjustedSize = int32Cell(adjusted);
        if (!t.adjustedSize)
            return fail(QStringLiteral("adjusted_size '%1' is not an integer").arg(shown(adjusted)));
    }
    if (const Cell firstChange = cell(columns.firstChangeMs); !firstChange.empty()) {
        t.firstChangeMs = integerCell(firstChange, 0, INT64_MAX);
        if (!t.firstChangeMs)
            return fail(QStringLiteral("first_change_ms '%1' is not a number of milliseconds").arg(shown(firstChange)));
    }
    const Cell endedBy = cell(columns.endedBy);
    if (endedBy == "next")
        t.endedBy = EndedBy::Next;
    else if (endedBy == "close")
        t.endedBy = EndedBy::Close;
    else
        return fail(QStringLiteral("ended_by '%1' is neither next nor close").arg(shown(endedBy)));

    // A calibration is a positive number within what the program's options take: anything else is
    // a mistake in the file, not a screen or a chin rest.
    auto calibration = [&](int column, const char *name, double low, double high, std::optional<double> *out) {
        const Cell text = cell(column);
        if (text.empty())
            return true;
        // A session writes the same calibration in every row: it is read once.
        LastDecimal &last = column == columns.pxPerMm ? m_lastPxPerMm : m_lastDistance;
        if (text != last.text) {
            last.text = text;
            last.value = decimalCell(text);
        }
        const auto value = last.value;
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

    if (const Cell condition = cell(columns.condition); !condition.empty())
        t.condition = repeatedText(condition);
    // Read for the data-quality screen only: a cell that is not a count is left as unknown.
    if (const Cell ms = cell(columns.trialMs); !ms.empty())
        t.trialMs = integerCell(ms, 0, INT64_MAX);
    if (const auto changes = integerCell(cell(columns.reversals), 0, INT32_MAX))
        t.reversals = int(*changes);
    if (const Cell display = cell(columns.display); !display.empty())
        t.display = repeatedText(display);
    if (columns.block >= 0) {
        const Cell block = cell(columns.block);
        const auto number = integerCell(block, 0, INT32_MAX);
        if (!number)
            return fail(QStringLiteral("block '%1' is not a block number").arg(shown(block)));
        t.block = int(*number);
    }
    if (columns.practice >= 0) {
        const Cell practice = cell(columns.practice);
        if (practice != "0" && practice != "1")
            return fail(QStringLiteral("practice '%1' is neither 0 nor 1").arg(shown(practice)));
        t.practice = practice == "1";
    }
    if (columns.testPosition >= 0) {
        const Cell position = cell(columns.testPosition);
        if (position != "left" && position != "right") {
            // The last cell cut short is a row cut short, as surely as a missing field is.
            const bool last = columns.testPosition == columns.count - 1;
            if (last && (Cell("left").starts_with(position) || Cell("right").starts_with(position)))
                return leaveRowOut(QStringLiteral("test_position '%1' is cut short").arg(csvText(position)));
            return fail(QStringLiteral("test_position '%1' is neither left nor right").arg(shown(position)));
        }
        t.testOnRight = position == "right";
    }
    if (columns.method >= 0) {
        const Cell name = cell(columns.method);
        const std::optional<Method> method = methodNamed(name);
        if (!method) {
            // The last cell cut short is a row cut short, as surely as a missing field is: no
            // method's name begins another's, and none is empty.
            if (columns.method == columns.count - 1)
                for (Method m : {Method::Adjustment, Method::Constant, Method::Staircase, Method::Quest})
                    if (methodName(m).toLatin1().startsWith(QByteArray(name.data(), qsizetype(name.size()))))
                        return leaveRowOut(QStringLiteral("method '%1' is cut short").arg(csvText(name)));
            return fail(QStringLiteral("method '%1' is not adjustment, constant, staircase or quest").arg(shown(name)));
        }
        t.method = *method;
    }
    if (isForcedChoice(t.method)) {
        const Cell side = cell(columns.comparisonSize);
        t.comparisonSize = int32Cell(side);
        if (!t.comparisonSize || *t.comparisonSize < 1)
            return fail(QStringLiteral("comparison_size '%1' is not a side in pixels").arg(shown(side)));
        const Cell larger = cell(columns.comparisonLarger);
        if (larger == "0" || larger == "1")
            t.comparisonLarger = larger == "1";
        else if (!larger.empty() || t.endedBy == EndedBy::Next)
            return fail(QStringLiteral("comparison_larger '%1' is neither 0 nor 1").arg(shown(larger)));
        if (const Cell track = cell(columns.track); !track.empty()) {
            const auto number = integerCell(track, 1, 2);
            if (!number)
                return fail(QStringLiteral("track '%1' is neither 1 nor 2").arg(shown(track)));
            t.track = int(*number);
        }
    }
    return true;
}

ParsedLines ResultsParser::finish()
{
    if (!failed()) {
        // The last line, when the file does not end with a line end; one still in quotes was
        // torn while it was written.
        const qsizetype textEnd = m_pending.size() - (m_lastWasCr ? 1 : 0);
        const char *data = m_pending.constData();
        const bool torn =
            m_pending.size() > m_boundary && (m_inQuotes || cutCharacterBytes(data + m_boundary, data + textEnd) > 0);
        if ((!torn || dropTornLine(m_line, textEnd, m_pending.size())) && parseUpTo(m_pending.size()) && !m_columns)
            fail(1, QStringLiteral("not a results file of this program (the header differs)"));
    }
    m_result.lineEnds = m_line - 1;
    m_result.columns = m_columns;
    return std::move(m_result);
}

// What is known of a file before its pieces are read: its size, to cut it into pieces, and which
// file it is, so that a piece that finds another one there stops.
struct PlannedFile
{
    QString path;  // as messages show it
    QString given; // as given
    QByteArray native;
    bool found = false;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 pieces = 1;
};

PlannedFile planFile(const QString &path, qint64 pieceBytes)
{
    PlannedFile file{visibleText(path), path, QFile::encodeName(path)};
    struct stat st
    {
    };
    if (!path.isEmpty() && !file.native.contains('\0') && ::stat(file.native.constData(), &st) == 0 &&
        S_ISREG(st.st_mode)) {
        file.found = true;
        file.device = st.st_dev;
        file.inode = st.st_ino;
        file.pieces = std::max<qint64>(1, (qint64(st.st_size) + pieceBytes - 1) / pieceBytes);
    }
    return file;
}

// The bytes at `offset`, as many as `size` or up to the end; -1 and errno when the read fails.
qint64 readAt(int fd, char *into, qint64 size, qint64 offset)
{
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, into + got, std::size_t(size - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// How far past a piece's nominal beginning its first line may begin: past a line too long to be a
// row the piece before it goes on, and refuses the line.
constexpr qint64 kLineStartWindow = kMaxResultsLineBytes + 2;

// Where the first line that begins at or after `from` begins, the byte after an LF: it is looked
// for in the next kLineStartWindow bytes only; none, or the end of the file first, gives nothing.
std::optional<qint64> lineStartFrom(int fd, qint64 from)
{
    if (from == 0)
        return 0;
    // A row is a few hundred bytes: the LF is nearly always in the first block.
    char block[4096];
    for (qint64 looked = 0; looked < kLineStartWindow;) {
        const qint64 got =
            readAt(fd, block, std::min<qint64>(sizeof block, kLineStartWindow - looked), from - 1 + looked);
        if (got <= 0)
            return std::nullopt;
        if (const auto *lf = static_cast<const char *>(std::memchr(block, '\n', std::size_t(got)))) {
            const qint64 start = from + looked + (lf - block);
            // A line begins there only if something follows the LF.
            char next = 0;
            if (readAt(fd, &next, 1, start) != 1)
                return std::nullopt;
            return start;
        }
        looked += got;
    }
    return std::nullopt;
}

// Piece k of the file: its lines from the first that begins at or after k · pieceBytes to the
// first that begins at or after a later piece's nominal beginning (the last piece: to the end).
ParsedLines readPiece(const PlannedFile &file, qint64 k, qint64 pieceBytes)
{
    ResultsParser whole;
    if (file.given.isEmpty() || file.native.contains('\0')) {
        whole.failWhole(openFailureText(ENOENT));
        return whole.finish();
    }
    // Non-blocking, so that a FIFO cannot hang the open; fstat then refuses it, and devices such
    // as /dev/zero that would never end.
    const int fd = ::open(file.native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        whole.failWhole(error == ENOENT || error == ENOTDIR
                            ? openFailureText(error)
                            : QStringLiteral("cannot be read (%1)").arg(openFailureText(error)));
        return whole.finish();
    }
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        whole.failWhole(QStringLiteral("cannot be read (%1)").arg(systemReason(errno)));
        return whole.finish();
    }
    if (!S_ISREG(st.st_mode)) {
        whole.failWhole(QStringLiteral("not a regular file"));
        return whole.finish();
    }
    if (!file.found || st.st_dev != file.device || st.st_ino != file.inode) {
        whole.failWhole(QStringLiteral("was replaced while it was read"));
        return whole.finish();
    }

    std::optional<ResultsParser> fromMiddle;
    std::optional<qint64> begin = 0;
    if (k > 0) {
        begin = lineStartFrom(fd, k * pieceBytes);
        // Where no line begins between two nominal beginnings, the piece before begins where this
        // one would: that piece reads the lines, this one none.
        if (begin && k > 1 && lineStartFrom(fd, (k - 1) * pieceBytes) == begin)
            return ParsedLines();
        // The header's columns: the first line, parsed on its own. A header that is not whole within
        // a line's limit is refused by the first piece.
        QByteArray head;
        qsizetype lineEnd = -1;
        while (begin && lineEnd < 0 && head.size() < kLineStartWindow) {
            const qsizetype before = head.size();
            head.resize(before + 4096);
            const qint64 got = readAt(fd, head.data() + before, 4096, before);
            head.resize(before + std::max<qint64>(got, 0));
            if (got <= 0)
                break;
            const auto at =
                std::find_if(head.cbegin() + before, head.cend(), [](char c) { return c == '\n' || c == '\r'; });
            if (at != head.cend())
                lineEnd = at - head.cbegin();
        }
        if (lineEnd < 0 || !begin)
            return ParsedLines(); // the first piece refuses the file, or this one holds no line
        ResultsParser header;
        header.feed(head.constData(), lineEnd + 1);
        ParsedLines parsed = header.finish();
        if (parsed.fault || !parsed.columns)
            return ParsedLines();
        fromMiddle.emplace(*parsed.columns);
    }
    ResultsParser &parser = fromMiddle ? *fromMiddle : whole;
    // A row is at least a hundred bytes; a piece of a small file reserves for that file.
    parser.reserve(qsizetype(std::min<qint64>(pieceBytes, st.st_size) / 100 + 1));
    // The piece ends where the first line begins in the window of a later piece (lineStartFrom()),
    // found in the bytes as they are read; the last piece goes on to the end of the file. Pieces
    // whose nominal beginning lies before this one's first line begin where it does: they are
    // empty, and their windows are not looked at.
    qint64 window = *begin / pieceBytes + 1;
    qint64 searched = 0; // where the search for that line goes on
    QByteArray chunk(kReadChunkBytes, Qt::Uninitialized);
    for (qint64 at = *begin;;) {
        const qint64 n = readAt(fd, chunk.data(), chunk.size(), at);
        if (n < 0) {
            parser.failWhole(QStringLiteral("cannot be read (%1)").arg(systemReason(errno)));
            break;
        }
        if (n == 0)
            break;
        qint64 piece = n; // of the bytes read, those of this piece
        bool ends = false;
        while (window < file.pieces) {
            const qint64 windowBegin = window * pieceBytes - 1, windowEnd = windowBegin + kLineStartWindow;
            const qint64 from = std::max({at, windowBegin, searched}), to = std::min(at + n, windowEnd);
            if (from >= at + n)
                break; // the window begins further on
            if (from < to) {
                const char *bytes = chunk.constData() - at;
                if (const auto *lf =
                        static_cast<const char *>(std::memchr(bytes + from, '\n', std::size_t(to - from)))) {
                    piece = lf + 1 - bytes - at;
                    ends = true;
                    break;
                }
                searched = to;
            }
            if (to < windowEnd)
                break; // the window goes on in the next bytes
            ++window;  // no line begins in this window
        }
        if (!parser.feed(chunk.constData(), piece) || ends)
            break;
        at += n;
    }
    return parser.finish();
}

// A file's messages as its pieces come in order.
struct FileMessages
{
    qint64 lineOffset = 0;
    qint64 leftOut = 0;
    QStringList warnings;

    // False at a fault, given in `error`.
    bool take(const QString &path, const ParsedLines &piece, QString *error)
    {
        if (piece.fault) {
            *error = lineMessage(path, *piece.fault, lineOffset);
            return false;
        }
        for (const LineNote &note : piece.leftOutNotes)
            if (++leftOut <= kMaxLeftOutWarnings)
                warnings << leftOutWarning(path, note, lineOffset);
        leftOut += piece.leftOut - qint64(piece.leftOutNotes.size());
        lineOffset += piece.lineEnds;
        return true;
    }
    void finish(const QString &path)
    {
        if (leftOut > kMaxLeftOutWarnings)
            warnings << moreLeftOutWarning(path, leftOut);
    }
};

} // namespace

ResultsReading readResults(const QString &path, const QByteArray &data)
{
    ResultsParser parser;
    parser.feed(data.constData(), data.size());
    const ParsedLines parsed = parser.finish();
    const QString shownPath = visibleText(path);
    ResultsReading reading;
    FileMessages messages;
    if (!messages.take(shownPath, parsed, &reading.error))
        return reading;
    messages.finish(shownPath);
    reading.trials = parsed.trials;
    reading.warnings = messages.warnings;
    return reading;
}

bool readResultsPieces(const QStringList &paths, const ReadOptions &options, const PiecePrepare &prepare,
                       const PieceSink &sink, const FileWarnings &fileRead, QString *error)
{
    const qint64 pieceBytes = std::max<qint64>(1, options.pieceBytes);
    std::vector<PlannedFile> files;
    std::vector<std::pair<qsizetype, qint64>> pieces; // (file, piece)
    for (qsizetype f = 0; f < paths.size(); ++f) {
        files.push_back(planFile(paths[f], pieceBytes));
        for (qint64 k = 0; k < files.back().pieces; ++k)
            pieces.emplace_back(f, k);
    }
    qsizetype taken = 0;
    FileMessages messages;
    // The pieces taken are freed on the threads that make them: a piece's rows are thousands of
    // texts, and the thread that takes the pieces in order is the one the others wait for.
    std::mutex takenMutex;
    std::vector<ParsedLines> takenPieces;
    const std::function<ParsedLines(qsizetype)> make = [&](qsizetype p) {
        {
            std::vector<ParsedLines> toFree;
            {
                std::lock_guard lock(takenMutex);
                toFree.swap(takenPieces);
            }
        }
        const auto [f, k] = pieces[std::size_t(p)];
        ParsedLines piece = readPiece(files[std::size_t(f)], k, pieceBytes);
        if (prepare && !piece.fault)
            piece.prepared = prepare(f, piece.trials);
        return piece;
    };
    const std::function<bool(ParsedLines &&)> take = [&](ParsedLines &&piece) {
        const auto [f, k] = pieces[std::size_t(taken++)];
        const PlannedFile &file = files[std::size_t(f)];
        if (!messages.take(file.path, piece, error))
            return false;
        sink(f, std::move(piece.trials), std::move(piece.prepared));
        {
            std::lock_guard lock(takenMutex);
            takenPieces.push_back(std::move(piece));
        }
        if (k + 1 == file.pieces) {
            messages.finish(file.path);
            fileRead(f, messages.warnings);
            messages = FileMessages();
        }
        return true;
    };
    return makeInOrder(qsizetype(pieces.size()), workThreads(options.threads), make, take);
}

bool readResultsFiles(const QStringList &paths, const ReadOptions &options, const FileTrialSink &sink,
                      const FileWarnings &fileRead, QString *error)
{
    const PieceSink eachTrial = [&sink](qsizetype file, QList<RecordedTrial> &&trials, std::any &&) {
        for (const RecordedTrial &trial : std::as_const(trials))
            sink(file, trial);
    };
    return readResultsPieces(paths, options, {}, eachTrial, fileRead, error);
}

ResultsReading readResultsFile(const QString &path)
{
    QList<RecordedTrial> trials;
    ResultsReading reading = readResultsFile(path, [&trials](const RecordedTrial &trial) { trials.append(trial); });
    if (reading.ok())
        reading.trials = std::move(trials);
    return reading;
}

ResultsReading readResultsFile(const QString &path, const TrialSink &sink)
{
    ResultsReading reading;
    readResultsFiles(
        {path}, ReadOptions{1}, [&sink](qsizetype, const RecordedTrial &trial) { sink(trial); },
        [&reading](qsizetype, const QStringList &warnings) { reading.warnings = warnings; }, &reading.error);
    return reading;
}

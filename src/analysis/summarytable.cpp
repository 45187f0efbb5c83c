/*
 * Turns summary lines into tables, and tables into aligned terminal text and CSV. Numbers become
 * text first, rounded or in full precision; the table builders then pair a list of columns with
 * cells in the same order, some of the columns marked for the CSV alone. A table is either held
 * whole as string lists or described by a function that makes its rows again on request, and
 * rowsOf() turns the first form into the second. Both end in writeTable(), which goes through the
 * rows once for the column widths and the CSV and a second time for the text, since no line can be
 * padded before the widest cell is known.
 */
#include "summarytable.h"

#include "common/orderedwork.h"
#include "common/terminalwidth.h"
#include "common/visibletext.h"
#include "conditionorder.h"
#include "record/csv.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace {

// A value with a fixed number of decimals, as QLocale::c().toString(value, 'f', n) writes it
// (an exact tie rounds away from zero), "-0.00" written 0.00. Up to 3 decimals and below 10^15
// the value times 10^n is exact in a 64-bit significand, so that rounding it to a whole number
// (ties away from zero, as llroundl does) rounds the value exactly; the rest go to QLocale.
// Gives the characters' count, at most 24, or 0 where QLocale must write it.
int fixedChars(char (&out)[24], double value, int decimals)
{
    static constexpr long double kScale[] = {1.0L, 10.0L, 100.0L, 1000.0L};
    // Where long double has fewer than 64 bits of significand the scaled product would not be
    // exact, so the caller is sent to QLocale for every value.
    if constexpr (std::numeric_limits<long double>::digits < 64)
        return 0;
    // The comparison is negated so that NaN, which fails every comparison, is turned away along
    // with infinity and large values. The check on decimals also keeps the index into kScale in
    // range.
    if (decimals < 0 || decimals > 3 || !(std::fabs(value) < 1e15))
        return 0;
    // The magnitude alone is scaled, and the sign is put back below. With 2 decimals 0.125 becomes
    // 12.5 and rounds to 13, written 0.13; 2.675 is stored slightly below its decimal form,
    // becomes 267.4999... and is written 2.67.
    const long long scaled = std::llroundl(std::fabs(static_cast<long double>(value)) * kScale[decimals]);
    // A value below 10^15 times 1000 stays below 10^18, so 18 digits are the most that come here;
    // with a sign and a point that is 20 characters, within the 24 of `out`.
    char digits[20];
    const int count = int(std::to_chars(digits, digits + sizeof digits, scaled).ptr - digits);
    // The last `decimals` digits of `scaled` are the fraction; what is before them, if anything,
    // the whole part.
    const int wholeDigits = count - decimals;
    int n = 0;
    // The sign depends on the rounded number too: -0.001 with 2 decimals scales to 0 and is
    // written 0.00.
    if (value < 0 && scaled != 0)
        out[n++] = '-';
    // The number has no digits before the point, as when 0.25 scales to 25, so the leading zero is
    // written by hand.
    if (wholeDigits <= 0)
        out[n++] = '0';
    for (int k = 0; k < wholeDigits; ++k)
        out[n++] = digits[k];
    if (decimals > 0) {
        out[n++] = '.';
        // A negative k stands for a zero missing from the front of the fraction. For 0.05 `scaled`
        // is 5, count is 1 and wholeDigits is -1, so k = -1 writes '0' and k = 0 writes '5'.
        for (int k = wholeDigits; k < count; ++k)
            out[n++] = k < 0 ? '0' : digits[k];
    }
    return n;
}

} // namespace

QString fixedDecimals(double value, int decimals)
{
    char text[24];
    // A count of 0 means nothing usable was written to `text`; a number that was written has at
    // least one character.
    if (const int n = fixedChars(text, value, decimals))
        return QString::fromLatin1(text, n);
    QString slow = QLocale::c().toString(value, 'f', decimals);
    // The sign goes when everything after it is a zero or the point. "-0.00" has 5 characters, 3
    // zeros and 1 point, and 4 equals 5 - 1; "-0.01" has only 2 zeros and keeps its sign.
    if (slow.startsWith(u'-') && slow.count(u'0') + slow.count(u'.') == slow.size() - 1) // "-0.00" reads as 0
        slow.remove(0, 1);
    return slow;
}

namespace {

// The chars of the shortest text that reads back as the value; -0 is 0.
int shortestChars(char (&out)[32], double value)
{
    // The comparison is true for -0 as well, and the assignment replaces it with a positive zero;
    // std::to_chars would otherwise write "-0".
    if (value == 0)
        value = 0; // -0 reads as 0 too
    // The longest shortest form of a double, such as -2.2250738585072014e-308, has 24 characters,
    // so the 32 of `out` are enough and the error code need not be looked at.
    return int(std::to_chars(out, out + sizeof out, value).ptr - out);
}

} // namespace

QString fullPrecision(double value)
{
    char text[32];
    return QString::fromLatin1(text, shortestChars(text, value));
}

// The bound is given in full precision too, so a p cell in the CSV can begin with "<" and a reader
// of that column cannot count on a plain number. A NaN fails the first comparison and goes on to
// the number formatting.
QString pValueText(double p, bool full)
{
    // Below the smallest normal double the t distribution's tail is lost to rounding: the p is
    // known only to be smaller.
    if (p >= 0 && p < std::numeric_limits<double>::min())
        return QStringLiteral("<2.3e-308");
    return full ? fullPrecision(p) : QLocale::c().toString(p, 'g', 4);
}

namespace {

template <typename T> QString optionalFixed(const std::optional<T> &value, int decimals, Precision precision)
{
    // A missing value becomes an empty cell, which keeps it apart from a measured 0, written 0.00
    // with 2 decimals.
    if (!value)
        return QString();
    return precision == Precision::Full ? fullPrecision(*value) : fixedDecimals(*value, decimals);
}

QString optionalP(const std::optional<double> &value, Precision precision)
{
    return value ? pValueText(*value, precision == Precision::Full) : QString();
}

// Appends text as UTF-8.
void appendUtf8(QByteArray &out, QStringView text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const qsizetype before = out.size();
    // The encoder's requiredSpace() is an upper bound, so the buffer is grown to that first and
    // cut back to the bytes really written afterwards.
    out.resize(before + encoder.requiredSpace(text.size()));
    char *end = encoder.appendToBuffer(out.data() + before, text);
    out.truncate(end - out.constData());
}

// Appends text of ASCII characters alone, one byte each.
void appendAscii(QByteArray &out, QStringView text)
{
    const qsizetype before = out.size();
    out.resize(before + text.size());
    // Each UTF-16 unit is narrowed to one byte, which would garble anything beyond ASCII. The
    // calls in writeTable() come only after the cell has passed its plain() test.
    std::transform(text.begin(), text.end(), out.data() + before, [](QChar c) { return char(c.unicode()); });
}

QString positionText(const SummaryCondition &condition)
{
    return condition.testOnRight ? QStringLiteral("right") : QStringLiteral("left");
}

} // namespace

QStringList SummaryTable::printedColumns() const
{
    QStringList shown;
    // QList::value() gives false past the end of the list, so a table that leaves csvOnly empty
    // shows all its columns.
    for (qsizetype k = 0; k < columns.size(); ++k)
        if (!csvOnly.value(k))
            shown << columns[k];
    return shown;
}

QString SummaryTable::cell(qsizetype row, const QString &column) const
{
    // The text comes from the rounded rows, not from fullRows. Should two columns share a name,
    // the first is read, and a row too short for the column gives an empty text.
    const qsizetype k = columns.indexOf(column);
    return k < 0 || row < 0 || row >= rows.size() ? QString() : rows[row].value(k);
}

namespace {

// Which of the columns that can say nothing say something here: the condition's name and the
// test's side where some line has them, the balanced flag where some group is not balanced.
struct ShownColumns
{
    // The flags only ever go from false to true, so the lines can be seen in any order, but all of
    // them must have been seen before the table's shape is made from the flags.
    bool condition = false, position = false, balanced = false, method = false, session = false;
    QString firstSession;
    bool anySession = false;
    // Compares every session with the first one met, over all the lines together. Lines with {"1"}
    // and {"1"} leave the flag false; a later {"1", "2"} sets it. An empty list changes nothing.
    void seeSessions(const QStringList &sessions)
    {
        for (const QString &s : sessions) {
            if (!anySession) {
                firstSession = s;
                anySession = true;
            }
            session = session || s != firstSession;
        }
    }
    void see(const SummaryCondition &c)
    {
        condition = condition || !c.name.isEmpty();
        position = position || c.testOnRight;
        method = method || isForcedChoice(c.method);
    }
    void see(const SummaryLine &l)
    {
        see(l.condition);
        seeSessions(l.sessions);
        balanced = balanced || !l.balanced;
    }
};

// Every column, in order, each printed or not; the participant, the session, the display, the
// condition, the position, the direction and the method hold text, the others numbers.
TableRows tableShape(std::initializer_list<std::pair<const char *, bool>> columns)
{
    TableRows table;
    for (const auto &[name, printed] : columns) {
        table.columns << QLatin1String(name);
        table.csvOnly << !printed;
        // Text columns are recognised by name here. A new column of free text has to be added to
        // this list, or writeTable() will align it to the right and print its hidden characters
        // without escaping them.
        table.textColumns << (qstrcmp(name, "participant") == 0 || qstrcmp(name, "condition") == 0 ||
                              qstrcmp(name, "test_position") == 0 || qstrcmp(name, "method") == 0 ||
                              qstrcmp(name, "session") == 0 || qstrcmp(name, "display") == 0 ||
                              qstrcmp(name, "direction") == 0);
    }
    return table;
}

// Cells are matched to columns by position alone, so this order and that of participantCells()
// must be changed together.
TableRows participantShape(ShownColumns shown)
{
    return tableShape({{"participant", true},
                       {"session", shown.session},
                       {"display", false},
                       {"condition", shown.condition},
                       {"test_side", true},
                       {"inducing_side", true},
                       {"test_position", shown.position},
                       {"start_size", true},
                       {"direction", false},
                       {"n", true},
                       {"mean", true},
                       {"sd", true},
                       {"pse", true},
                       {"ce", true},
                       {"magnitude_pct", true},
                       {"pse_mm", true},
                       {"ce_mm", true},
                       {"pse_deg", true},
                       {"ce_deg", true},
                       {"balanced", shown.balanced}});
}

// A qint64 takes at most 20 characters with its sign, so the buffer always has room.
void addNumber(TableRow &row, qint64 value)
{
    char text[24];
    row.addCell(QLatin1StringView(text, std::to_chars(text, text + sizeof text, value).ptr));
}

// Gives the same text as optionalFixed(), but writes it from buffers on the stack into the row, so
// that a QString is made only for the values fixedChars() turns away.
void addFixed(TableRow &row, const std::optional<double> &value, int decimals, Precision precision)
{
    char text[24];
    char full[32];
    if (!value)
        row.addCell(QLatin1StringView());
    else if (precision == Precision::Full)
        row.addCell(QLatin1StringView(full, shortestChars(full, *value)));
    else if (const int n = fixedChars(text, *value, decimals))
        row.addCell(QLatin1StringView(text, n));
    else
        row.addCell(fixedDecimals(*value, decimals));
}

QLatin1StringView directionText(const SummaryLine &l)
{
    if (!l.startSize)
        return QLatin1StringView("all");
    // The start size is compared with the test side: a start at 28 for a test side of 30 has to
    // grow and is "up", one at 32 is "down".
    return *l.startSize < l.condition.testSide   ? QLatin1StringView("up")
           : *l.startSize > l.condition.testSide ? QLatin1StringView("down")
                                                 : QLatin1StringView("equal");
}

// Every column's cell; the printed table leaves out those it does not show (writeTable()). The
// line of all trials has "all" as its printed start_size, an empty one in the CSV.
void participantCells(const SummaryLine &l, Precision precision, TableRow *row)
{
    // The row is used again for line after line; without this the new cells would be appended
    // after those of the line before.
    row->startAgain();
    row->addCell(l.participant);
    row->addCell(listCell(l.sessions));
    row->addCell(listCell(l.displays));
    row->addCell(l.condition.name);
    addNumber(*row, l.condition.testSide);
    addNumber(*row, l.condition.inducingSide);
    row->addCell(positionText(l.condition));
    if (l.startSize)
        addNumber(*row, *l.startSize);
    else
        row->addCell(precision == Precision::Full ? QLatin1StringView() : QLatin1StringView("all"));
    row->addCell(directionText(l));
    addNumber(*row, l.n);
    addFixed(*row, l.mean, 2, precision);
    addFixed(*row, l.sd, 2, precision);
    addFixed(*row, l.pse, 2, precision);
    addFixed(*row, l.constantError, 2, precision);
    addFixed(*row, l.magnitudePercent, 2, precision);
    addFixed(*row, l.pseMm, 3, precision);
    addFixed(*row, l.constantErrorMm, 3, precision);
    addFixed(*row, l.pseDeg, 3, precision);
    addFixed(*row, l.constantErrorDeg, 3, precision);
    row->addCell(QLatin1StringView(l.balanced ? "1" : "0"));
}

} // namespace

TableRows participantRows(const GroupedTrials &groups)
{
    ShownColumns shown;
    // Participants in the order first seen, each one's conditions in the plots' order: the
    // conditions are ranked once, and the groups sorted by participant and rank.
    const QList<SummaryCondition> &conditions = groups.conditions();
    // byOrder lists the condition indices in sorted order, and rank is its inverse, from a
    // condition's index to its place. If byOrder is {2, 0, 1}, then rank[2] is 0, rank[0] is 1 and
    // rank[1] is 2.
    std::vector<qsizetype> byOrder(std::size_t(conditions.size()));
    std::iota(byOrder.begin(), byOrder.end(), qsizetype(0));
    std::stable_sort(byOrder.begin(), byOrder.end(),
                     [&conditions](qsizetype a, qsizetype b) { return conditionBefore(conditions[a], conditions[b]); });
    std::vector<qsizetype> rank(byOrder.size());
    for (std::size_t k = 0; k < byOrder.size(); ++k)
        rank[std::size_t(byOrder[k])] = qsizetype(k);
    struct Key
    {
        qsizetype participant, rank, group;
    };
    std::vector<Key> keys;
    keys.reserve(std::size_t(groups.groupCount()));
    // One pass over the groups collects both the sort keys and the flags for the columns, because
    // the shape must be settled before any row is made.
    for (qsizetype g = 0; g < groups.groupCount(); ++g) {
        const qsizetype condition = groups.conditionIndexOf(g);
        shown.see(conditions[condition]);
        shown.seeSessions(groups.sessionsOf(g));
        shown.balanced = shown.balanced || !groups.isBalanced(g);
        keys.push_back({groups.participantRankOf(g), rank[std::size_t(condition)], g});
    }
    // The sort is stable, so groups of the same participant and condition stay in the order of
    // their group numbers.
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        return std::pair(a.participant, a.rank) < std::pair(b.participant, b.rank);
    });
    std::vector<qsizetype> order;
    order.reserve(keys.size());
    for (const Key &k : keys)
        order.push_back(k.group);
    TableRows table = participantShape(shown);
    table.threads = groups.threads();
    // Rounds the division up, so that a last, partly filled piece is counted: at 100 groups a
    // piece, 250 groups would give 3 pieces, and no groups give 0. It reads the size of `order`
    // before the next statement moves that vector away.
    table.pieces = (qsizetype(order.size()) + kGroupsPerPiece - 1) / kGroupsPerPiece;
    // The function keeps a reference to `groups`, which must therefore outlive the returned table,
    // while `order` is moved in and belongs to it.
    table.forEachIn = [&groups, order = std::move(order)](qsizetype piece, bool withFull,
                                                          const TableRows::TakeRow &take) {
        // Both rows are local to the call, since several pieces may be made at once. Within a
        // piece they are overwritten for each line, so `take` must use or copy what it is given
        // before it returns.
        TableRow row, full;
        const QList<SummaryCondition> conditions = groups.ownConditions();
        const qsizetype end = std::min(qsizetype(order.size()), (piece + 1) * kGroupsPerPiece);
        for (qsizetype k = piece * kGroupsPerPiece; k < end; ++k) {
            for (const SummaryLine &l : groups.lines(order[std::size_t(k)], conditions)) {
                participantCells(l, Precision::Rounded, &row);
                if (withFull)
                    participantCells(l, Precision::Full, &full);
                take(row, withFull ? &full : nullptr);
            }
        }
    };
    return table;
}

SummaryTable participantTable(const QList<SummaryLine> &lines)
{
    ShownColumns shown;
    for (const SummaryLine &l : lines)
        shown.see(l);
    // Only the columns are taken from this shape; its forEachIn is never set.
    const TableRows shape = participantShape(shown);
    SummaryTable table;
    table.columns = shape.columns;
    table.textColumns = shape.textColumns;
    table.csvOnly = shape.csvOnly;
    TableRow row;
    for (const SummaryLine &l : lines) {
        // Each line adds one row to `rows` and one to `fullRows`, which keeps the two lists
        // parallel, index for index.
        for (const Precision precision : {Precision::Rounded, Precision::Full}) {
            participantCells(l, precision, &row);
            QStringList cells;
            // The cells are copied out as strings of their own, because the views point into the
            // row's text, which the next pass overwrites.
            for (qsizetype k = 0; k < row.cellCount(); ++k)
                cells << row.cellAt(k).toString();
            (precision == Precision::Full ? table.fullRows : table.rows) << cells;
        }
    }
    return table;
}

SummaryTable acrossTable(const QList<AcrossLine> &lines)
{
    ShownColumns shown;
    for (const AcrossLine &l : lines) {
        shown.see(l.condition);
        shown.seeSessions(l.sessions);
    }
    // The order here must be that in which the cells are appended to `row` below, since nothing
    // but position ties a cell to its column.
    const TableRows shape = tableShape({{"condition", shown.condition},
                                        {"session", shown.session},
                                        {"display", false},
                                        {"test_side", true},
                                        {"inducing_side", true},
                                        {"test_position", shown.position},
                                        {"method", shown.method},
                                        {"n", true},
                                        {"pse", true},
                                        {"sd", true},
                                        {"sem", true},
                                        {"level", true},
                                        {"pse_ci_low", true},
                                        {"pse_ci_high", true},
                                        {"ce", true},
                                        {"ce_ci_low", true},
                                        {"ce_ci_high", true},
                                        {"magnitude_pct", true},
                                        {"t", true},
                                        {"df", true},
                                        {"p", true},
                                        {"pse_mm", true},
                                        {"ce_mm", true},
                                        {"pse_deg", true},
                                        {"ce_deg", true}});
    SummaryTable table;
    table.columns = shape.columns;
    table.textColumns = shape.textColumns;
    table.csvOnly = shape.csvOnly;
    for (const AcrossLine &l : lines) {
        for (const Precision precision : {Precision::Rounded, Precision::Full}) {
            const bool full = precision == Precision::Full;
            QStringList row;
            row << l.condition.name << listCell(l.sessions) << listCell(l.displays);
            row << QString::number(l.condition.testSide) << QString::number(l.condition.inducingSide);
            row << positionText(l.condition) << methodName(l.condition.method);
            // pse and constantError are wrapped in an optional only to pass through the same
            // helper as the values that may be missing. The level is rounded to significant digits
            // instead of decimals, so that 0.95 is shown as 0.95 and not padded with zeros.
            row << QString::number(l.n) << optionalFixed(std::optional(l.pse), 2, precision)
                << optionalFixed(l.sd, 2, precision) << optionalFixed(l.sem, 2, precision)
                << (full ? fullPrecision(l.level) : QLocale::c().toString(l.level, 'g', 6))
                << optionalFixed(l.pseCiLow, 2, precision) << optionalFixed(l.pseCiHigh, 2, precision)
                << optionalFixed(std::optional(l.constantError), 2, precision)
                << optionalFixed(l.constantErrorCiLow, 2, precision)
                << optionalFixed(l.constantErrorCiHigh, 2, precision) << optionalFixed(l.magnitudePercent, 2, precision)
                << optionalFixed(l.t, 3, precision) << (l.df ? QString::number(*l.df) : QString())
                << optionalP(l.p, precision) << optionalFixed(l.pseMm, 3, precision)
                << optionalFixed(l.constantErrorMm, 3, precision) << optionalFixed(l.pseDeg, 3, precision)
                << optionalFixed(l.constantErrorDeg, 3, precision);
            (full ? table.fullRows : table.rows) << row;
        }
    }
    return table;
}

QString wideColumnName(const SummaryCondition &c)
{
    // The pattern ends in \z because $ would also match before a final line break and let such a
    // name through as plain.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_.][A-Za-z0-9_.]*\\z"));
    if (!c.name.isEmpty() && plain.match(c.name).hasMatch())
        return QStringLiteral("pse_") + c.name;
    // The sizes stand in for a name that is missing or not plain: a test side of 30 and an
    // inducing side of 50 with the test on the right give pse_t30_i50_right.
    QString name = QStringLiteral("pse_t%1_i%2").arg(c.testSide).arg(c.inducingSide);
    if (c.testOnRight)
        name += QStringLiteral("_right");
    if (isForcedChoice(c.method))
        name += u'_' + methodName(c.method);
    return name;
}

SummaryTable wideTable(const QList<AcrossLine> &lines)
{
    SummaryTable table;
    table.columns = QStringList{QStringLiteral("participant"), QStringLiteral("session")};
    // All the columns are named before any row is made, because a new row is given its full width
    // at once. Line c gets column 2 + c, after participant and session.
    for (const AcrossLine &l : lines) {
        const QString base = wideColumnName(l.condition);
        QString name = base;
        // Tries the next number until the name is free, so three conditions named "a" become
        // pse_a, pse_a_2 and pse_a_3.
        for (int k = 2; table.columns.contains(name); ++k)
            name = base + u'_' + QString::number(k);
        table.columns << name;
    }
    for (qsizetype k = 0; k < table.columns.size(); ++k)
        table.textColumns << (k < 2);
    // Maps a participant to a row index; rows therefore come in the order in which participants
    // are first met across the lines. `sessions` is kept parallel to the rows.
    QHash<QString, qsizetype> rowOf;
    QList<QStringList> sessions;
    for (qsizetype c = 0; c < lines.size(); ++c) {
        for (const ParticipantPse &p : lines[c].participants) {
            auto found = rowOf.constFind(p.participant);
            if (found == rowOf.cend()) {
                found = rowOf.insert(p.participant, table.rows.size());
                // The cells start out empty, and those of conditions in which the participant does
                // not occur stay so.
                QStringList cells(table.columns.size());
                cells[0] = p.participant;
                table.rows << cells;
                table.fullRows << cells;
                sessions << QStringList();
            }
            table.rows[*found][2 + c] = fixedDecimals(p.pse, 2);
            table.fullRows[*found][2 + c] = fullPrecision(p.pse);
            for (const QString &s : p.sessions)
                addSorted(sessions[*found], s);
        }
    }
    // The session cells are filled last, since a participant's sessions are gathered over all the
    // conditions.
    for (qsizetype r = 0; r < table.rows.size(); ++r)
        table.rows[r][1] = table.fullRows[r][1] = listCell(sessions[r]);
    return table;
}

TableRows rowsOf(const SummaryTable &table)
{
    TableRows rows;
    rows.columns = table.columns;
    rows.textColumns = table.textColumns;
    rows.csvOnly = table.csvOnly;
    rows.pieces = 1;
    // The table is captured by reference and must outlive the returned rows. It makes up a single
    // piece, whose number is not looked at.
    rows.forEachIn = [&table](qsizetype, bool withFull, const TableRows::TakeRow &take) {
        TableRow row, full;
        for (qsizetype r = 0; r < table.rows.size(); ++r) {
            row.startAgain();
            for (const QString &cell : table.rows[r])
                row.addCell(cell);
            if (withFull) {
                full.startAgain();
                // A table without a full-precision row at this index gives its rounded cells
                // instead.
                for (const QString &cell : table.fullRows.value(r, table.rows[r]))
                    full.addCell(cell);
            }
            take(row, withFull ? &full : nullptr);
        }
    };
    return rows;
}

namespace {

TableRow rowOf(const QStringList &cells)
{
    TableRow row;
    for (const QString &cell : cells)
        row.addCell(cell);
    return row;
}

} // namespace

// The rows are asked for twice and must come out the same both times, or the widths found first
// would not fit the text. All the CSV has been handed over before `text` gets its first piece.
void writeTable(const TableRows &table, const TableOutput &text, const TableOutput *csv)
{
    // Text cells may hold wide characters and combining marks, and are shown with their hidden
    // characters escaped (visibleText()), which is what their width is measured on; the others are
    // ASCII.
    // A cell of printable ASCII, nearly every one, is shown as it is, one column a character.
    auto plain = [](QStringView cell) {
        // The range leaves out control characters and DEL (0x7F). An empty cell counts as plain,
        // with width 0.
        return std::all_of(cell.begin(), cell.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
    };
    auto widthOf = [&table, &plain](const TableRow &row, qsizetype k) {
        const QStringView cell = row.cellAt(k);
        return table.textColumns[k] && !plain(cell) ? terminalWidth(visibleText(cell)) : int(cell.size());
    };
    const int threads = workThreads(table.threads);
    QList<int> widths(table.columns.size(), 0);
    {
        // Each piece's widths and CSV lines.
        struct Measured
        {
            QList<int> widths;
            QByteArray csv;
        };
        auto measure = [&](const TableRow &row, const TableRow *full, Measured *into, QString *field) {
            for (qsizetype k = 0; k < row.cellCount(); ++k)
                if (!table.csvOnly.value(k))
                    into->widths[k] = std::max(into->widths[k], widthOf(row, k));
            // The header is passed with a full row even when no CSV is wanted, so `csv` has to be
            // tested as well as `full`.
            if (!csv || !full)
                return;
            for (qsizetype k = 0; k < full->cellCount(); ++k) {
                if (k > 0)
                    into->csv += ',';
                const QStringView cell = full->cellAt(k);
                // Printable ASCII without a comma or a quote mark is its own field.
                if (plain(cell) && !cell.contains(u',') && !cell.contains(u'"')) {
                    appendAscii(into->csv, cell);
                } else {
                    field->resize(0); // keeps its capacity, unlike clear()
                    appendCsvField(*field, cell);
                    appendUtf8(into->csv, *field);
                }
            }
            into->csv += "\r\n";
        };
        const auto takeMeasured = [&](Measured &&piece) {
            for (qsizetype k = 0; k < widths.size(); ++k)
                widths[k] = std::max(widths[k], piece.widths.value(k));
            if (csv && !piece.csv.isEmpty())
                (*csv)(piece.csv);
            return true;
        };
        Measured header{widths, {}};
        QString field;
        const TableRow headerRow = rowOf(table.columns);
        // The header is measured before any piece, which puts its line first in the CSV and makes
        // each printed column at least as wide as its name.
        measure(headerRow, &headerRow, &header, &field);
        takeMeasured(std::move(header));
        const std::function<Measured(qsizetype)> make = [&](qsizetype piece) {
            Measured measured{QList<int>(table.columns.size(), 0), {}};
            // This buffer belongs to the piece and hides the header's one outside; sharing that
            // one between threads would be a data race.
            QString field;
            // Full-precision rows are asked for only when there is a CSV to write, which spares
            // that work when only the text is wanted.
            table.forEachIn(piece, csv != nullptr,
                            [&](const TableRow &row, const TableRow *full) { measure(row, full, &measured, &field); });
            return measured;
        };
        makeInOrder(table.pieces, threads, make, std::function<bool(Measured &&)>(takeMeasured));
    }

    auto printed = [&table](qsizetype k) { return !table.csvOnly.value(k); };
    // Finds the last column that is printed, so that no separator follows it. With every group
    // balanced, "balanced" is left to the CSV and the participant table's printed lines end at
    // ce_deg.
    qsizetype lastPrinted = table.columns.size() - 1;
    while (lastPrinted > 0 && !printed(lastPrinted))
        --lastPrinted;
    // A number is printable ASCII, and so is nearly every text cell; a text cell's hidden
    // characters are shown escaped.
    auto appendCell = [&plain](QByteArray &into, QStringView cell, bool isText) {
        if (plain(cell))
            appendAscii(into, cell);
        else
            appendUtf8(into, isText ? QStringView(visibleText(cell)) : cell);
    };
    auto print = [&](const TableRow &row, QByteArray *into) {
        for (qsizetype k = 0; k < row.cellCount(); ++k) {
            if (!printed(k))
                continue;
            // The width is the largest over the header and these same rows, so the padding cannot
            // be negative: in a column of width 6 the cell 0.50 gets 2 spaces, put before it
            // because it is a number.
            const qsizetype pad = widths[k] - widthOf(row, k);
            if (table.textColumns[k]) {
                appendCell(*into, row.cellAt(k), true);
                into->append(pad, ' ');
            } else {
                into->append(pad, ' ');
                appendCell(*into, row.cellAt(k), false);
            }
            if (k < lastPrinted)
                *into += "  ";
        }
        *into += '\n';
    };
    {
        // The header goes through the same print() as the rows, so each name is aligned like the
        // cells below it, and it is handed over before any piece is made.
        QByteArray header;
        print(rowOf(table.columns), &header);
        text(header);
    }
    const std::function<QByteArray(qsizetype)> make = [&](qsizetype piece) {
        QByteArray out;
        // The text uses the rounded rows alone, so no full-precision ones are requested in this
        // pass.
        table.forEachIn(piece, false, [&](const TableRow &row, const TableRow *) { print(row, &out); });
        return out;
    };
    const std::function<bool(QByteArray &&)> take = [&text](QByteArray &&piece) {
        if (!piece.isEmpty())
            text(piece);
        return true;
    };
    makeInOrder(table.pieces, threads, make, take);
}

QString tableText(const SummaryTable &table)
{
    QByteArray text;
    // The row source made here refers to `table`, which outlives the call, and the pieces arrive
    // in row order, so joining them gives the whole text.
    writeTable(rowsOf(table), [&text](const QByteArray &piece) { text += piece; });
    return QString::fromUtf8(text);
}

QByteArray tableCsv(const SummaryTable &table)
{
    QByteArray csv;
    const TableOutput toCsv = [&csv](const QByteArray &piece) { csv += piece; };
    // writeTable() calls its text receiver unconditionally, so it is given one that drops the
    // pieces; the bytes kept here all come from the first pass.
    writeTable(
        rowsOf(table), [](const QByteArray &) {}, &toCsv);
    return csv;
}

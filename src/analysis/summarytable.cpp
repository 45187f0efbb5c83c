#include "summarytable.h"

#include "common/terminalwidth.h"
#include "record/csv.h"

#include <QLocale>
#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// A value with a fixed number of decimals, as QLocale::c().toString(value, 'f', n) writes it
// (an exact tie rounds away from zero), "-0.00" written 0.00. Up to 3 decimals and below 10^15
// the value times 10^n is exact in a 64-bit significand, so that rounding it to a whole number
// (ties away from zero, as llroundl does) rounds the value exactly; the rest go to QLocale.
// Gives the characters' count, at most 24, or 0 where QLocale must write it.
int fixedChars(char (&out)[24], double value, int decimals)
{
    static constexpr long double kScale[] = {1.0L, 10.0L, 100.0L, 1000.0L};
    if constexpr (std::numeric_limits<long double>::digits < 64)
        return 0;
    if (decimals < 0 || decimals > 3 || !(std::fabs(value) < 1e15))
        return 0;
    const long long scaled = std::llroundl(std::fabs(static_cast<long double>(value)) * kScale[decimals]);
    char digits[20];
    const int count = int(std::to_chars(digits, digits + sizeof digits, scaled).ptr - digits);
    // The last `decimals` digits of `scaled` are the fraction; what is before them, if anything,
    // the whole part.
    const int wholeDigits = count - decimals;
    int n = 0;
    if (value < 0 && scaled != 0)
        out[n++] = '-';
    if (wholeDigits <= 0)
        out[n++] = '0';
    for (int k = 0; k < wholeDigits; ++k)
        out[n++] = digits[k];
    if (decimals > 0) {
        out[n++] = '.';
        for (int k = wholeDigits; k < count; ++k)
            out[n++] = k < 0 ? '0' : digits[k];
    }
    return n;
}

} // namespace

QString fixedDecimals(double value, int decimals)
{
    char text[24];
    if (const int n = fixedChars(text, value, decimals))
        return QString::fromLatin1(text, n);
    QString slow = QLocale::c().toString(value, 'f', decimals);
    if (slow.startsWith(u'-') && slow.count(u'0') + slow.count(u'.') == slow.size() - 1) // "-0.00" reads as 0
        slow.remove(0, 1);
    return slow;
}

namespace {

template <typename T> QString optionalFixed(const std::optional<T> &value, int decimals)
{
    return value ? fixedDecimals(*value, decimals) : QString();
}

// A p value keeps four significant digits however small it is: 0.1217, 0.01307, 3.2e-07.
QString significant(const std::optional<double> &value)
{
    return value ? QLocale::c().toString(*value, 'g', 4) : QString();
}

// Appends text as UTF-8.
void appendUtf8(QByteArray &out, QStringView text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const qsizetype before = out.size();
    out.resize(before + encoder.requiredSpace(text.size()));
    char *end = encoder.appendToBuffer(out.data() + before, text);
    out.truncate(end - out.constData());
}

QString positionText(const SummaryCondition &condition)
{
    return condition.testOnRight ? QStringLiteral("right") : QStringLiteral("left");
}

} // namespace

QString SummaryTable::cell(qsizetype row, const QString &column) const
{
    const qsizetype k = columns.indexOf(column);
    return k < 0 || row < 0 || row >= rows.size() ? QString() : rows[row].value(k);
}

namespace {

// Which of the columns that can say nothing say something here: the condition's name and the
// test's side where some line has them, the balanced flag where some group is not balanced.
struct ShownColumns
{
    bool condition = false, position = false, balanced = false;
    void see(const SummaryCondition &c)
    {
        condition = condition || !c.name.isEmpty();
        position = position || c.testOnRight;
    }
    void see(const SummaryLine &l)
    {
        see(l.condition);
        balanced = balanced || !l.balanced;
    }
};

// The columns that are present, in order; the participant, the condition and the position hold
// text, the others numbers.
TableRows tableShape(std::initializer_list<std::pair<const char *, bool>> columns)
{
    TableRows table;
    for (const auto &[name, present] : columns) {
        if (!present)
            continue;
        table.columns << QLatin1String(name);
        table.textColumns << (qstrcmp(name, "participant") == 0 || qstrcmp(name, "condition") == 0 ||
                              qstrcmp(name, "test_position") == 0);
    }
    return table;
}

TableRows participantShape(ShownColumns shown)
{
    return tableShape({{"participant", true},
                       {"condition", shown.condition},
                       {"test_side", true},
                       {"inducing_side", true},
                       {"test_position", shown.position},
                       {"start_size", true},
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

void addNumber(TableRow &row, qint64 value)
{
    char text[24];
    row.addCell(QLatin1StringView(text, std::to_chars(text, text + sizeof text, value).ptr));
}

void addFixed(TableRow &row, const std::optional<double> &value, int decimals)
{
    char text[24];
    if (!value)
        row.addCell(QLatin1StringView());
    else if (const int n = fixedChars(text, *value, decimals))
        row.addCell(QLatin1StringView(text, n));
    else
        row.addCell(fixedDecimals(*value, decimals));
}

void participantCells(const SummaryLine &l, ShownColumns shown, TableRow *row)
{
    row->startAgain();
    row->addCell(l.participant);
    if (shown.condition)
        row->addCell(l.condition.name);
    addNumber(*row, l.condition.testSide);
    addNumber(*row, l.condition.inducingSide);
    if (shown.position)
        row->addCell(positionText(l.condition));
    if (l.startSize)
        addNumber(*row, *l.startSize);
    else
        row->addCell(QLatin1StringView("all"));
    addNumber(*row, l.n);
    addFixed(*row, l.mean, 2);
    addFixed(*row, l.sd, 2);
    addFixed(*row, l.pse, 2);
    addFixed(*row, l.constantError, 2);
    addFixed(*row, l.magnitudePercent, 2);
    addFixed(*row, l.pseMm, 3);
    addFixed(*row, l.constantErrorMm, 3);
    addFixed(*row, l.pseDeg, 3);
    addFixed(*row, l.constantErrorDeg, 3);
    if (shown.balanced)
        row->addCell(QLatin1StringView(l.balanced ? "1" : "0"));
}

// Output gathered into pieces of about this size before it is given on.
constexpr qsizetype kOutputPieceBytes = 64 * 1024;

class PieceWriter
{
public:
    explicit PieceWriter(const std::function<void(const QByteArray &)> &out) : m_out(out) {}
    ~PieceWriter() { flush(); }
    PieceWriter(const PieceWriter &) = delete;
    PieceWriter &operator=(const PieceWriter &) = delete;
    void add(QStringView text)
    {
        appendUtf8(m_piece, text);
        if (m_piece.size() >= kOutputPieceBytes)
            flush();
    }
    void flush()
    {
        if (!m_piece.isEmpty())
            m_out(m_piece);
        m_piece.resize(0);
    }

private:
    const std::function<void(const QByteArray &)> &m_out;
    QByteArray m_piece;
};

} // namespace

TableRows participantRows(const GroupedTrials &groups)
{
    ShownColumns shown;
    for (qsizetype g = 0; g < groups.groupCount(); ++g)
        shown.see(groups.allLine(g));
    TableRows table = participantShape(shown);
    table.forEach = [&groups, shown](const std::function<void(const TableRow &)> &take) {
        TableRow row;
        for (qsizetype g = 0; g < groups.groupCount(); ++g) {
            for (const SummaryLine &l : groups.lines(g)) {
                participantCells(l, shown, &row);
                take(row);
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
    const TableRows shape = participantShape(shown);
    SummaryTable table;
    table.columns = shape.columns;
    table.textColumns = shape.textColumns;
    TableRow row;
    for (const SummaryLine &l : lines) {
        participantCells(l, shown, &row);
        QStringList cells;
        for (qsizetype k = 0; k < row.cellCount(); ++k)
            cells << row.cellAt(k).toString();
        table.rows << cells;
    }
    return table;
}

SummaryTable acrossTable(const QList<AcrossLine> &lines)
{
    ShownColumns shown;
    for (const AcrossLine &l : lines)
        shown.see(l.condition);
    const TableRows shape = tableShape({{"condition", shown.condition},
                                        {"test_side", true},
                                        {"inducing_side", true},
                                        {"test_position", shown.position},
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
    for (const AcrossLine &l : lines) {
        QStringList row;
        if (shown.condition)
            row << l.condition.name;
        row << QString::number(l.condition.testSide) << QString::number(l.condition.inducingSide);
        if (shown.position)
            row << positionText(l.condition);
        row << QString::number(l.n) << fixedDecimals(l.pse, 2) << optionalFixed(l.sd, 2) << optionalFixed(l.sem, 2)
            << QLocale::c().toString(l.level, 'g', 6) << optionalFixed(l.pseCiLow, 2) << optionalFixed(l.pseCiHigh, 2)
            << fixedDecimals(l.constantError, 2) << optionalFixed(l.constantErrorCiLow, 2)
            << optionalFixed(l.constantErrorCiHigh, 2) << optionalFixed(l.magnitudePercent, 2) << optionalFixed(l.t, 3)
            << (l.df ? QString::number(*l.df) : QString()) << significant(l.p) << optionalFixed(l.pseMm, 3)
            << optionalFixed(l.constantErrorMm, 3) << optionalFixed(l.pseDeg, 3)
            << optionalFixed(l.constantErrorDeg, 3);
        table.rows << row;
    }
    return table;
}

TableRows rowsOf(const SummaryTable &table)
{
    TableRows rows;
    rows.columns = table.columns;
    rows.textColumns = table.textColumns;
    rows.forEach = [&table](const std::function<void(const TableRow &)> &take) {
        TableRow row;
        for (const QStringList &cells : table.rows) {
            row.startAgain();
            for (const QString &cell : cells)
                row.addCell(cell);
            take(row);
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

void writeTable(const TableRows &table, const TableOutput &text, const TableOutput *csv)
{
    // Text cells may hold wide characters and combining marks (and are shown printable, which
    // keeps their width); the others are ASCII.
    auto widthOf = [&table](const TableRow &row, qsizetype k) {
        return table.textColumns[k] ? terminalWidth(row.cellAt(k)) : int(row.cellAt(k).size());
    };
    QString line;
    QList<int> widths(table.columns.size(), 0);
    {
        std::optional<PieceWriter> csvWriter;
        if (csv)
            csvWriter.emplace(*csv);
        auto measure = [&](const TableRow &row) {
            for (qsizetype k = 0; k < row.cellCount(); ++k)
                widths[k] = std::max(widths[k], widthOf(row, k));
            if (!csvWriter)
                return;
            line.resize(0); // keeps its capacity, unlike clear()
            for (qsizetype k = 0; k < row.cellCount(); ++k) {
                if (k > 0)
                    line += u',';
                appendCsvField(line, row.cellAt(k));
            }
            line += QLatin1StringView("\r\n");
            csvWriter->add(line);
        };
        measure(rowOf(table.columns));
        table.forEach(measure);
    }

    PieceWriter writer(text);
    auto print = [&](const TableRow &row) {
        line.resize(0);
        for (qsizetype k = 0; k < row.cellCount(); ++k) {
            const qsizetype pad = widths[k] - widthOf(row, k);
            if (table.textColumns[k]) {
                const qsizetype from = line.size();
                line += row.cellAt(k);
                makePrintable(line, from);
                line.resize(line.size() + pad, u' ');
            } else {
                line.resize(line.size() + pad, u' ');
                line += row.cellAt(k);
            }
            if (k + 1 < row.cellCount())
                line += QLatin1StringView("  ");
        }
        line += u'\n';
        writer.add(line);
    };
    print(rowOf(table.columns));
    table.forEach(print);
}

QString tableText(const SummaryTable &table)
{
    QByteArray text;
    writeTable(rowsOf(table), [&text](const QByteArray &piece) { text += piece; });
    return QString::fromUtf8(text);
}

QByteArray tableCsv(const SummaryTable &table)
{
    QByteArray csv;
    const TableOutput toCsv = [&csv](const QByteArray &piece) { csv += piece; };
    writeTable(
        rowsOf(table), [](const QByteArray &) {}, &toCsv);
    return csv;
}

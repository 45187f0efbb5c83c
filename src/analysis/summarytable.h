// The summary as tables: per participant and over participants, printed aligned on a terminal
// with each number rounded to a fixed number of decimals, and written as CSV for other programs
// with each number in full precision.
#pragma once

#include "summary.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <functional>

// A value with a fixed number of decimals as the tables write it: as QLocale::c() writes it (an
// exact tie rounded away from zero), "-0.00" written 0.00.
QString fixedDecimals(double value, int decimals);
// The shortest text that reads back as the same double (34.833333333333336, 0.5, 1e+22), -0
// written 0.
QString fullPrecision(double value);
// A two-sided p as the text table shows it, four significant digits however small it is (0.1217,
// 3.2e-07), or in full precision; a p too small for a double (0 after rounding) is the bound it is
// known to be below, never 0.
QString pValueText(double p, bool full);

// How a table's numbers are written: rounded as the text table shows them, or in full.
enum class Precision { Rounded, Full };

// A table as the tool prints it and writes it: the header, then rows of cells (plain numbers,
// empty where there is no value).
struct SummaryTable
{
    QStringList columns;
    QList<QStringList> rows;     // the numbers rounded
    QList<QStringList> fullRows; // the same cells, the numbers in full precision
    QList<bool> textColumns;     // per column: text, aligned left (numbers to the right)
    // Per column: written to the CSV only, not printed (a column the terminal's table leaves out
    // where it says nothing, so that the CSV's columns never depend on the data). Empty: none.
    QList<bool> csvOnly;
    // The columns the printed table shows.
    QStringList printedColumns() const;
    // The cell of a row under a column's name; empty when there is no such column.
    QString cell(qsizetype row, const QString &column) const;
};

// One row of cells, held as one text with the cells one after another, so that a row made again
// and again allocates nothing once its text has grown to fit.
class TableRow
{
public:
    void startAgain()
    {
        m_text.resize(0); // keeps its capacity, unlike clear()
        m_ends.resize(0);
    }
    void addCell(QStringView cell)
    {
        m_text += cell;
        m_ends.append(m_text.size());
    }
    void addCell(QLatin1StringView cell)
    {
        m_text += cell;
        m_ends.append(m_text.size());
    }
    qsizetype cellCount() const { return m_ends.size(); }
    QStringView cellAt(qsizetype k) const
    {
        const qsizetype begin = k > 0 ? m_ends[k - 1] : 0;
        return QStringView(m_text).mid(begin, m_ends[k] - begin);
    }

private:
    QString m_text;
    QVarLengthArray<qsizetype, 32> m_ends;
};

// A table that is not held: its rows are made again, in order, each time they are asked for. A
// large study's table is printed this way without ever being in memory as cells. The rows come in
// pieces, each of which can be made on a thread of its own.
struct TableRows
{
    QStringList columns;
    QList<bool> textColumns;
    QList<bool> csvOnly; // as SummaryTable's
    // Each row rounded, given with the same row in full precision when `withFull` (else null).
    using TakeRow = std::function<void(const TableRow &rounded, const TableRow *full)>;
    qsizetype pieces = 0;
    // The rows of one piece, in order; called for several pieces at once.
    std::function<void(qsizetype piece, bool withFull, const TakeRow &take)> forEachIn;
    int threads = 1; // that make pieces at once (0: one per core)
    // Every row, in order, on the calling thread.
    void forEach(bool withFull, const TakeRow &take) const
    {
        for (qsizetype k = 0; k < pieces; ++k)
            forEachIn(k, withFull, take);
    }
};

// The CSV has every column whatever the data: participant, session, display, condition,
// test_side, inducing_side, test_position, start_size (empty on the line of all trials), direction
// (up: from below the test side, down: from above, equal, or all), n, mean, sd, pse, ce,
// magnitude_pct, pse_mm, ce_mm, pse_deg, ce_deg, balanced. The printed table shows the condition's
// name and the test position only where some line has them, the session where the lines come from
// more than one, "balanced" only where some group is not, and neither display nor direction (its
// start_size says "all"): a file without a design, every group balanced, prints the columns it
// always had.
TableRows participantRows(const GroupedTrials &groups);
SummaryTable participantTable(const QList<SummaryLine> &lines);
SummaryTable acrossTable(const QList<AcrossLine> &lines);
TableRows rowsOf(const SummaryTable &table);
// One row per participant (participant, session, then one PSE column per condition in the order
// of the across lines, empty where the participant has no balanced PSE there), as repeated-measures
// programs take their data. A condition's column is pse_ and its name where the name is a plain
// identifier (letters, digits, _ and ., not starting with a digit), else pse_t<test>_i<inducing>
// with _right for the test on the right and the method where it is forced choice; a name that is
// taken gets _2, _3, ...
SummaryTable wideTable(const QList<AcrossLine> &lines);
QString wideColumnName(const SummaryCondition &condition);

// The aligned text table, columns padded by their width on a terminal, given to `text` piece by
// piece; and the same as CSV (RFC 4180, UTF-8, CRLF, one header line, the numbers in full
// precision) to `csv` when there is one. The rows are made twice: the CSV is written while the
// widths are found, then the text; the table's threads make pieces of both at once.
using TableOutput = std::function<void(const QByteArray &utf8)>;
void writeTable(const TableRows &table, const TableOutput &text, const TableOutput *csv = nullptr);
QString tableText(const SummaryTable &table);
QByteArray tableCsv(const SummaryTable &table);

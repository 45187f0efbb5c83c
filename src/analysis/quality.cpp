/*
 * Tallies trial quality per participant and session, screens participants' PSEs for outliers
 * within a condition, and lays both results out as tables. QualityTally::add() takes one trial at
 * a time and keeps running figures, from which rows() derives medians, shares and the pooled SD.
 * pseScreen() works separately, on the across-participant lines. countFlags() joins the two by
 * participant, so it has to run after both and before qualityTable() for the flag counts to show.
 */
#include "quality.h"

#include <algorithm>
#include <cmath>

void QualityTally::add(const RecordedTrial &trial, TrialInclusion include, bool excluded)
{
    const QPair<QString, QString> key{trial.participant, trial.session};
    auto found = m_index.constFind(key);
    if (found == m_index.cend()) {
        // The size before appending is the position the new entry is about to get, so the index
        // must be filled first.
        found = m_index.insert(key, m_entries.size());
        Entry entry;
        entry.row.participant = trial.participant;
        entry.row.session = trial.session;
        m_entries << entry;
    }
    Entry &e = m_entries[*found];
    // One excluded trial marks the whole row for good. This comes before the early return, so a
    // left-out trial can mark it too.
    e.row.excluded = e.row.excluded || excluded;
    const TrialSelection::Admission admission = e.selection.classify(trial, include);
    if (admission == TrialSelection::Admission::LeftOut)
        return;
    ++e.row.counted;
    // A trial without a duration still counts but does not enter the median.
    if (trial.trialMs)
        e.trialMs.push_back(*trial.trialMs);
    if (admission != TrialSelection::Admission::Adjustment)
        return;
    ++e.adjustment;
    if (trial.reversals > 0)
        ++e.withReversal;
    // Deviations are taken within a cell of equal condition and start size, so differences between
    // the cells' means do not inflate the within SD.
    const QPair<SummaryCondition, std::int32_t> cellKey{conditionOf(trial), trial.startSize};
    auto at = e.cellIndex.constFind(cellKey);
    if (at == e.cellIndex.cend()) {
        at = e.cellIndex.insert(cellKey, e.cells.size());
        e.cells.emplace_back();
    }
    Cell &cell = e.cells[*at];
    // The dereference needs every trial classified as Adjustment to carry an adjusted size.
    const double x = *trial.adjustedSize;
    ++cell.n;
    // Welford's update: delta uses the old mean, the second factor the new one, so the order
    // matters. For 10 then 14 the mean goes from 10 to 12 and squares becomes 4 · 2 = 8, the same
    // as 2² + 2².
    const double delta = x - cell.mean;
    cell.mean += delta / double(cell.n);
    cell.squares += delta * (x - cell.mean);
}

// Takes a copy because nth_element reorders it.
std::optional<double> medianOf(std::vector<double> values)
{
    if (values.empty())
        return std::nullopt;
    const size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(half), values.end());
    const double upper = values[half];
    if (values.size() % 2 == 1)
        return upper;
    // nth_element leaves nothing greater than upper in front of it, so the lower middle value is
    // the largest there. For 9, 1, 5, 3 upper is 5, lower is 3 and the median 4.
    const double lower = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(half));
    return lower + (upper - lower) / 2;
}

// The factor puts the MAD on the scale of a normal distribution's SD. For 1, 2, 3, 4, 10 with
// median 3 the deviations are 2, 1, 0, 1, 7, their median is 1 and the result 1.4826. No values
// give 0.
double scaledMad(const std::vector<double> &values, double median)
{
    std::vector<double> deviations;
    deviations.reserve(values.size());
    for (const double v : values)
        deviations.push_back(std::fabs(v - median));
    return 1.4826 * medianOf(std::move(deviations)).value_or(0);
}

QList<QualityRow> QualityTally::rows() const
{
    QList<QualityRow> rows;
    for (const Entry &e : m_entries) {
        QualityRow row = e.row;
        row.closed = e.selection.closed;
        row.untouched = e.selection.untouched;
        row.practice = e.selection.practice;
        row.noIntegerSize = e.selection.noIntegerSize;
        std::vector<double> ms(e.trialMs.begin(), e.trialMs.end());
        row.medianTrialMs = medianOf(std::move(ms));
        if (e.adjustment > 0)
            row.reversalShare = double(e.withReversal) / double(e.adjustment);
        // Pools the cells: summed squares over summed degrees of freedom. A cell with one trial
        // adds 0 to both, so if no cell has two trials df stays 0 and the SD remains unset. Cells
        // with squares 8 (n = 2) and 0 (n = 1) give √(8 / 1) ≈ 2.83.
        double squares = 0;
        qint64 df = 0;
        for (const Cell &c : e.cells) {
            squares += c.squares;
            df += c.n - 1;
        }
        if (df > 0)
            row.withinSd = std::sqrt(std::max(0.0, squares) / double(df));
        rows << row;
    }
    return rows;
}

// The median and MAD are taken over all PSEs of a line, including the one being judged; the
// excluded list only marks rows and drops nobody. A line without participants gives no rows.
QList<ScreenRow> pseScreen(const QList<AcrossLine> &lines, const QStringList &excluded)
{
    QList<ScreenRow> screen;
    for (const AcrossLine &l : lines) {
        std::vector<double> pses;
        for (const ParticipantPse &p : l.participants)
            pses.push_back(p.pse);
        const std::optional<double> median = medianOf(pses);
        if (!median)
            continue;
        const double mad = scaledMad(pses, *median);
        for (const ParticipantPse &p : l.participants) {
            ScreenRow row;
            row.participant = p.participant;
            row.sessions = p.sessions;
            row.excluded = excluded.contains(p.participant);
            row.condition = l.condition;
            row.pse = p.pse;
            row.median = *median;
            row.mad = mad;
            // With no spread among the others there is nothing to measure a distance by.
            if (mad > 0) {
                // The MAD is 0 as soon as more than half of the PSEs are equal; the distance then
                // stays unset. The comparison is strict, so a distance of exactly kOutlyingMads is
                // not flagged.
                row.distance = std::fabs(p.pse - *median) / mad;
                row.flagged = *row.distance > kOutlyingMads;
            }
            screen << row;
        }
    }
    return screen;
}

// Matches by participant alone, so each session row of a participant gets the same count, summed
// over the conditions. It assigns rather than adds, so running it again does no harm.
void countFlags(QList<QualityRow> &rows, const QList<ScreenRow> &screen)
{
    for (QualityRow &row : rows)
        row.flaggedPses = int(std::count_if(screen.cbegin(), screen.cend(), [&row](const ScreenRow &s) {
            return s.flagged && s.participant == row.participant;
        }));
}

namespace {

// An unset value becomes an empty cell, which keeps it distinct from a measured 0.
QString optionalText(const std::optional<double> &value, int decimals, bool full)
{
    if (!value)
        return QString();
    return full ? fullPrecision(*value) : fixedDecimals(*value, decimals);
}

// textColumns runs parallel to columns. The names in text must match exactly, or the column is not
// marked as text.
SummaryTable makeTable(const QStringList &columns, const QStringList &text)
{
    SummaryTable table;
    table.columns = columns;
    for (const QString &c : columns)
        table.textColumns << text.contains(c);
    return table;
}

} // namespace

SummaryTable qualityTable(const QList<QualityRow> &rows)
{
    SummaryTable table =
        makeTable({"participant", "session", "excluded", "counted", "left_out", "closed", "untouched", "practice",
                   "no_integer_size", "median_trial_ms", "reversal_share", "within_sd", "flagged_pses"},
                  {"participant", "session"});
    for (const QualityRow &r : rows) {
        for (const bool full : {false, true}) {
            // The cells must follow the order of the column names above. Each quality row goes
            // into both lists, rounded and at full precision, so equal indexes mean the same row.
            QStringList cells{r.participant,
                              r.session,
                              r.excluded ? QStringLiteral("1") : QStringLiteral("0"),
                              QString::number(r.counted),
                              QString::number(r.leftOut()),
                              QString::number(r.closed),
                              QString::number(r.untouched),
                              QString::number(r.practice),
                              QString::number(r.noIntegerSize),
                              optionalText(r.medianTrialMs, 0, full),
                              optionalText(r.reversalShare, 2, full),
                              optionalText(r.withinSd, 2, full),
                              QString::number(r.flaggedPses)};
            (full ? table.fullRows : table.rows) << cells;
        }
    }
    return table;
}

SummaryTable screenTable(const QList<ScreenRow> &rows)
{
    SummaryTable table =
        makeTable({"participant", "session", "excluded", "condition", "test_side", "inducing_side", "test_position",
                   "method", "pse", "condition_median", "condition_mad", "mads_from_median", "flagged"},
                  {"participant", "session", "condition", "test_position", "method"});
    for (const ScreenRow &r : rows) {
        for (const bool full : {false, true}) {
            // A participant's sessions share one cell here, as the PSE belongs to them together.
            // The distance cell is empty where the MAD was 0.
            QStringList cells{r.participant,
                              listCell(r.sessions),
                              r.excluded ? QStringLiteral("1") : QStringLiteral("0"),
                              r.condition.name,
                              QString::number(r.condition.testSide),
                              QString::number(r.condition.inducingSide),
                              r.condition.testOnRight ? QStringLiteral("right") : QStringLiteral("left"),
                              methodName(r.condition.method),
                              optionalText(r.pse, 2, full),
                              optionalText(r.median, 2, full),
                              optionalText(r.mad, 2, full),
                              optionalText(r.distance, 2, full),
                              r.flagged ? QStringLiteral("1") : QStringLiteral("0")};
            (full ? table.fullRows : table.rows) << cells;
        }
    }
    return table;
}

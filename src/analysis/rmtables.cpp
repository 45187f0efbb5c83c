/*
 * Turns the across lines into repeated-measures tables and their printed text. withinFamilies()
 * groups the lines by test side and lays out one row per participant and one column per condition;
 * statisticsTables() runs the ANOVA on these PSEs and the other statistics on the CEs made from
 * them, adding each family's rows to shared tables. The order of a family's cells ties it
 * together: factor levels, data columns and the condition names in the tables are matched by
 * position, so a change to one must be made in all.
 */
#include "rmtables.h"

#include "contrasts.h"
#include "rmanova.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

QString positionName(bool testOnRight)
{
    return testOnRight ? QStringLiteral("right") : QStringLiteral("left");
}

// Writes a number as a table cell; a value that is missing or not finite becomes an empty cell.
struct Numbers
{
    NumberStyle style;
    QString operator()(double v) const
    {
        if (!std::isfinite(v))
            return {};
        // Full gives the shortest digits that read back as the same double; otherwise four
        // significant digits are kept, so 0.123456 becomes 0.1235. Both write a decimal point
        // whatever the user's locale.
        return style == NumberStyle::Full ? QString::number(v, 'g', QLocale::FloatingPointShortest)
                                          : QLocale::c().toString(v, 'g', 4);
    }
    QString operator()(const std::optional<double> &v) const { return v ? (*this)(*v) : QString(); }
    QString operator()(const std::optional<int> &v) const { return v ? QString::number(*v) : QString(); }
};

// Marks the text columns by name, one flag per column. A name in textColumns that matches no
// column is passed over silently, so the spellings must agree.
SummaryTable makeTable(const QStringList &columns, const QStringList &textColumns)
{
    SummaryTable table;
    table.columns = columns;
    for (const QString &c : columns)
        table.textColumns << textColumns.contains(c);
    return table;
}

} // namespace

// Chooses the layout of each test side from the conditions present: inducing side by test position
// when that grid is full, inducing side alone when there is one position, and otherwise a single
// factor with a level per condition.
QList<WithinFamily> withinFamilies(const QList<AcrossLine> &lines)
{
    QList<std::int32_t> testSides;
    for (const AcrossLine &l : lines)
        if (!testSides.contains(l.condition.testSide))
            testSides << l.condition.testSide;
    std::sort(testSides.begin(), testSides.end());

    QList<WithinFamily> families;
    for (const std::int32_t testSide : std::as_const(testSides)) {
        WithinFamily family;
        family.testSide = testSide;
        // These point into `lines`, which must stay unchanged while they are used.
        QList<const AcrossLine *> members;
        std::set<std::int32_t> sides;
        std::set<bool> positions;
        std::set<std::pair<std::int32_t, bool>> grid;
        bool unique = true;
        for (const AcrossLine &l : lines) {
            if (l.condition.testSide != testSide)
                continue;
            members << &l;
            sides.insert(l.condition.inducingSide);
            positions.insert(l.condition.testOnRight);
            // insert() stands before `&& unique` so that it runs even after a duplicate was found;
            // the other way round, later combinations would be missing from the grid.
            unique = grid.insert({l.condition.inducingSide, l.condition.testOnRight}).second && unique;
        }
        // Sides 20 and 40 at both positions give a grid of 4, which is 2 * 2, so there are two
        // factors. Without 40 at the right the grid has 3 and both layouts fail. Two lines that
        // share side and position, differing perhaps in name, also fail, since one cell cannot
        // hold two conditions.
        const bool twoWay = unique && positions.size() == 2 && grid.size() == 2 * sides.size();
        const bool oneWay = unique && positions.size() == 1;
        if (twoWay || oneWay) {
            family.byInducingSide = true;
            WithinFactor inducing{QStringLiteral("inducing_side"), {}};
            // The set is walked in ascending order, so the levels and inducingSides rise together
            // whatever the order of the lines.
            for (const std::int32_t s : sides) {
                inducing.levels << QString::number(s);
                family.inducingSides << double(s);
            }
            family.data.factors << inducing;
            if (twoWay)
                family.data.factors << WithinFactor{QStringLiteral("test_position"),
                                                    {QStringLiteral("left"), QStringLiteral("right")}};
            // The second factor varies fastest: 20 left, 20 right, 40 left, 40 right.
            // repeatedMeasuresAnova() builds its contrasts for this order, and false comes before
            // true in the set just as "left" comes before "right" in the levels. Other nesting
            // would mix up the effects without any error.
            for (const std::int32_t s : sides)
                for (const bool right : positions)
                    for (const AcrossLine *l : std::as_const(members))
                        if (l->condition.inducingSide == s && l->condition.testOnRight == right)
                            family.cells << l->condition;
        } else {
            // The cells keep the order of the lines here. A condition without a name is labelled
            // by its side and position, such as 40/right.
            WithinFactor condition{QStringLiteral("condition"), {}};
            for (const AcrossLine *l : std::as_const(members)) {
                family.cells << l->condition;
                condition.levels << (l->condition.name.isEmpty()
                                         ? QStringLiteral("%1/%2").arg(QString::number(l->condition.inducingSide),
                                                                       positionName(l->condition.testOnRight))
                                         : l->condition.name);
            }
            family.data.factors << condition;
        }

        // Maps each participant to a row of the data, in the order first met.
        QHash<QString, qsizetype> row;
        for (qsizetype cell = 0; cell < family.cells.size(); ++cell) {
            for (const AcrossLine *l : std::as_const(members)) {
                // Lines are matched to cells by condition, not by position, because the cells of a
                // grid may be in another order than the lines.
                if (!(l->condition == family.cells[cell]))
                    continue;
                for (const ParticipantPse &p : l->participants) {
                    auto found = row.constFind(p.participant);
                    if (found == row.cend()) {
                        // The size before the append is the index of the new row. The row starts
                        // with every cell empty, so a condition the participant lacks stays empty
                        // and shows as an incomplete case.
                        found = row.insert(p.participant, family.data.participants.size());
                        family.data.participants << p.participant;
                        family.data.values << QList<std::optional<double>>(family.cells.size());
                    }
                    family.data.values[*found][cell] = p.pse;
                }
            }
        }
        families << family;
    }
    return families;
}

// The suffixes are those of the tables made by statisticsTables(), in the same order, and have to
// be kept in step with them. The approach table is not made there.
QStringList statisticsCsvSuffixes(bool anova, bool contrasts, bool approach)
{
    QStringList suffixes;
    if (anova)
        suffixes << QStringLiteral("anova");
    if (contrasts)
        suffixes << QStringList{"trend", "pairs", "ce-dz", "slopes", "slope-test"};
    if (approach)
        suffixes << QStringLiteral("approach");
    return suffixes;
}

QString statisticsCsvPath(const QString &csvPath, const QString &suffix)
{
    const bool csv = csvPath.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
    const QString stem = csv ? csvPath.chopped(4) : csvPath;
    return stem + u'-' + suffix + (csv ? csvPath.right(4) : QStringLiteral(".csv"));
}

// The tables are set up once and every family adds its rows, so one table covers all test sides.
// Each row must list its cells in the order of its table's columns.
StatisticsTables statisticsTables(const QList<AcrossLine> &lines, bool anova, bool contrasts, double level,
                                  NumberStyle style)
{
    const Numbers number{style};
    StatisticsTables out;
    const QList<WithinFamily> families = withinFamilies(lines);
    const QStringList conditionColumns{QStringLiteral("condition"), QStringLiteral("inducing_side"),
                                       QStringLiteral("test_position")};
    auto conditionCells = [&](const SummaryCondition &c) {
        return QStringList{c.name, QString::number(c.inducingSide), positionName(c.testOnRight)};
    };

    StatisticsTable anovaTable{QStringLiteral("Repeated-measures ANOVA of the PSE (complete cases; p_gg, p_hf "
                                              "corrected for sphericity)"),
                               QStringLiteral("anova"),
                               makeTable({"test_side", "session", "effect", "n", "df_num", "df_den", "F", "p", "ges",
                                          "pes", "epsilon_gg", "epsilon_hf", "p_gg", "p_hf", "mauchly_w", "mauchly_p"},
                                         {"session", "effect"})};
    StatisticsTable trendTable{
        QStringLiteral("Polynomial contrasts of the CE over the inducing sides, taken as equally spaced"),
        QStringLiteral("trend"),
        makeTable({"test_side", "session", "contrast", "coefficients", "n", "estimate", "se", "t", "df", "p"},
                  {"session", "contrast", "coefficients"})};
    // Both sets of names come from conditionColumns, so they follow the order of conditionCells(),
    // which fills them in each row.
    QStringList pairColumns{QStringLiteral("test_side"), QStringLiteral("session")};
    for (const QString &c : conditionColumns)
        pairColumns << QStringLiteral("first_") + c;
    for (const QString &c : conditionColumns)
        pairColumns << QStringLiteral("second_") + c;
    pairColumns << QStringList{"n", "estimate", "se", "t", "df", "p", "p_holm", "dz", "dz_ci_low", "dz_ci_high"};
    // A level of 0.95 is shown as 95; six significant digits keep rounding error in the product
    // out of the title.
    StatisticsTable pairTable{QStringLiteral("Paired comparisons of the conditions (estimate: first - second, px; "
                                             "p_holm over the test side's pairs; dz with its %1% interval)")
                                  .arg(QLocale::c().toString(100 * level, 'g', 6)),
                              QStringLiteral("pairs"),
                              makeTable(pairColumns, {"session", "first_condition", "first_test_position",
                                                      "second_condition", "second_test_position"})};
    StatisticsTable effectTable{QStringLiteral("Cohen's dz of each condition's CE against 0, with its %1% interval")
                                    .arg(QLocale::c().toString(100 * level, 'g', 6)),
                                QStringLiteral("ce-dz"),
                                makeTable({"test_side", "session", "condition", "inducing_side", "test_position", "n",
                                           "ce", "dz", "dz_ci_low", "dz_ci_high"},
                                          {"session", "condition", "test_position"})};
    StatisticsTable slopeTable{QStringLiteral("Each participant's slope of the CE against the inducing side (px/px)"),
                               QStringLiteral("slopes"),
                               makeTable({"test_side", "session", "participant", "slope"}, {"session", "participant"})};
    StatisticsTable slopeTestTable{
        QStringLiteral("The mean slope over participants, with its interval and t-test"), QStringLiteral("slope-test"),
        makeTable({"test_side", "session", "n", "mean_slope", "se", "level", "ci_low", "ci_high", "t", "df", "p"},
                  {"session"})};

    for (const WithinFamily &family : families) {
        const QString side = QString::number(family.testSide);
        // The sessions the test side's data come from, every participant's together.
        QStringList sessionList;
        // Taken from all the lines of the test side, so sessions of participants who are
        // incomplete, and not in the ANOVA, are named too.
        for (const AcrossLine &l : lines)
            if (l.condition.testSide == family.testSide)
                for (const QString &session : l.sessions)
                    addSorted(sessionList, session);
        const QString sessions = listCell(sessionList);
        const QString what = QStringLiteral("test side %1").arg(side);
        // Used for the warnings only; repeatedMeasuresAnova() works out the complete cases again
        // for itself.
        const CompleteCases cases = completeCases(family.data);
        out.warnings << leftOutWarnings(cases, what);
        // The contrasts and slopes are of the CE, the PSE minus the test side: the same numbers
        // for differences, and the slope of the illusion itself.
        WithinData ce = family.data;
        // With test side 30, a PSE of 33 becomes a CE of 3. Empty cells stay empty.
        for (auto &row : ce.values)
            for (auto &v : row)
                if (v)
                    *v -= family.testSide;
        // Done before the check for a single condition, because an effect size against 0 needs no
        // second condition to compare with.
        if (contrasts) {
            // Each condition's CE over every participant who has it, as the across line counts them.
            for (qsizetype cell = 0; cell < family.cells.size(); ++cell) {
                std::vector<double> values;
                // Someone who lacks another condition still counts here, so n can be larger than
                // in the ANOVA and can differ between the rows of one family.
                for (const auto &row : ce.values)
                    if (row[cell])
                        values.push_back(*row[cell]);
                const auto dz = cohensDz(values, level);
                const OneSampleTest test = oneSampleTest(values, level);
                QStringList row{side, sessions};
                row << conditionCells(family.cells[cell]) << QString::number(test.n) << number(test.mean)
                    << (dz ? number(dz->d) : QString()) << (dz ? number(dz->ciLow) : QString())
                    << (dz ? number(dz->ciHigh) : QString());
                effectTable.table.rows << row;
            }
        }
        if (family.data.cellCount() < 2) {
            out.warnings
                << QStringLiteral("warning: %1: one condition only; no repeated-measures statistics").arg(what);
            // Leaves this test side with its dz rows alone, if contrasts were asked for; the other
            // families go on.
            continue;
        }
        if (anova) {
            // Takes the PSE rather than the CE, with the same result: the test side is one
            // constant within a family, and the contrasts of the effects cancel it.
            const RmAnova a = repeatedMeasuresAnova(family.data);
            if (!a.ok())
                out.warnings << QStringLiteral("warning: %1: no ANOVA: %2").arg(what, a.error);
            // After an error there are no effects, so no row is added. The n shown is the number
            // of complete cases.
            for (const RmAnovaEffect &e : a.effects)
                anovaTable.table.rows << QStringList{side,
                                                     sessions,
                                                     e.effect,
                                                     QString::number(a.participants.size()),
                                                     number(e.dfNum),
                                                     number(e.dfDen),
                                                     number(e.f),
                                                     number(e.p),
                                                     number(e.ges),
                                                     number(e.pes),
                                                     number(e.epsilonGg),
                                                     number(e.epsilonHf),
                                                     number(e.pGg),
                                                     number(e.pHf),
                                                     number(e.mauchlyW),
                                                     number(e.mauchlyP)};
        }
        if (!contrasts)
            continue;
        // The trend and the slopes need levels that are inducing sides; the pairs below are made
        // for either layout.
        if (family.byInducingSide) {
            const PolynomialContrasts poly = polynomialContrasts(ce, 0, level);
            for (const PolynomialContrast &c : poly.contrasts) {
                QStringList coefficients;
                for (int k : c.coefficients)
                    coefficients << QString::number(k);
                trendTable.table.rows << QStringList{side,
                                                     sessions,
                                                     c.contrast,
                                                     coefficients.join(u' '),
                                                     QString::number(c.test.n),
                                                     number(c.test.mean),
                                                     number(c.test.se),
                                                     number(c.test.t),
                                                     number(c.test.df),
                                                     number(c.test.p)};
            }
            // Here the sides themselves are the x values, so uneven steps count as they are,
            // unlike in the trend, which takes the levels as equally spaced.
            const SlopeSummary slopes = slopesAgainst(ce, 0, family.inducingSides, level);
            for (const ParticipantSlope &s : slopes.slopes)
                slopeTable.table.rows << QStringList{side, sessions, s.participant, number(s.slope)};
            // The participants' own slopes are listed even when there is no test of their mean to
            // show.
            if (slopes.ok() && slopes.test.n > 0)
                slopeTestTable.table.rows << QStringList{side,
                                                         sessions,
                                                         QString::number(slopes.test.n),
                                                         number(slopes.test.mean),
                                                         number(slopes.test.se),
                                                         number(level),
                                                         number(slopes.test.ciLow),
                                                         number(slopes.test.ciHigh),
                                                         number(slopes.test.t),
                                                         number(slopes.test.df),
                                                         number(slopes.test.p)};
        } else {
            out.warnings << QStringLiteral("warning: %1: the conditions are not one per inducing side and test "
                                           "position; no trend over the inducing side")
                                .arg(what);
        }
        const PairedComparisons pairs = pairedComparisons(ce, level);
        for (const PairedComparison &p : pairs.pairs) {
            QStringList row{side, sessions};
            // first and second are cell indexes. They fit family.cells because `ce` is a copy of
            // the family's data with its columns in the same order.
            row << conditionCells(family.cells[p.first]) << conditionCells(family.cells[p.second]);
            // The three dz cells are left blank when there is no effect size, so that the row
            // keeps its full width.
            row << QString::number(p.test.n) << number(p.test.mean) << number(p.test.se) << number(p.test.t)
                << number(p.test.df) << number(p.test.p) << number(p.pHolm) << (p.dz ? number(p.dz->d) : QString())
                << (p.dz ? number(p.dz->ciLow) : QString()) << (p.dz ? number(p.dz->ciHigh) : QString());
            pairTable.table.rows << row;
        }
    }
    // A table that was asked for is handed on even without rows, so the tables always agree with
    // the suffixes for the same choices.
    if (anova)
        out.tables << anovaTable;
    if (contrasts)
        out.tables << trendTable << pairTable << effectTable << slopeTable << slopeTestTable;
    return out;
}

// Each table is set off by an empty line and its title; one without rows reads "(none)".
QString statisticsText(const StatisticsTables &tables)
{
    QString text;
    for (const StatisticsTable &t : tables.tables) {
        text += u'\n' + t.title + u'\n';
        text += t.table.rows.isEmpty() ? QStringLiteral("(none)") : tableText(t.table);
        // Ends the table's last line if it is still open, so that the next table's leading line
        // break gives an empty line.
        if (!text.endsWith(u'\n'))
            text += u'\n';
    }
    return text;
}

/*
 * Pairs each participant's smallest and largest starting size within a condition and studies the
 * difference of the two means. The summary lines are first gathered into groups, each group with
 * two starting sizes or more gives one difference, and the differences of a condition are then
 * tested together. The grouping relies on the order of the input: a participant's lines for one
 * condition must be adjacent, with starting sizes ascending. The table and the warnings are both
 * made from a single computed list, so they describe the same conditions.
 */
#include "approach.h"

#include "rmtables.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <tuple>

QList<ApproachLine> approachEffects(const QList<SummaryLine> &lines, double level)
{
    // A group's lines come together: its starting sizes ascending, then its "all" line.
    struct Group
    {
        QString participant;
        SummaryCondition condition;
        // Pointers into the caller's list, which must stay alive and unchanged while the groups
        // are in use.
        QList<const SummaryLine *> starts;
    };
    QList<Group> groups;
    for (const SummaryLine &l : lines) {
        // The "all" line has no starting size and would otherwise become the last entry, to be
        // taken for the largest start.
        if (!l.startSize)
            continue;
        // Only the latest group is compared, so lines of the same participant and condition that
        // came apart would form two groups and count that participant twice.
        if (groups.isEmpty() || groups.last().participant != l.participant || !(groups.last().condition == l.condition))
            groups.append({l.participant, l.condition, {}});
        groups.last().starts << &l;
    }

    QList<ApproachLine> result;
    QHash<SummaryCondition, qsizetype> index;
    QList<std::vector<double>> values;
    for (const Group &g : std::as_const(groups)) {
        // A condition in which nobody has two starting sizes gets no line at all, so each line in
        // the result has at least one difference.
        if (g.starts.size() < 2)
            continue;
        // The index holds positions, not references, because appending to the result may move its
        // lines. The values list grows in step with it, so one position serves both.
        auto found = index.constFind(g.condition);
        if (found == index.cend()) {
            found = index.insert(g.condition, result.size());
            ApproachLine line;
            line.condition = g.condition;
            line.lowStart = *g.starts.first()->startSize;
            line.highStart = *g.starts.last()->startSize;
            result << line;
            values << std::vector<double>();
        }
        ApproachLine &line = result[*found];
        // The first participant sets the sizes shown. If that one had 60 and 140 and a later one
        // 60 and 120, the line is marked, and the later difference is still 120 against 60.
        if (*g.starts.first()->startSize != line.lowStart || *g.starts.last()->startSize != line.highStart)
            line.mixedStarts = true;
        // Sizes in between play no part: means of 98, 99 and 103 from starts of 60, 100 and 140
        // give 5.
        const double difference = g.starts.last()->mean - g.starts.first()->mean;
        line.differences.append({g.participant, difference, g.starts.first()->sessions});
        values[*found].push_back(difference);
    }
    // The tests wait until every group has been read, since each needs its condition's whole
    // sample.
    for (qsizetype k = 0; k < result.size(); ++k) {
        result[k].test = oneSampleTest(values[k], level);
        result[k].dz = cohensDz(values[k], level);
    }
    QList<qsizetype> order(result.size());
    for (qsizetype k = 0; k < order.size(); ++k)
        order[k] = k;
    // Left comes before right, as false sorts before true. Conditions that tie on all three keys
    // keep the order in which they first appeared.
    std::stable_sort(order.begin(), order.end(), [&result](qsizetype a, qsizetype b) {
        const SummaryCondition &x = result[a].condition, &y = result[b].condition;
        return std::tuple(x.testSide, x.testOnRight, x.inducingSide) <
               std::tuple(y.testSide, y.testOnRight, y.inducingSide);
    });
    QList<ApproachLine> sorted;
    for (const qsizetype k : order)
        sorted << result[k];
    return sorted;
}

SummaryTable approachTable(const QList<ApproachLine> &lines, NumberStyle style)
{
    // A missing or non-finite value becomes an empty cell. Full style writes the shortest digits
    // that read back as the same number, the other four significant digits, so 12.3456 becomes
    // 12.35.
    auto number = [style](const std::optional<double> &v) {
        if (!v || !std::isfinite(*v))
            return QString();
        return style == NumberStyle::Full ? QString::number(*v, 'g', QLocale::FloatingPointShortest)
                                          : QLocale::c().toString(*v, 'g', 4);
    };
    SummaryTable table;
    // The cells of each row below follow this order one for one; a column added here needs its
    // cell at the same place there.
    table.columns = QStringList{"condition", "session",    "test_side", "inducing_side", "test_position",
                                "low_start", "high_start", "n",         "difference",    "sd",
                                "se",        "level",      "ci_low",    "ci_high",       "t",
                                "df",        "p",          "dz",        "dz_ci_low",     "dz_ci_high"};
    for (const QString &c : table.columns)
        table.textColumns << (c == u"condition" || c == u"session" || c == u"test_position");
    for (const ApproachLine &l : lines) {
        const OneSampleTest &t = l.test;
        QStringList sessions;
        for (const ParticipantPse &d : l.differences)
            for (const QString &session : d.sessions)
                addSorted(sessions, session);
        table.rows << QStringList{l.condition.name,
                                  listCell(sessions),
                                  QString::number(l.condition.testSide),
                                  QString::number(l.condition.inducingSide),
                                  l.condition.testOnRight ? QStringLiteral("right") : QStringLiteral("left"),
                                  QString::number(l.lowStart),
                                  QString::number(l.highStart),
                                  QString::number(t.n),
                                  number(t.mean),
                                  number(t.sd),
                                  number(t.se),
                                  number(t.level),
                                  number(t.ciLow),
                                  number(t.ciHigh),
                                  number(t.t),
                                  t.df ? QString::number(*t.df) : QString(),
                                  number(t.p),
                                  l.dz ? number(l.dz->d) : QString(),
                                  l.dz ? number(l.dz->ciLow) : QString(),
                                  l.dz ? number(l.dz->ciHigh) : QString()};
    }
    return table;
}

StatisticsTables approachStatistics(const QList<SummaryLine> &lines, double level, NumberStyle style)
{
    // Computed once for both uses below. With no condition to compare, the table is still
    // returned, with its columns and no rows.
    const QList<ApproachLine> approach = approachEffects(lines, level);
    StatisticsTables out;
    out.tables << StatisticsTable{QStringLiteral("Direction of approach: the largest starting size's mean minus the "
                                                 "smallest's, px, over participants"),
                                  QStringLiteral("approach"), approachTable(approach, style)};
    for (const ApproachLine &l : approach)
        if (l.mixedStarts)
            out.warnings << QStringLiteral("warning: %1: the participants' starting sizes differ; each difference is "
                                           "between that participant's largest and smallest")
                                .arg(describeCondition(l.condition));
    return out;
}

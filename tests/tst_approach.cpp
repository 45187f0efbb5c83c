// The direction-of-approach effect from per-starting-size lines: which starting sizes are
// compared and in which direction, the groups that have no difference, the conditions' order,
// and starting sizes that differ between participants. (Its numbers on the worked study are
// checked against R in tst_summarystatistics.)
#include "analysis/approach.h"

#include <QTest>

using Lines = QList<SummaryLine>;

// The table rows of differences_data go one at a time through differences, which checks the effect
// of each condition and then the table built from it. mixedStartsAreSaid enters through
// approachStatistics instead, since the warnings are returned there.
class TestApproach : public QObject
{
    Q_OBJECT
private slots:
    void differences_data();
    void differences();
    void mixedStartsAreSaid();
};

namespace {

// One participant's mean at one starting size. The test side stays at 30, so within these tests
// the inducing side alone tells the conditions apart.
SummaryLine startLine(const QString &participant, std::int32_t inducing, std::int32_t start, double mean)
{
    SummaryLine l;
    l.participant = participant;
    l.condition = SummaryCondition{QStringLiteral("i%1").arg(inducing), 30, inducing, false};
    l.startSize = start;
    l.mean = mean;
    l.n = 4;
    return l;
}

// The line over a participant's starting sizes together: no start size, the other fields copied.
// It has no starting size to compare, so adding one to a row must leave the expected difference as
// it was.
SummaryLine allLine(const SummaryLine &like)
{
    SummaryLine l = like;
    l.startSize = std::nullopt;
    return l;
}

} // namespace

void TestApproach::differences_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QList<std::int32_t>>("conditions"); // inducing sides, in the order given out
    QTest::addColumn<QList<QList<double>>>("differences");

    const SummaryLine a10 = startLine("A", 60, 10, 31.0), a60 = startLine("A", 60, 60, 33.5);
    QTest::newRow("from above minus from below")
        << Lines{a10, a60, allLine(a60)} << QList<std::int32_t>{60} << QList<QList<double>>{{2.5}};
    // The middle size's mean of 40.0 must not enter: 32.0 from 60 px minus 31.0 from 10 px gives
    // 1.0.
    QTest::newRow("three starting sizes: the extremes")
        << Lines{startLine("A", 60, 10, 31.0), startLine("A", 60, 35, 40.0), startLine("A", 60, 60, 32.0), allLine(a60)}
        << QList<std::int32_t>{60} << QList<QList<double>>{{1.0}};
    QTest::newRow("one starting size: no difference")
        << Lines{startLine("A", 60, 10, 31.0), allLine(a10), a10, a60, allLine(a60)} << QList<std::int32_t>{60}
        << QList<QList<double>>{{2.5}};
    // Inducing side 90 comes first in the input but second in the result. Within it B stays before
    // A: 29.0 - 30.0 = -1.0, then 34.0 - 31.0 = 3.0.
    QTest::newRow("conditions by inducing side, participants as first seen")
        << Lines{startLine("B", 90, 10, 30.0), startLine("B", 90, 60, 29.0), startLine("A", 30, 10, 30.0),
                 startLine("A", 30, 60, 30.5), startLine("A", 90, 10, 31.0), startLine("A", 90, 60, 34.0)}
        << QList<std::int32_t>{30, 90} << QList<QList<double>>{{0.5}, {-1.0, 3.0}};
    QTest::newRow("no lines") << Lines{} << QList<std::int32_t>{} << QList<QList<double>>{};
}

void TestApproach::differences()
{
    QFETCH(Lines, lines);
    QFETCH(QList<std::int32_t>, conditions);
    QFETCH(QList<QList<double>>, differences);
    const QList<ApproachLine> approach = approachEffects(lines, 0.95);
    // The sizes must agree before the loop, which indexes the expected lists by the result's
    // positions.
    QCOMPARE(approach.size(), conditions.size());
    for (qsizetype k = 0; k < approach.size(); ++k) {
        QCOMPARE(approach[k].condition.inducingSide, conditions[k]);
        QList<double> values;
        for (const ParticipantPse &d : approach[k].differences)
            values << d.pse;
        QCOMPARE(values, differences[k]);
        QCOMPARE(approach[k].test.n, int(values.size()));
        // The mean is worked out again from the differences: -1.0 and 3.0 give 1.0.
        double mean = 0;
        for (double v : values)
            mean += v / double(values.size());
        QCOMPARE(approach[k].test.mean, mean);
        // A t-test and dz need two participants.
        QCOMPARE(approach[k].test.t.has_value(), values.size() >= 2);
        QCOMPARE(approach[k].dz.has_value(), values.size() >= 2);
        QVERIFY(!approach[k].mixedStarts);
    }
    // A condition with a single participant has no t and no dz, yet its row must still fill every
    // column.
    const SummaryTable table = approachTable(approach, NumberStyle::Full);
    QCOMPARE(table.rows.size(), approach.size());
    for (const QStringList &row : table.rows)
        QCOMPARE(row.size(), table.columns.size());
}

void TestApproach::mixedStartsAreSaid()
{
    // A starts from 10 and 60 px, B from 20 and 60 px, so their differences (2.0 and 1.0) span
    // unequal ranges. The table is still made, with one warning beside it.
    const Lines lines{startLine("A", 60, 10, 31.0), startLine("A", 60, 60, 33.0), startLine("B", 60, 20, 31.0),
                      startLine("B", 60, 60, 32.0)};
    const StatisticsTables tables = approachStatistics(lines, 0.95, NumberStyle::Rounded);
    QCOMPARE(tables.tables.size(), 1);
    QCOMPARE(tables.tables.first().suffix, QStringLiteral("approach"));
    QCOMPARE(tables.warnings.size(), 1);
    QVERIFY2(tables.warnings.first().contains(QLatin1String("starting sizes differ")),
             qPrintable(tables.warnings.first()));
}

QTEST_GUILESS_MAIN(TestApproach)
#include "tst_approach.moc"

// Counterbalancing: the Williams square's carry-over balance, counted from its rows, and the
// scheme's cells handed out to participants in turn.
#include "session/counterbalance.h"
#include "session/plan.h"
#include "session/sessionstart.h"

#include <QSet>
#include <QTest>

#include <algorithm>
#include <numeric>

class TestCounterbalance : public QObject
{
    Q_OBJECT
private slots:
    void williamsSquare_data();
    void williamsSquare();
    void cellsAreTheProductOfTheFactors_data();
    void cellsAreTheProductOfTheFactors();
    void cellsUsedEquallyOften_data();
    void cellsUsedEquallyOften();
    void namesAndSmallSquares();
    void planRunsTheCellsBlockOrder_data();
    void planRunsTheCellsBlockOrder();
};

void TestCounterbalance::williamsSquare_data()
{
    QTest::addColumn<int>("n");
    for (int n = 2; n <= 12; ++n)
        QTest::addRow("%d conditions (%s)", n, n % 2 == 0 ? "even: one square" : "odd: two squares") << n;
}

// Counted from the rows, whatever the construction: every row a permutation, each condition in
// each position equally often, and each ordered pair of conditions adjacent once across the rows
// of an even square and twice across both odd ones.
void TestCounterbalance::williamsSquare()
{
    QFETCH(int, n);
    const QList<QList<int>> rows = ::williamsSquare(n);
    const int times = n % 2 == 0 ? 1 : 2;
    QCOMPARE(rows.size(), qsizetype(n) * times);
    QList<QList<int>> inPosition(n, QList<int>(n, 0));
    QList<QList<int>> precedes(n, QList<int>(n, 0));
    for (const QList<int> &row : rows) {
        QList<int> sorted = row;
        std::sort(sorted.begin(), sorted.end());
        QList<int> expected(n);
        std::iota(expected.begin(), expected.end(), 0);
        QCOMPARE(sorted, expected);
        for (int p = 0; p < n; ++p)
            ++inPosition[p][row[p]];
        for (int p = 0; p + 1 < n; ++p)
            ++precedes[row[p]][row[p + 1]];
    }
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            QVERIFY2(
                inPosition[a][b] == times,
                qPrintable(
                    QStringLiteral("condition %1 stands %2 times in position %3").arg(b).arg(inPosition[a][b]).arg(a)));
            const int want = a == b ? 0 : times;
            QVERIFY2(precedes[a][b] == want, qPrintable(QStringLiteral("%1 precedes %2 %3 times, expected %4")
                                                            .arg(a)
                                                            .arg(b)
                                                            .arg(precedes[a][b])
                                                            .arg(want)));
        }
}

using Factors = QList<BalancedFactor>;

void TestCounterbalance::cellsAreTheProductOfTheFactors_data()
{
    QTest::addColumn<Factors>("factors");
    QTest::addColumn<int>("conditions");
    QTest::addColumn<int>("cells");
    using F = BalancedFactor;
    QTest::newRow("nothing balanced: one cell") << Factors{} << 4 << 1;
    QTest::newRow("test position") << Factors{F::TestPosition} << 4 << 2;
    QTest::newRow("start order") << Factors{F::StartOrder} << 4 << 2;
    QTest::newRow("block order, 4 conditions") << Factors{F::BlockOrder} << 4 << 4;
    QTest::newRow("block order, 5 conditions: two squares") << Factors{F::BlockOrder} << 5 << 10;
    QTest::newRow("position and start") << Factors{F::TestPosition, F::StartOrder} << 4 << 4;
    QTest::newRow("start, then position") << Factors{F::StartOrder, F::TestPosition} << 4 << 4;
    QTest::newRow("all three, 3 conditions") << Factors{F::TestPosition, F::StartOrder, F::BlockOrder} << 3 << 24;
    QTest::newRow("block order first, 6 conditions") << Factors{F::BlockOrder, F::TestPosition} << 6 << 12;
}

// A complete set of cells holds every combination of the factors' levels once, and the first
// factor listed alternates from one participant to the next.
void TestCounterbalance::cellsAreTheProductOfTheFactors()
{
    QFETCH(Factors, factors);
    QFETCH(int, conditions);
    QFETCH(int, cells);
    const CounterbalanceScheme scheme{factors, conditions};
    QCOMPARE(counterbalanceCells(scheme), cells);
    QSet<QString> combinations;
    for (int number = 1; number <= cells; ++number) {
        const CounterbalanceCell cell = counterbalanceCell(scheme, number);
        QCOMPARE(cell.number, number);
        QCOMPARE(cell.testOnRight.has_value(), factors.contains(BalancedFactor::TestPosition));
        QCOMPARE(cell.secondStartFirst.has_value(), factors.contains(BalancedFactor::StartOrder));
        QCOMPARE(cell.blockOrder.has_value(), factors.contains(BalancedFactor::BlockOrder));
        QString key =
            QStringLiteral("%1 %2 ").arg(cell.testOnRight.value_or(false)).arg(cell.secondStartFirst.value_or(false));
        for (int c : cell.blockOrder.value_or(QList<int>()))
            key += QString::number(c) + u',';
        combinations.insert(key);
        if (!factors.isEmpty() && factors.first() != BalancedFactor::BlockOrder && number > 1) {
            const CounterbalanceCell before = counterbalanceCell(scheme, number - 1);
            const bool flipped = factors.first() == BalancedFactor::TestPosition
                                     ? before.testOnRight != cell.testOnRight
                                     : before.secondStartFirst != cell.secondStartFirst;
            QVERIFY2(flipped, "the first factor listed must alternate between participants");
        }
    }
    QCOMPARE(combinations.size(), qsizetype(cells));
    // Past the last cell the numbers start again.
    QCOMPARE(counterbalanceCell(scheme, cells + 1), counterbalanceCell(scheme, 1));
}

void TestCounterbalance::cellsUsedEquallyOften_data()
{
    cellsAreTheProductOfTheFactors_data();
}

// Over the first 1 to 48 participants, counted by their rank, no cell is used more than once
// more than another.
void TestCounterbalance::cellsUsedEquallyOften()
{
    QFETCH(Factors, factors);
    QFETCH(int, conditions);
    QFETCH(int, cells);
    const CounterbalanceScheme scheme{factors, conditions};
    QList<int> used(cells, 0);
    for (int participants = 1; participants <= 48; ++participants) {
        const CounterbalanceCell cell = cellForRank(scheme, participants - 1);
        QVERIFY(cell.number >= 1 && cell.number <= cells);
        ++used[cell.number - 1];
        const auto [low, high] = std::minmax_element(used.cbegin(), used.cend());
        QVERIFY2(*high - *low <= 1, qPrintable(QStringLiteral("after %1 participants the cells are used %2 to %3 times")
                                                   .arg(participants)
                                                   .arg(*low)
                                                   .arg(*high)));
    }
}

void TestCounterbalance::namesAndSmallSquares()
{
    for (BalancedFactor factor : {BalancedFactor::TestPosition, BalancedFactor::StartOrder, BalancedFactor::BlockOrder})
        QCOMPARE(balancedFactorFromName(balancedFactorName(factor)), factor);
    QCOMPARE(balancedFactorFromName(QStringLiteral("Test_Position")), std::nullopt);
    QVERIFY(::williamsSquare(0).isEmpty());
    QCOMPARE(::williamsSquare(1), QList<QList<int>>{{0}});
}

void TestCounterbalance::planRunsTheCellsBlockOrder_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("withPosition"); // test_position balanced too, listed first
    for (int n = 2; n <= 5; ++n) {
        QTest::addRow("%d conditions", n) << n << false;
        QTest::addRow("%d conditions, test position first", n) << n << true;
    }
}

// Each cell's design, as a participant gets it, plans its blocks in the cell's order: one
// condition a block, the order run once for each of the study's blocks, the practice trials
// and the trial count as without it. Across a complete set of cells the conditions of
// consecutive blocks, as the plans run them, precede each other as the square says.
void TestCounterbalance::planRunsTheCellsBlockOrder()
{
    QFETCH(int, n);
    QFETCH(bool, withPosition);
    Design design;
    for (int c = 0; c < n; ++c) {
        Condition condition{QStringLiteral("c%1").arg(c), 30, 60 + 10 * c, 10, 60, 2 + c % 2, false};
        design.conditions.append(condition);
    }
    design.blocks = 2;
    design.practice = 3;
    const CounterbalanceScheme scheme{withPosition ? Factors{BalancedFactor::TestPosition, BalancedFactor::BlockOrder}
                                                   : Factors{BalancedFactor::BlockOrder},
                                      n};
    const int cells = counterbalanceCells(scheme);
    QList<QList<int>> precedes(n, QList<int>(n, 0));
    for (int number = 1; number <= cells; ++number) {
        const CounterbalanceCell cell = counterbalanceCell(scheme, number);
        Design run = design;
        applyCell(cell, &run);
        const QList<PlannedTrial> plan = planTrials(run, 1000 + number);
        QCOMPARE(plan.size(), plannedTrialCount(design));
        QCOMPARE(plannedTrialCount(run), plannedTrialCount(design));
        QCOMPARE(blockCount(run), 2 * n);
        // The condition of each block, in the order the plan runs them.
        QList<int> order;
        for (const PlannedTrial &t : plan) {
            if (t.practice) {
                QCOMPARE(t.block, 0);
                continue;
            }
            if (order.size() < t.block)
                order.append(t.condition);
            QCOMPARE(order.size(), qsizetype(t.block)); // blocks come in turn, none comes back
            QCOMPARE(t.condition, order[t.block - 1]);  // one condition a block
            QCOMPARE(run.conditions[t.condition].testOnRight, cell.testOnRight.value_or(false));
        }
        QCOMPARE(order, *cell.blockOrder + *cell.blockOrder);
        for (int p = 0; p + 1 < n; ++p)
            ++precedes[order[p]][order[p + 1]];
    }
    const int times = (n % 2 == 0 ? 1 : 2) * (withPosition ? 2 : 1);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            QCOMPARE(precedes[a][b], a == b ? 0 : times);
}

QTEST_GUILESS_MAIN(TestCounterbalance)
#include "tst_counterbalance.moc"

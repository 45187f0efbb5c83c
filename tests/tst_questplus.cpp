// QUEST+ against Debian's python3-questplus: for fixed answers, the same sides, in order, and the
// same posterior means. The tables below were computed once with that package (version 2019.4)
// by tests/reference/questplus_sides.py, whose output is kept beside it as questplus_sides.out:
// its norm_cdf with lower_asymptote = lapse_rate = lambda, min_entropy and the posterior mean,
// on the grid questplus.h states.
#include "quest/questplus.h"

#include "testsupport.h"

#include <QTest>

#include <cmath>

class TestQuestPlus : public QObject
{
    Q_OBJECT
private slots:
    void modelIsTheStatedFunction_data();
    void modelIsTheStatedFunction();
    void sidesAsTheReferenceChoosesThem_data();
    void sidesAsTheReferenceChoosesThem();
    void unlikelyAnswersKeepThePosteriorFinite();
};

void TestQuestPlus::modelIsTheStatedFunction_data()
{
    QTest::addColumn<double>("side");
    QTest::addColumn<double>("mu");
    QTest::addColumn<double>("sigma");
    QTest::addColumn<double>("lapse");
    QTest::addColumn<double>("psi");
    // Phi(1) = 0.8413447460685429, Phi(-2) = 0.02275013194817921 (tables of the normal distribution).
    QTest::newRow("at mu, one half whatever the lapse") << 30.0 << 30.0 << 3.0 << 0.08 << 0.5;
    QTest::newRow("one sigma above mu") << 34.0 << 30.0 << 4.0 << 0.0 << 0.8413447460685429;
    QTest::newRow("two sigma below, lapse 0.02") << 24.0 << 30.0 << 3.0 << 0.02 << 0.02 + 0.96 * 0.02275013194817921;
    QTest::newRow("far above: 1 - lapse") << 60.0 << 10.0 << 0.5 << 0.1 << 0.9;
    QTest::newRow("far below: the lapse") << 10.0 << 60.0 << 0.5 << 0.1 << 0.1;
}

void TestQuestPlus::modelIsTheStatedFunction()
{
    QFETCH(double, side);
    QFETCH(double, mu);
    QFETCH(double, sigma);
    QFETCH(double, lapse);
    QFETCH(double, psi);
    QVERIFY2(std::abs(QuestPlus::model(side, mu, sigma, lapse) - psi) < 1e-15,
             qPrintable(QString::number(QuestPlus::model(side, mu, sigma, lapse), 'g', 17)));
}

void TestQuestPlus::sidesAsTheReferenceChoosesThem_data()
{
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<double>("lapse");
    QTest::addColumn<QString>("answers"); // L: the comparison looks larger
    QTest::addColumn<QString>("sides");   // the sides shown, then the one QUEST+ would show next
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("sd");
    // From questplus_sides.out.
    QTest::newRow("an observer who calls every side above 33 larger")
        << 10 << 60 << 0.02 << "LSSSLLSLSLSLSLSL"
        << "35 23 29 33 38 36 32 34 32 35 33 34 33 34 33 34 33" << 33.48252998954931 << 0.9017769917366864;
    QTest::newRow("alternating answers") << 10 << 60 << 0.02 << "LSLSLSLSLSLS"
                                         << "35 23 29 26 28 25 28 26 27 25 28 26 27" << 26.778573840193282
                                         << 1.3074826011668799;
    QTest::newRow("always larger: down to the grid's end")
        << 10 << 60 << 0.02 << "LLLLLLLLLL"
        << "35 23 17 14 13 12 12 11 12 11 11" << 10.401627728630976 << 1.5671096254056702;
    QTest::newRow("a narrow grid with lapse 0.05, an observer at 27")
        << 20 << 40 << 0.05 << "LSLSLSLSLLSLSLLSLLSL"
        << "30 26 29 26 28 26 28 26 28 27 26 27 26 27 27 26 27 27 26 27 27" << 26.502878324204556 << 0.6143833334139207;
    QTest::newRow("a wide lapse of 0.1 and mixed answers")
        << 5 << 25 << 0.1 << "SSLSLLSLSSLLLS"
        << "15 19 21 18 21 19 17 20 18 20 21 19 17 16 17" << 18.538113326802414 << 4.635252592575316;
    QTest::newRow("the widest grid a design allows")
        << 1 << 201 << 0.02 << "LSSLSL"
        << "101 52 77 90 83 87 85" << 84.39698573958643 << 4.176272767192812;
    QTest::newRow("an even number of sides: the two middle ones tie at first, the smaller is shown")
        << 10 << 61 << 0.02 << "SLSLLSLS"
        << "35 47 41 45 43 40 42 40 43" << 41.63332577478004 << 2.8911705880813727;
    QTest::newRow("no lapse: answers of probability 0 at some grid points")
        << 20 << 41 << 0.0 << "LSSLLSSLSLSL"
        << "30 26 28 32 31 27 29 31 28 31 29 30 29" << 29.4634873129944 << 1.1594539888543158;
}

void TestQuestPlus::sidesAsTheReferenceChoosesThem()
{
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(double, lapse);
    QFETCH(QString, answers);
    QFETCH(QString, sides);
    QFETCH(double, mean);
    QFETCH(double, sd);
    QuestPlus quest(low, high, lapse);
    QCOMPARE(quest.gridSize(), qsizetype(2 * (high - low) + 1) * 8);
    QList<std::int32_t> shown;
    for (QChar answer : answers) {
        shown << quest.nextSide();
        quest.update(shown.last(), answer == u'L');
    }
    shown << quest.nextSide();
    QCOMPARE(shown, numbers(sides));
    QCOMPARE(quest.trials(), int(answers.size()));
    // The same posterior, summed in another order: equal to far below any side's width.
    const QuestPlus::Estimate e = quest.estimate();
    QVERIFY2(std::abs(e.pse - mean) < 1e-9, qPrintable(QString::number(e.pse, 'g', 17)));
    QVERIFY2(std::abs(e.sigma - sd) < 1e-9, qPrintable(QString::number(e.sigma, 'g', 17)));
}

void TestQuestPlus::unlikelyAnswersKeepThePosteriorFinite()
{
    // With no lapse, "larger" at the smallest side and "smaller" at the largest, again and again,
    // are answers of probability near 1e-5 at the best grid point: the posterior stays a
    // distribution (no not-a-number, no division by zero), and the next side stays on the grid.
    QuestPlus quest(10, 60, 0.0);
    for (int k = 0; k < 200; ++k) {
        quest.update(10, true);
        quest.update(60, false);
        const QuestPlus::Estimate e = quest.estimate();
        QVERIFY2(std::isfinite(e.pse) && e.pse > 10 - 1e-9 && e.pse < 60 + 1e-9, qPrintable(QString::number(e.pse)));
        QVERIFY2(std::isfinite(e.sigma) && e.sigma > 0.5 - 1e-9 && e.sigma < 12 + 1e-9,
                 qPrintable(QString::number(e.sigma)));
    }
    const std::int32_t next = quest.nextSide();
    QVERIFY(next >= 10 && next <= 60);
    // A side outside the grid is taken at its nearest end.
    QuestPlus clamped(10, 60, 0.02), atEnd(10, 60, 0.02);
    clamped.update(500, true);
    atEnd.update(60, true);
    QCOMPARE(clamped.estimate().pse, atEnd.estimate().pse);
}

QTEST_GUILESS_MAIN(TestQuestPlus)
#include "tst_questplus.moc"

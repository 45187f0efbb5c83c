// The data-quality screen: the trials per participant and session by reason, the median trial
// time, the share with a reversal and the pooled SD worked by hand; the PSE screen's median and
// MAD against R's median() and mad(), and what it flags.
#include "summaryfixtures.h"

#include "analysis/quality.h"

#include <QTest>

#include <cmath>

class TestQuality : public QObject
{
    Q_OBJECT
private slots:
    void tallyHandWorked();
    void screen_data();
    void screen();
    void tables();
};

void TestQuality::tallyHandWorked()
{
    // P in session 1: four counted adjustment trials (i120 from 10: 31, 33; from 60: 36, 40),
    // one closed, one practice; trial times 4000, 5000, 7000, 9000 (the closed and practice ones
    // 100 and 200, which do not count); reversals in two of the four.
    // Session 2: one untouched trial, nothing counted.
    QList<RecordedTrial> trials;
    auto add = [&](int trial, int start, int adjusted, qint64 ms, int reversals) {
        TrialRecord r = record("P", trial, start, adjusted);
        r.trialMs = ms;
        r.reversals = reversals;
        return r;
    };
    TrialRecord closed = add(5, 10, 20, 100, 3), practice = add(6, 60, 50, 200, 0);
    closed.endedBy = EndedBy::Close;
    practice.practice = true;
    TrialRecord untouched = add(7, 10, 10, 300, 0);
    untouched.session = 2;
    untouched.firstChangeMs.reset();
    QByteArray file = resultsHeader() + add(1, 10, 31, 9000, 1).line() + add(2, 10, 33, 4000, 0).line() +
                      add(3, 60, 36, 7000, 2).line() + add(4, 60, 40, 5000, 0).line() + closed.line() +
                      practice.line() + untouched.line();
    const ResultsReading reading = readResults("q.csv", file);
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    QualityTally tally;
    for (const RecordedTrial &t : reading.trials)
        tally.add(t, {}, t.session == u"2");
    const QList<QualityRow> rows = tally.rows();
    QCOMPARE(rows.size(), 2);
    const QualityRow &one = rows[0];
    QCOMPARE(one.session, QStringLiteral("1"));
    QCOMPARE(one.excluded, false);
    QCOMPARE(one.counted, qint64(4));
    QCOMPARE(one.closed, qint64(1));
    QCOMPARE(one.practice, qint64(1));
    QCOMPARE(one.leftOut(), qint64(2));
    QCOMPARE(*one.medianTrialMs, 6000.0); // (5000 + 7000) / 2
    QCOMPARE(*one.reversalShare, 0.5);
    // Within each starting size: from 10 SD sqrt(2), from 60 sqrt(8); pooled sqrt((2 + 8) / 2).
    QCOMPARE(*one.withinSd, std::sqrt(5.0));
    const QualityRow &two = rows[1];
    QCOMPARE(two.excluded, true);
    QCOMPARE(two.counted, qint64(0));
    QCOMPARE(two.untouched, qint64(1));
    QVERIFY(!two.medianTrialMs && !two.reversalShare && !two.withinSd);
}

void TestQuality::screen_data()
{
    QTest::addColumn<QList<double>>("pses");
    QTest::addColumn<double>("median");
    QTest::addColumn<double>("mad");        // R: mad(pses)
    QTest::addColumn<QList<bool>>("flags"); // more than 3 MADs from the median

    // R: median(c(30, 31, 32, 33, 50)) = 32, mad() = 1.4826 (deviations 2 1 0 1 18, median 1).
    QTest::newRow("one far off") << QList<double>{30, 31, 32, 33, 50} << 32.0 << 1.4826
                                 << QList<bool>{false, false, false, false, true};
    // An even count: median (31 + 32) / 2; deviations 1.5 0.5 0.5 1.5, their median 1.
    QTest::newRow("even count, none flagged")
        << QList<double>{30, 31, 32, 33} << 31.5 << 1.4826 << QList<bool>{false, false, false, false};
    // Just inside and just beyond 3 MADs (median 32; deviations 2 1 0 0 1 2 and the last's, their
    // median 1).
    QTest::newRow("2.99 MADs off: not flagged")
        << QList<double>{30, 31, 32, 32, 33, 34, 32 + 2.99 * 1.4826} << 32.0 << 1.4826 << QList<bool>(7, false);
    QTest::newRow("3.01 MADs off: flagged") << QList<double>{30, 31, 32, 32, 33, 34, 32 + 3.01 * 1.4826} << 32.0
                                            << 1.4826 << QList<bool>{false, false, false, false, false, false, true};
    // Most participants alike: the MAD is 0 and there is nothing to measure a distance by.
    QTest::newRow("no spread: no flag") << QList<double>{32, 32, 32, 40} << 32.0 << 0.0
                                        << QList<bool>{false, false, false, false};
}

void TestQuality::screen()
{
    QFETCH(QList<double>, pses);
    QFETCH(double, median);
    QFETCH(double, mad);
    QFETCH(QList<bool>, flags);
    AcrossLine line;
    line.condition = SummaryCondition{"i120", 30, 120, false, Method::Adjustment};
    for (qsizetype k = 0; k < pses.size(); ++k)
        line.participants.append({QStringLiteral("P%1").arg(k), pses[k], {"1"}});
    const QList<ScreenRow> rows = pseScreen({line}, {QStringLiteral("P0")});
    QCOMPARE(rows.size(), pses.size());
    for (qsizetype k = 0; k < rows.size(); ++k) {
        QCOMPARE(rows[k].median, median);
        QVERIFY(std::abs(rows[k].mad - mad) < 1e-12);
        QCOMPARE(rows[k].flagged, flags[k]);
        QCOMPARE(rows[k].distance.has_value(), mad > 0);
        QCOMPARE(rows[k].excluded, k == 0);
    }
}

void TestQuality::tables()
{
    // The flags counted into the participant's rows, and both tables' columns whatever the data.
    QualityRow a, b;
    a.participant = "A";
    a.session = "1";
    b.participant = "B";
    b.session = "1";
    b.medianTrialMs = 4500.5;
    QList<QualityRow> rows{a, b};
    ScreenRow flagged;
    flagged.participant = "B";
    flagged.flagged = true;
    countFlags(rows, {flagged, ScreenRow{}});
    QCOMPARE(rows[0].flaggedPses, 0);
    QCOMPARE(rows[1].flaggedPses, 1);
    const SummaryTable quality = qualityTable(rows), empty = qualityTable({});
    QCOMPARE(quality.columns, empty.columns);
    QCOMPARE(quality.cell(1, "median_trial_ms"), QStringLiteral("4501")); // printed to the millisecond
    QCOMPARE(quality.fullRows[1][quality.columns.indexOf("median_trial_ms")], QStringLiteral("4500.5"));
    QCOMPARE(quality.cell(0, "median_trial_ms"), QString());
    QCOMPARE(screenTable({flagged}).columns, screenTable({}).columns);
}

QTEST_MAIN(TestQuality)
#include "tst_quality.moc"

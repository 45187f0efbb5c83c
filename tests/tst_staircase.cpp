// A staircase track's sides for given answers, worked out by hand from the rule in staircase.h:
// the step shrinking at reversals, the floor and the ceiling, and the end at a reversal count.
#include "session/staircase.h"

#include "testsupport.h"

#include <QTest>

class TestStaircase : public QObject
{
    Q_OBJECT
private slots:
    void sidesFollowTheAnswers_data();
    void sidesFollowTheAnswers();
};

void TestStaircase::sidesFollowTheAnswers_data()
{
    // Answers: L "the comparison looks larger" (the next side is smaller), S otherwise. `sides` are
    // the sides shown while the track runs, `next` the side it would show next.
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("reversals"); // 0: no limit
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QString>("sides");
    QTest::addColumn<QString>("reversalSides");
    QTest::addColumn<int>("next");
    QTest::addColumn<bool>("finished");
    QTest::newRow("steps 4 2 1: the move after each reversal takes the next step, then stays at 1")
        << 30 << "4 2 1" << 0 << "LLSSLSSSL"
        << "30 26 22 24 26 25 26 27 28"
        << "22 26 25 28" << 27 << false;
    QTest::newRow("one step size: every answer against the last is a reversal") << 20 << "3" << 0 << "LSLS"
                                                                                << "20 17 20 17"
                                                                                << "17 20 17" << 20 << false;
    QTest::newRow("no side below 1, and going down at 1 is no reversal") << 3 << "4" << 0 << "LLS"
                                                                         << "3 1 1"
                                                                         << "1" << 5 << false;
    QTest::newRow("no side above 100000") << 99999 << "4" << 0 << "SS"
                                          << "99999 100000"
                                          << "" << 100000 << false;
    QTest::newRow("the track ends at its second reversal and takes no more answers") << 40 << "2 1" << 2 << "SSLSLL"
                                                                                     << "40 42 44 43"
                                                                                     << "44 43" << 44 << true;
    QTest::newRow("a limit not yet reached leaves the track running") << 40 << "2 1" << 3 << "SSLS"
                                                                      << "40 42 44 43"
                                                                      << "44 43" << 44 << false;
    QTest::newRow("the first answer is never a reversal") << 10 << "5 1" << 1 << "S"
                                                          << "10"
                                                          << "" << 15 << false;
}

void TestStaircase::sidesFollowTheAnswers()
{
    QFETCH(int, start);
    QFETCH(QString, steps);
    QFETCH(int, reversals);
    QFETCH(QString, answers);
    QFETCH(QString, sides);
    QFETCH(QString, reversalSides);
    QFETCH(int, next);
    QFETCH(bool, finished);
    Staircase track(start, numbers(steps), reversals ? std::optional<int>(reversals) : std::nullopt);
    QList<std::int32_t> shown;
    for (QChar answer : answers) {
        if (track.isFinished())
            break;
        shown << track.side();
        track.answer(answer == u'L');
    }
    QCOMPARE(shown, numbers(sides));
    QCOMPARE(track.reversalSides(), numbers(reversalSides));
    QCOMPARE(track.side(), next);
    QCOMPARE(track.isFinished(), finished);
    QCOMPARE(track.trials(), int(shown.size()));
    if (finished) {
        // Answers after the end change nothing.
        track.answer(true);
        QCOMPARE(track.side(), next);
        QCOMPARE(track.trials(), int(shown.size()));
    }
}

QTEST_GUILESS_MAIN(TestStaircase)
#include "tst_staircase.moc"

// The starting-size schedules: equal counts where the schedule promises them, the same sequence
// from the same seed, and one seed's sequences written out, so that a change of generator or of
// the way a start is drawn fails here.
#include "session/keyrepeat.h"
#include "session/startchoice.h"

#include <QSet>
#include <QTest>

namespace {

QString sequence(StartSchedule &schedule, int n)
{
    QString out;
    for (int k = 0; k < n; ++k)
        out += QChar(u'0' + schedule.next());
    return out;
}

} // namespace

class TestSchedule : public QObject
{
    Q_OBJECT
private slots:
    void fixedSeedGivesTheseStarts_data();
    void fixedSeedGivesTheseStarts();
    void clockSeedsReadBackAsDoubles();
    void heldKey_data();
    void heldKey();
    void balancedSessionsHaveEqualCounts_data();
    void balancedSessionsHaveEqualCounts();
    void balancedBlocksOfTenWithoutATrialCount();
    void sameSeedSameSequence_data();
    void sameSeedSameSequence();
    void randomIsAFairCoin();
};

void TestSchedule::fixedSeedGivesTheseStarts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("trials"); // 0: not set
    QTest::addColumn<QString>("starts");
    // Seed 20261216. The generator is std::mt19937_64, whose first output for this seed is
    // 17018893804051843414 (top bit 1): the random schedule's first start is the second size.
    QTest::newRow("random") << int(ScheduleKind::Random) << 0 << "10110001100110000101";
    QTest::newRow("balanced, 11 trials") << int(ScheduleKind::Balanced) << 11 << "11000111010";
    QTest::newRow("balanced, blocks of 10") << int(ScheduleKind::Balanced) << 0 << "01111010000001011101";
}

void TestSchedule::fixedSeedGivesTheseStarts()
{
    QFETCH(int, kind);
    QFETCH(int, trials);
    QFETCH(QString, starts);
    std::mt19937_64 reference(20261216);
    QCOMPARE(reference(), 17018893804051843414ull);

    StartSchedule schedule(ScheduleKind(kind), 20261216, trials ? std::optional<int>(trials) : std::nullopt);
    schedule.seed();
    QCOMPARE(schedule.seedValue(), 20261216ull);
    QCOMPARE(sequence(schedule, int(starts.size())), starts);
}

void TestSchedule::clockSeedsReadBackAsDoubles()
{
    // A seed drawn from the clock must survive a trip through a double (R's read.csv), while a
    // seed given on the command line is kept whole, whatever its size.
    for (int k = 0; k < 3; ++k) {
        StartSchedule drawn;
        drawn.seed();
        QVERIFY(drawn.seedValue() < (std::uint64_t{1} << 53));
        QVERIFY(drawn.seedValue() > 0);
        QCOMPARE(std::uint64_t(double(drawn.seedValue())), drawn.seedValue());
    }
    StartSchedule given(ScheduleKind::Random, 18446744073709551615ull);
    given.seed();
    QCOMPARE(given.seedValue(), 18446744073709551615ull);
}

void TestSchedule::heldKey_data()
{
    // Events at times in ms: P press, R release, C catch up; what each catch-up says, as
    // "steps/wait" (wait "-" once the hold is over). The repeat is 300 ms, then every 50 ms.
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("said");
    QTest::newRow("a tap steps once, and is over after the grace") << "P0 C0 R80 C80 C120"
                                                                   << "1/300 0/40 0/-";
    QTest::newRow("held past the delay: one more, then one per interval") << "P0 C0 C300 C349 C350 C460"
                                                                          << "1/300 1/50 0/1 1/50 2/40";
    QTest::newRow("a release steps for the time it was held, not for the grace after it") << "P0 C0 R400 C400 C439 C440"
                                                                                          << "1/300 3/40 0/1 0/-";
    QTest::newRow("a press within 40 ms of its release continues the hold") << "P0 C0 R320 C320 P350 C350 C400"
                                                                            << "1/300 1/40 1/50 1/50";
    QTest::newRow("a press after the grace starts a new hold") << "P0 C0 R100 C140 P150 C150"
                                                               << "1/300 0/- 1/300";
}

void TestSchedule::heldKey()
{
    QFETCH(QString, events);
    QFETCH(QString, said);
    HeldKey key(KeyRepeat{300, 50});
    QStringList got;
    for (const QString &event : events.split(u' ')) {
        const qint64 at = event.mid(1).toLongLong();
        if (event.startsWith(u'P')) {
            key.press(+1, at);
        } else if (event.startsWith(u'R')) {
            QVERIFY(key.release(+1, at));
            QVERIFY(!key.release(-1, at)); // another key's release is not this hold's
        } else {
            const HeldKey::Due due = key.catchUp(at);
            if (!due.waitMs)
                key.stop();
            got << QStringLiteral("%1/%2").arg(due.steps).arg(due.waitMs ? QString::number(*due.waitMs) : "-");
        }
    }
    QCOMPARE(got.join(u' '), said);
}

void TestSchedule::balancedSessionsHaveEqualCounts_data()
{
    QTest::addColumn<int>("trials");
    for (int n : {1, 2, 3, 9, 10, 11, 40, 101})
        QTest::addRow("%d trials", n) << n;
}

void TestSchedule::balancedSessionsHaveEqualCounts()
{
    QFETCH(int, trials);
    QSet<QString> distinct;
    int extraSecond = 0;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        StartSchedule schedule(ScheduleKind::Balanced, seed, trials);
        schedule.seed();
        const QString s = sequence(schedule, trials);
        const int seconds = int(s.count(u'1'));
        const int firsts = int(s.count(u'0'));
        // Each size floor(N/2) times, and for odd N one more of either.
        QVERIFY2(std::min(firsts, seconds) == trials / 2 && firsts + seconds == trials, qPrintable(s));
        extraSecond += seconds > firsts;
        distinct.insert(s);
    }
    if (trials % 2 != 0) {
        // The odd one out is random, not always the same size.
        QVERIFY2(extraSecond > 60 && extraSecond < 140, qPrintable(QString::number(extraSecond)));
    }
    // Shuffled, not a fixed order: 200 seeds over the 252 orders of 9 or 10 trials reach about
    // 140 of them, over the 924 of 11 trials about 180.
    if (trials == 9 || trials == 10)
        QVERIFY2(distinct.size() > 100, qPrintable(QString::number(distinct.size())));
    if (trials >= 11)
        QVERIFY2(distinct.size() > 150, qPrintable(QString::number(distinct.size())));
}

void TestSchedule::balancedBlocksOfTenWithoutATrialCount()
{
    for (std::uint64_t seed : {0ull, 1ull, 42ull, 18446744073709551615ull}) {
        StartSchedule schedule(ScheduleKind::Balanced, seed);
        schedule.seed();
        for (int block = 0; block < 20; ++block) {
            const QString s = sequence(schedule, 10);
            QVERIFY2(s.count(u'1') == 5,
                     qPrintable(QStringLiteral("seed %1 block %2: %3").arg(seed).arg(block).arg(s)));
        }
    }
}

void TestSchedule::sameSeedSameSequence_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("trials");
    QTest::newRow("random") << int(ScheduleKind::Random) << 0;
    QTest::newRow("balanced session") << int(ScheduleKind::Balanced) << 31;
    QTest::newRow("balanced blocks") << int(ScheduleKind::Balanced) << 0;
}

void TestSchedule::sameSeedSameSequence()
{
    QFETCH(int, kind);
    QFETCH(int, trials);
    const auto count = trials ? std::optional<int>(trials) : std::nullopt;
    for (std::uint64_t seed : {0ull, 7ull, 18446744073709551615ull}) {
        StartSchedule a(ScheduleKind(kind), seed, count);
        StartSchedule b(ScheduleKind(kind), seed, count);
        StartSchedule other(ScheduleKind(kind), seed + 1, count);
        a.seed();
        b.seed();
        other.seed();
        const QString first = sequence(a, 60);
        QCOMPARE(sequence(b, 60), first);
        QVERIFY(sequence(other, 60) != first);
        // Seeding again starts the sequence over.
        a.seed();
        QCOMPARE(sequence(a, 60), first);
    }
}

void TestSchedule::randomIsAFairCoin()
{
    StartSchedule schedule(ScheduleKind::Random, 12345);
    schedule.seed();
    constexpr int draws = 20000;
    const int ones = int(sequence(schedule, draws).count(u'1'));
    // Five standard deviations either side of one half.
    QVERIFY2(std::abs(ones - draws / 2) < 360, qPrintable(QString::number(ones)));
}

QTEST_GUILESS_MAIN(TestSchedule)
#include "tst_schedule.moc"

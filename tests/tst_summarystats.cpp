// The summary's arithmetic: the visual angle, numbers with fixed decimals as QLocale writes them,
// groups found by hashing and merged, the spread of large sizes, and which trials count.
#include "summaryfixtures.h"

#include "analysis/summaryoptions.h"

#include <QLocale>
#include <QMap>
#include <QTest>

#include <cmath>
#include <cstdint>

// Checks the summary's numbers at several depths: single functions called directly, a
// GroupedTrials filled or merged trial by trial, and the longer paths through summarise and
// participantTable or through the command line and selectTrials. Qt Test calls the private slots
// itself; a slot ending in _data first fills a table of rows, and the slot it is named after then
// runs once per row, fetching the cells by column name. The tests share no state, since each
// builds its own trials. Expected values are literals, QLocale's own text, or a second computation
// made beside the first.
class TestSummaryStats : public QObject
{
    Q_OBJECT
private slots:
    void visualAngle_data();
    void visualAngle();
    void fixedDecimalsAsQLocaleWritesThem_data();
    void fixedDecimalsAsQLocaleWritesThem();
    void fixedDecimalsOverManyValues();
    void groupsFoundByHashingHoldTheirOwnTrials();
    void mergedGroupsAreTheGroupsOfAllTrials_data();
    void mergedGroupsAreTheGroupsOfAllTrials();
    void spreadIsExactForLargeSizes_data();
    void spreadIsExactForLargeSizes();
    void trialsThatCount_data();
    void trialsThatCount();
};

void TestSummaryStats::visualAngle_data()
{
    QTest::addColumn<double>("sizeMm");
    QTest::addColumn<double>("distanceMm");
    QTest::addColumn<QString>("degrees");
    // 2·atan(10 / (2·573)) is about 0.9999 degrees, which two decimals show as 1.00.
    QTest::newRow("10 mm at 573 mm is a degree") << 10.0 << 573.0 << "1.00";
    QTest::newRow("twice as far, half the angle") << 10.0 << 1146.0 << "0.50";
    // Tells the exact formula from the small-angle one: 2·atan(1/2) is 53.13 degrees, while size /
    // distance = 1 radian would give 57.30.
    QTest::newRow("size equal to distance") << 573.0 << 573.0 << "53.13";
    QTest::newRow("a negative error is a negative angle") << -10.0 << 573.0 << "-1.00";
    QTest::newRow("nothing") << 0.0 << 573.0 << "0.00";
}

void TestSummaryStats::visualAngle()
{
    QFETCH(double, sizeMm);
    QFETCH(double, distanceMm);
    QFETCH(QString, degrees);
    // Compared as text with two decimals, so differences too small to alter the rounded angle do
    // not fail the test.
    QCOMPARE(fixed(visualAngleDegrees(sizeMm, distanceMm), 2), degrees);
}

void TestSummaryStats::fixedDecimalsAsQLocaleWritesThem_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // Ties are exact in binary only where 10^n·value ends in .5: they round away from zero.
    QTest::newRow("a tie rounds up") << 0.125 << 2 << "0.13";
    // 100 · -30.125 is exactly -3012.5 and goes to -3013; rounding halves upwards or to even would
    // both give -3012.
    QTest::newRow("a negative tie rounds down") << -30.125 << 2 << "-30.13";
    QTest::newRow("a tie at three decimals") << 1.0625 << 3 << "1.063";
    QTest::newRow("0.005 is above the tie in binary") << 0.005 << 2 << "0.01";
    // The double nearest to 1.005 is slightly smaller than 1.005, so rounding up to 1.01 would be
    // wrong although the decimal literal looks like a tie.
    QTest::newRow("1.005 is below the tie in binary") << 1.005 << 2 << "1.00";
    QTest::newRow("carries into the whole part") << 9.999 << 2 << "10.00";
    // Rounding leaves no digit other than 0, so the minus sign has to go as well.
    QTest::newRow("a small negative reads as 0") << -0.001 << 2 << "0.00";
    QTest::newRow("negative zero reads as 0") << -0.0 << 3 << "0.000";
    // The scaled value 4.2 rounds to the single digit 4, which must be padded to three decimals.
    QTest::newRow("below 1 keeps its leading zeros") << 0.0042 << 3 << "0.004";
    QTest::newRow("whole, no decimals asked") << 2.5 << 0 << "3";
    // Scaled by 100 this is 214748364700, too large for a 32-bit integer.
    QTest::newRow("the largest size") << 2147483647.0 << 2 << "2147483647.00";
    QTest::newRow("too large to scale exactly: written by QLocale")
        << 1e300 << 2 << QLocale::c().toString(1e300, 'f', 2);
    // Eighths are still exact in a double here, but the value times 1000 is 999999999999999875,
    // which a double cannot hold exactly though a 64-bit integer can.
    QTest::newRow("just below 10^15") << 999999999999999.875 << 3 << "999999999999999.875";
}

void TestSummaryStats::fixedDecimalsAsQLocaleWritesThem()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(fixedDecimals(value, decimals), text);
}

void TestSummaryStats::fixedDecimalsOverManyValues()
{
    // Means of whole sizes (k / n), eighths, and large values: every one as QLocale writes it,
    // with "-0.00" (or "-0") as 0.00.
    auto expected = [](double value, int decimals) {
        QString text = QLocale::c().toString(value, 'f', decimals);
        // True when everything after the minus is a zero or the point. "-0.00" has 3 zeros and 1
        // point, equal to its size 5 less 1, and loses its sign; "-0.01" gives 3 against 4 and
        // keeps it.
        if (text.startsWith(u'-') && text.count(u'0') + text.count(u'.') == text.size() - 1)
            text.remove(0, 1);
        return text;
    };
    // A fixed start gives the same values on every run, so a failure can be repeated. The unsigned
    // multiplication below wraps modulo 2^64 by definition.
    std::uint64_t state = 2026;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so the lowest 11 are
        // dropped; the 53 left fit a qint64.
        return state >> 11;
    };
    for (int k = 0; k < 200000; ++k) {
        // Whole numbers from -2000000 to 2000000. The cast comes before the subtraction because an
        // unsigned difference below zero would wrap to a huge value.
        const double whole = double(qint64(next() % 4000001) - 2000000);
        const double n = double(1 + next() % 64);
        // Eighths supply exact ties, such as 0.125 at two decimals and 0.5 at none. The third kind
        // reaches about 2·10^15, so it falls on both sides of 10^15.
        const double value = k % 3 == 0 ? whole / n : k % 3 == 1 ? whole / 8 : (whole + 0.5) * 1e9 / n;
        for (int decimals = 0; decimals <= 3; ++decimals) {
            const QString got = fixedDecimals(value, decimals), want = expected(value, decimals);
            // Stops at the first difference and prints the value with 17 digits, enough to restore
            // exactly the same double.
            if (got != want)
                QFAIL(qPrintable(QStringLiteral("%1 at %2 decimals: %3, not %4")
                                     .arg(QString::number(value, 'g', 17), QString::number(decimals), got, want)));
        }
    }
}

void TestSummaryStats::groupsFoundByHashingHoldTheirOwnTrials()
{
    // 1500 participants in two conditions, their trials interleaved: far more groups than the
    // first table of slots, so that it grows many times. Each group's count, mean and SD must be
    // its own trials' and nobody else's, in the order the groups were first seen.
    GroupedTrials groups;
    struct Expected
    {
        qint64 n = 0;
        double sum = 0, squares = 0;
    };
    // A QMap iterates by key, so it cannot tell which group came first; the list below records
    // that.
    QMap<std::pair<QString, int>, Expected> expected;
    QList<std::pair<QString, int>> order;
    for (int round = 0; round < 4; ++round) {
        for (int p = 0; p < 1500; ++p) {
            for (int inducing : {60, 120}) {
                RecordedTrial t;
                // 7919 and 1500 have no common factor, so each round visits every participant
                // once, but in a scattered order: P0, P419, P838 and so on.
                t.participant = QStringLiteral("P%1").arg((p * 7919) % 1500);
                t.trial = round * 2 + (inducing == 60 ? 1 : 2);
                // Two of each group's four trials start at 10 and two at 60, so both starting
                // sizes are present in every group.
                t.startSize = round % 2 ? 60 : 10;
                t.testSide = 30;
                t.inducingSide = inducing;
                // Sizes run from 20 to 48 and differ between rounds. P0 at inducing 60 gets 22,
                // 39, 27 and 44: mean 33, squares 4670, SD sqrt((4670 - 132² / 4) / 3) = 10.23.
                t.adjustedSize = 20 + (p * 31 + round * 17 + inducing) % 29;
                groups.add(t);
                const std::pair<QString, int> key{t.participant, inducing};
                // Must come before expected[key], which inserts the key; afterwards no group would
                // look new and the order would stay empty.
                if (!expected.contains(key))
                    order << key;
                Expected &e = expected[key];
                ++e.n;
                e.sum += *t.adjustedSize;
                e.squares += double(*t.adjustedSize) * *t.adjustedSize;
            }
        }
    }
    QCOMPARE(groups.groupCount(), qsizetype(3000));
    for (qsizetype g = 0; g < groups.groupCount(); ++g) {
        // A group's last line covers all its trials; the lines for the single starting sizes come
        // before it.
        const SummaryLine all = groups.lines(g).constLast();
        QCOMPARE((std::pair<QString, int>{all.participant, all.condition.inducingSide}), order[g]);
        const Expected &e = expected[order[g]];
        QCOMPARE(all.n, e.n);
        QCOMPARE(all.mean, e.sum / e.n);
        // Guards the dereference below: a failed QVERIFY returns from the test.
        QVERIFY(all.sd);
        QVERIFY(qAbs(*all.sd - std::sqrt((e.squares - e.sum * e.sum / e.n) / (e.n - 1))) < 1e-9);
        QCOMPARE(all.startSizes, (QList<std::int32_t>{10, 60}));
        QVERIFY(all.trials.isEmpty()); // kept only when asked, for the plot
    }
}

namespace {

// A group's lines as one text each: every field the tables, the plot and the summary across
// participants use.
QStringList describeLines(const GroupedTrials &groups)
{
    // Doubles are written with 17 digits, so two texts agree only if the values are the same
    // double; a mean that differs in its last bit after merging shows up.
    QStringList text;
    for (const SummaryLine &l : groups.lines()) {
        QStringList trials;
        for (const GroupTrial &t : l.trials)
            trials << QStringLiteral("%1:%2:%3").arg(t.trial).arg(t.startSize).arg(t.adjustedSize);
        // A missing value is written as "-", which keeps it apart from a real 0.
        auto optional = [](const std::optional<double> &v) { return v ? QString::number(*v, 'g', 17) : QString("-"); };
        // Each half fills its own markers before the two are joined, so the second can start again
        // at %1. Passing all strings in one arg call also keeps a percent sign inside a name from
        // being taken for a marker.
        text << QStringLiteral("%1 %2 %3 %4 start %5 n %6 mean %7 sd %8 pse %9")
                        .arg(l.participant, l.condition.name, QString::number(l.condition.inducingSide),
                             l.condition.testOnRight ? "right" : "left",
                             l.startSize ? QString::number(*l.startSize) : QString("all"), QString::number(l.n),
                             QString::number(l.mean, 'g', 17), optional(l.sd), QString::number(l.pse, 'g', 17)) +
                    QStringLiteral(" px/mm %1 distance %2 balanced %3 sessions %4 displays %5 trials %6")
                        .arg(optional(l.pxPerMm), optional(l.viewingDistanceMm), QString::number(l.balanced),
                             l.sessions.join(u';'), l.displays.join(u';'), trials.join(u' '));
    }
    return text;
}

} // namespace

void TestSummaryStats::mergedGroupsAreTheGroupsOfAllTrials_data()
{
    QTest::addColumn<bool>("keepTrials");
    QTest::addColumn<QList<int>>("cuts"); // where the trials are cut into the groupings merged
    for (const bool keep : {false, true}) {
        const QByteArray kept = keep ? " (trials kept)" : "";
        // No cuts still means one merge: the whole list goes into an empty grouping.
        QTest::newRow("one grouping" + kept) << keep << QList<int>{};
        // Trial 101 falls among P2's trials (80 to 119), so the groups of P2 have trials on both
        // sides and must be joined, not listed twice.
        QTest::newRow("cut in two" + kept) << keep << QList<int>{101};
        // Trial 40 is alone in its part with 3.78 px/mm, while the others of its group, 55 and 70,
        // are in the last part with 4.0. Each part looks uniform; only the merge can find the
        // mixed calibration.
        QTest::newRow("cut where a calibration changes" + kept) << keep << QList<int>{40, 41, 42};
        // Cuts at 1 to 239 make 240 groupings of one trial each, so every count, mean and SD comes
        // from merging alone.
        QTest::newRow("every trial on its own" + kept) << keep << [] {
            QList<int> all;
            for (int k = 1; k < 240; ++k)
                all << k;
            return all;
        }();
    }
}

void TestSummaryStats::mergedGroupsAreTheGroupsOfAllTrials()
{
    QFETCH(bool, keepTrials);
    QFETCH(QList<int>, cuts);
    // Trials of 6 participants in three conditions, both positions, two sessions, two displays;
    // one participant's calibration changes halfway, another's within the second grouping.
    QList<RecordedTrial> trials;
    // The periods 2, 3 and 5 for start, condition and position share no factor, so each
    // participant has all six combinations of condition and position, each with both starting
    // sizes.
    for (int k = 0; k < 240; ++k) {
        RecordedTrial t;
        t.participant = QStringLiteral("P%1").arg(k / 40);
        t.session = QString::number(1 + (k / 20) % 2);
        t.display = k % 7 == 0 ? QStringLiteral("observer") : QString();
        t.trial = k % 40 + 1;
        t.condition = QStringLiteral("i%1").arg(60 * (1 + k % 3));
        t.testSide = 30;
        t.inducingSide = 60 * (1 + k % 3);
        t.testOnRight = k % 5 == 0;
        t.startSize = k % 2 ? 60 : 10;
        t.adjustedSize = 20 + (k * 37) % 23;
        t.pxPerMm = k >= 41 && k < 80 ? 4.0 : 3.78;
        // P2's i60 trials change from 570 to 600 mm at trial 111, while P3's are all at 600: one
        // mixed group and one uniform group.
        t.viewingDistanceMm = k >= 110 && k < 160 && k % 3 == 0 ? 600.0 : 570.0;
        trials << t;
    }
    GroupedTrials whole(keepTrials);
    for (const RecordedTrial &t : trials)
        whole.add(t);
    GroupedTrials merged(keepTrials);
    int from = 0;
    // The number of trials is added as a last cut so that the tail is not dropped. Cuts must be
    // ascending, as each part starts where the one before ended.
    for (const int cut : cuts + QList<int>{int(trials.size())}) {
        GroupedTrials part(keepTrials);
        for (int k = from; k < cut; ++k)
            part.add(trials[k]);
        // Parts are merged in the order of their trials, because the comparison below also depends
        // on the order of the lines.
        merged.merge(std::move(part));
        from = cut;
    }
    QCOMPARE(merged.groupCount(), whole.groupCount());
    QCOMPARE(describeLines(merged), describeLines(whole));
}

// For the first row the deviations are -1, 0 and 1, so the variance is 2 / 2 = 1. The squares are
// near 4.6·10^18, where neighbouring doubles are 512 apart, far more than the 2 that has to
// survive.
void TestSummaryStats::spreadIsExactForLargeSizes_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QString>("mean");
    QTest::addColumn<QString>("sd");
    // Where Σx² − (Σx)²/n in doubles loses every digit: the sums are exact integers here.
    QTest::newRow("near the largest size, spread 1")
        << QList<int>{2147483645, 2147483646, 2147483647} << "2147483646.00"
        << "1.00";
    // The sum, -4294967294, no longer fits 32 bits. Two equal trials do have an SD, so the cell
    // reads 0.00 and is not empty.
    QTest::newRow("negative sizes, spread 0") << QList<int>{-2147483647, -2147483647} << "-2147483647.00"
                                              << "0.00";
    // Deviations -1, 0, 0 and 1 give sqrt(2 / 3) = 0.82.
    QTest::newRow("a small spread on a large mean")
        << QList<int>{1000000000, 1000000001, 1000000001, 1000000002} << "1000000001.00"
        << "0.82";
    // With one trial the divisor n - 1 is 0, so the cell stays empty.
    QTest::newRow("one trial has no SD") << QList<int>{33} << "33.00"
                                         << "";
}

void TestSummaryStats::spreadIsExactForLargeSizes()
{
    QFETCH(QList<int>, sizes);
    QFETCH(QString, mean);
    QFETCH(QString, sd);
    QList<RecordedTrial> trials;
    for (int k = 0; k < sizes.size(); ++k) {
        RecordedTrial t;
        t.participant = QStringLiteral("P");
        t.trial = k + 1;
        // One starting size for all trials puts every size into the table's first row, the one
        // read below.
        t.startSize = 10;
        t.testSide = 30;
        t.inducingSide = 120;
        t.adjustedSize = sizes[k];
        trials << t;
    }
    const SummaryTable table = participantTable(summarise(trials));
    QCOMPARE(table.cell(0, "mean"), mean);
    QCOMPARE(table.cell(0, "sd"), sd);
}

void TestSummaryStats::trialsThatCount_data()
{
    QTest::addColumn<QString>("endedBy");
    QTest::addColumn<bool>("changed"); // the comparison was changed at least once
    QTest::addColumn<bool>("practice");
    QTest::addColumn<bool>("integer");    // the adjusted size is an integer
    QTest::addColumn<QString>("include"); // --include, or nothing
    QTest::addColumn<QString>("outcome"); // counted, or the reason it is left out

    QTest::newRow("a finished, adjusted test trial") << "next" << true << false << true << ""
                                                     << "counted";
    QTest::newRow("closed") << "close" << true << false << true << ""
                            << "closed";
    QTest::newRow("closed, closed included") << "close" << true << false << true << "closed"
                                             << "counted";
    QTest::newRow("untouched") << "next" << false << false << true << ""
                               << "untouched";
    QTest::newRow("untouched, untouched included") << "next" << false << false << true << "untouched"
                                                   << "counted";
    QTest::newRow("practice") << "next" << true << true << true << ""
                              << "practice";
    QTest::newRow("practice, practice included") << "next" << true << true << true << "practice"
                                                 << "counted";
    // Each word of the inclusion admits only its own reason; the other two do not let a practice
    // trial in.
    QTest::newRow("practice, the others included") << "next" << true << true << true << "closed,untouched"
                                                   << "practice";
    // No word of the inclusion lifts this reason, as the next row shows: without a size there is
    // nothing to average.
    QTest::newRow("no integer size") << "next" << true << false << false << ""
                                     << "no integer size";
    QTest::newRow("no integer size, everything included")
        << "next" << true << false << false << "closed,untouched,practice"
        << "no integer size";
    // A trial left out for several reasons counts once, under the first that is not included.
    QTest::newRow("closed and untouched") << "close" << false << false << true << ""
                                          << "closed";
    // Including the first reason does not make the trial count; it moves on to the next reason
    // that applies.
    QTest::newRow("closed and untouched, closed included") << "close" << false << false << true << "closed"
                                                           << "untouched";
    QTest::newRow("a closed practice trial, practice included") << "close" << true << true << true << "practice"
                                                                << "closed";
    QTest::newRow("closed without an integer size, closed included") << "close" << true << false << false << "closed"
                                                                     << "no integer size";
    // The words stand in another order than in the rows above, so the order in which they are
    // given must not matter.
    QTest::newRow("everything at once, everything included")
        << "close" << false << true << true << "practice,untouched,closed"
        << "counted";
}

void TestSummaryStats::trialsThatCount()
{
    QFETCH(QString, endedBy);
    QFETCH(bool, changed);
    QFETCH(bool, practice);
    QFETCH(bool, integer);
    QFETCH(QString, include);
    QFETCH(QString, outcome);
    RecordedTrial t;
    t.participant = QStringLiteral("P");
    t.trial = 1;
    t.startSize = 10;
    t.testSide = 30;
    t.inducingSide = 120;
    t.endedBy = endedBy == "close" ? EndedBy::Close : EndedBy::Next;
    // An untouched trial is one whose time of first change is left unset.
    if (changed)
        t.firstChangeMs = 700;
    t.practice = practice;
    if (integer)
        t.adjustedSize = 33;
    // The inclusion as the command line reads it.
    QStringList arguments{"zelqor-summary", "a.csv"};
    // An empty cell means the option is not given at all, rather than given with an empty value.
    if (!include.isEmpty())
        arguments << "--include" << include;
    const SummaryCommandLine line = parseSummaryCommandLine(arguments);
    // A refused command line fails here, not later as a puzzling selection. The enums are cast so
    // that a failure prints their numbers.
    QCOMPARE(int(line.action), int(SummaryAction::Run));

    const TrialSelection s = selectTrials({t}, line.options.include);
    // "lost" matches no row's outcome, so a trial that is neither counted nor left out for a known
    // reason fails the test.
    const QString got = !s.counted.isEmpty() ? QStringLiteral("counted")
                        : s.closed           ? QStringLiteral("closed")
                        : s.untouched        ? QStringLiteral("untouched")
                        : s.practice         ? QStringLiteral("practice")
                        : s.noIntegerSize    ? QStringLiteral("no integer size")
                                             : QStringLiteral("lost");
    QCOMPARE(got, outcome);
    // The chain above stops at the first match, so only this total catches a trial entered twice,
    // for example as both closed and untouched.
    QCOMPARE(s.counted.size() + s.leftOut(), 1);
}

QTEST_MAIN(TestSummaryStats)
#include "tst_summarystats.moc"

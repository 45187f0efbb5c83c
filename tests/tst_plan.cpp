// The plan of a design: its order for a fixed seed, every block balanced over many seeds, and for a
// design that mixes every method what each block holds, what practice trials show, and the order
// as plan.h states it, rebuilt here from that text with the standard generator.
#include "session/plan.h"

#include <QStringList>
#include <QTest>

#include <random>

namespace {

// Builds one condition per method. Their positions matter: orderAsDocumented writes the indices 0
// to 3 as literals. With these repeats a block holds 3 adjustment trials, 4 levels x 2 constant
// ones, 2 tracks x 4 staircase ones and 5 quest ones, 24 in all, so changing a repeat or a level
// also means changing the counts in the tests that use it.
Design mixedDesign(int blocks, int practice)
{
    Design d;
    Condition adjustment{"adj", 30, 120, 10, 60, 3, false};
    Condition constant{"cs", 30, 120, 0, 0, 2, false};
    constant.method = Method::Constant;
    // Deliberately not sorted: practice draws index this list and a block is laid out in its order
    // before the shuffle, so a plan that sorted the levels first would fail orderAsDocumented.
    constant.levels = {33, 24, 27, 30};
    Condition staircase{"st", 30, 60, 20, 44, 4, false};
    staircase.method = Method::Staircase;
    staircase.steps = {4, 2, 1};
    Condition quest{"qp", 30, 90, 0, 0, 5, false};
    quest.method = Method::Quest;
    quest.questMin = 10;
    quest.questMax = 60;
    d.conditions = {adjustment, constant, staircase, quest};
    d.blocks = blocks;
    d.practice = practice;
    return d;
}

// The rule of draws.h, written again from its text.
std::uint64_t draw(std::mt19937_64 &engine, std::uint64_t n)
{
    // Values above the limit are drawn again, so that every remainder is equally likely. For n =
    // 3, 2^64 mod 3 is 1 and only the top value, 2^64 - 1, is refused. For n = 4 the inner
    // remainder is 3, and the outer % n turns 3 + 1 into 0, so nothing is refused; without it four
    // good values would be.
    const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % n + 1) % n; // 2^64 - (2^64 mod n) - 1
    for (;;) {
        const std::uint64_t x = engine();
        if (x <= limit)
            return x % n;
    }
}

// Puts every field the tests set in a planned trial into one string, so that comparing two plans
// as lists of strings compares whole trials and a failure shows which field differs.
QString text(const PlannedTrial &t)
{
    return QStringLiteral("%1/%2/%3/%4/%5/%6")
        .arg(t.condition)
        .arg(t.startField)
        .arg(t.block)
        .arg(t.practice)
        .arg(t.side)
        .arg(t.track);
}

Design twoConditions(int blocks, int practice)
{
    Design d;
    d.conditions = {Condition{"a", 30, 60, 10, 60, 2, false}, Condition{"b", 30, 120, 12, 58, 3, false}};
    d.blocks = blocks;
    d.practice = practice;
    return d;
}

// Writes a trial as block:condition:start field, with p in place of the block for practice, so
// 1:a:2 is block 1, condition a, second start. Side and track are left out, which loses nothing
// for the adjustment conditions it is used on.
QString planText(const QList<PlannedTrial> &plan, const Design &d)
{
    QStringList out;
    for (const PlannedTrial &t : plan)
        out << QStringLiteral("%1:%2:%3")
                   .arg(t.practice ? QStringLiteral("p") : QString::number(t.block), d.conditions[t.condition].name,
                        QString::number(t.startField));
    return out.join(u' ');
}

} // namespace

class TestPlan : public QObject
{
    Q_OBJECT
private slots:
    void blocksHoldEveryProceduresTrials();
    void orderAsDocumented_data();
    void orderAsDocumented();
    void designOrderForAFixedSeed();
    void everyBlockHoldsEachConditionBalanced();
};

void TestPlan::blocksHoldEveryProceduresTrials()
{
    const Design d = mixedDesign(3, 8);
    // 8 practice trials and 3 blocks of 24 make 80.
    QCOMPARE(plannedTrialCount(d), 8 + 3 * (3 + 4 * 2 + 2 * 4 + 5));
    // Both tallies run over all the seeds and are judged only after the loop, since 8 practice
    // trials of a single plan are too few to show a distribution.
    QList<int> practiceOf(4, 0);
    QSet<int> questPracticeSides;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        const QList<PlannedTrial> plan = planTrials(d, seed);
        QCOMPARE(plan.size(), plannedTrialCount(d));
        for (qsizetype k = 0; k < d.practice; ++k) {
            const PlannedTrial &t = plan[k];
            QVERIFY(t.practice && t.block == 0 && t.track == 0);
            practiceOf[t.condition] += 1;
            const Condition &c = d.conditions[t.condition];
            switch (c.method) {
            case Method::Adjustment:
                QVERIFY(t.side == 0 && (t.startField == 1 || t.startField == 2));
                break;
            case Method::Constant:
                QVERIFY2(c.levels.contains(t.side) && t.startField == 0, qPrintable(text(t)));
                break;
            case Method::Staircase:
                // Practice has no running track to ask, so the plan itself carries the side: 20
                // for start field 1 and 44 for start field 2.
                QCOMPARE(t.side, t.startField == 1 ? c.firstStart : c.secondStart);
                break;
            case Method::Quest:
                QVERIFY2(t.side >= c.questMin && t.side <= c.questMax && t.startField == 0, qPrintable(text(t)));
                questPracticeSides.insert(t.side);
                break;
            }
        }
        // Carries on from block to block, so each block must begin exactly where the one before it
        // ended.
        qsizetype at = d.practice;
        for (int block = 1; block <= d.blocks; ++block) {
            QHash<QString, int> seen;
            for (int k = 0; k < 24; ++k, ++at) {
                const PlannedTrial &t = plan[at];
                QVERIFY2(t.block == block && !t.practice, qPrintable(text(t)));
                switch (d.conditions[t.condition].method) {
                case Method::Adjustment:
                    QVERIFY(t.side == 0 && t.track == 0);
                    seen[QStringLiteral("adj start %1").arg(t.startField)] += 1;
                    break;
                case Method::Constant:
                    QVERIFY(t.startField == 0 && t.track == 0);
                    seen[QStringLiteral("level %1").arg(t.side)] += 1;
                    break;
                case Method::Staircase:
                    // The side is the track's when the trial starts, not the plan's.
                    QVERIFY(t.side == 0 && t.startField == t.track);
                    seen[QStringLiteral("track %1").arg(t.track)] += 1;
                    break;
                case Method::Quest:
                    QVERIFY(t.side == 0 && t.startField == 0 && t.track == 0);
                    seen[QStringLiteral("quest")] += 1;
                    break;
                }
            }
            // Three repeats cannot be split evenly: each start gets one trial and a coin gives the
            // third, so the counts are 1 and 2 either way round. A start that never came up counts
            // as 0 here and fails the test.
            const int adjustmentStarts = seen.value("adj start 1") + seen.value("adj start 2");
            QVERIFY2(adjustmentStarts == 3 && std::min(seen.value("adj start 1"), seen.value("adj start 2")) == 1,
                     qPrintable(QStringLiteral("seed %1 block %2").arg(seed).arg(block)));
            for (int level : {24, 27, 30, 33})
                QCOMPARE(seen.value(QStringLiteral("level %1").arg(level)), 2);
            QCOMPARE(seen.value("track 1"), 4);
            QCOMPARE(seen.value("track 2"), 4);
            QCOMPARE(seen.value("quest"), 5);
        }
    }
    // Practice trials come from every condition, and a quest condition's from its whole range:
    // 1600 practice trials, about 400 each, about 400 over 51 sides.
    for (int c = 0; c < 4; ++c)
        QVERIFY2(practiceOf[c] > 300 && practiceOf[c] < 500, qPrintable(QString::number(practiceOf[c])));
    // Both ends of the range must turn up, which catches a draw that leaves out 10 or 60. The size
    // is held only to more than 45 of the 51 sides, because random draws may miss a few.
    QVERIFY(questPracticeSides.contains(10) && questPracticeSides.contains(60));
    QVERIFY(questPracticeSides.size() > 45);
}

void TestPlan::orderAsDocumented_data()
{
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<int>("practice");
    QTest::newRow("seed 1, no practice") << quint64(1) << 0;
    QTest::newRow("seed 2026, 6 practice trials") << quint64(2026) << 6;
    QTest::newRow("seed 2^64 - 1, 12 practice trials") << quint64(18446744073709551615ull) << 12;
}

void TestPlan::orderAsDocumented()
{
    QFETCH(quint64, seed);
    QFETCH(int, practice);
    const Design d = mixedDesign(2, practice);
    // One engine serves the practice trials and then every block, so the sequence of draws is part
    // of what is tested: one draw added, dropped or moved shifts everything after it. The C++
    // standard fixes this generator's output, so the expected order is the same on every platform.
    std::mt19937_64 engine(seed);
    auto coin = [&] { return int(engine() >> 63); };
    QStringList expected;
    for (int k = 0; k < practice; ++k) {
        PlannedTrial t;
        t.practice = true;
        t.block = 0;
        t.condition = int(draw(engine, 4));
        // The coin is tossed for every practice trial, even where the method then sets the start
        // field back to 0. Tossing it only when needed would take fewer numbers from the engine
        // and change all later trials.
        t.startField = coin() + 1;
        const Condition &c = d.conditions[t.condition];
        if (c.method == Method::Constant) {
            t.startField = 0;
            t.side = c.levels[qsizetype(draw(engine, 4))];
        } else if (c.method == Method::Staircase) {
            t.side = t.startField == 1 ? c.firstStart : c.secondStart;
        } else if (c.method == Method::Quest) {
            t.startField = 0;
            // draw gives 0 to 50, so the side runs from 10 to 60 with both ends included.
            t.side = 10 + std::int32_t(draw(engine, 51));
        }
        expected << text(t);
    }
    for (int block = 1; block <= 2; ++block) {
        // The block is first laid out in a fixed order, by condition and within it by start, level
        // or track. The shuffle only moves positions, so another layout would give another plan
        // from the same draws. The third adjustment trial's coin is tossed here, before any draw
        // of the shuffle.
        QList<PlannedTrial> trials{{0, 1, block, false, 0, 0}, {0, 2, block, false, 0, 0}};
        trials.append({0, coin() + 1, block, false, 0, 0});
        for (std::int32_t level : {33, 24, 27, 30})
            for (int k = 0; k < 2; ++k)
                trials.append({1, 0, block, false, level, 0});
        for (int track = 1; track <= 2; ++track)
            for (int k = 0; k < 4; ++k)
                trials.append({2, track, block, false, 0, track});
        for (int k = 0; k < 5; ++k)
            trials.append({3, 0, block, false, 0, 0});
        // A Fisher-Yates shuffle from the end: with 24 trials i goes from 23 down to 1, drawing
        // from 24, 23 and so on to 2 places. The draw includes i itself, so a trial may stay where
        // it is; leaving i out would make some orders impossible.
        for (qsizetype i = trials.size() - 1; i >= 1; --i)
            std::swap(trials[i], trials[qsizetype(draw(engine, std::uint64_t(i) + 1))]);
        for (const PlannedTrial &t : std::as_const(trials))
            expected << text(t);
    }
    QStringList got;
    for (const PlannedTrial &t : planTrials(d, seed))
        got << text(t);
    QCOMPARE(got, expected);
}

void TestPlan::designOrderForAFixedSeed()
{
    // The order for seed 2026, pinned so that a change of the algorithm cannot pass unnoticed:
    // two practice trials, then each block's 2 + 3 trials, shuffled.
    const Design d = twoConditions(2, 2);
    QCOMPARE(planText(planTrials(d, 2026), d), QStringLiteral("p:b:2 p:b:2 1:b:1 1:b:1 1:b:2 1:a:1 1:a:2 "
                                                              "2:a:1 2:b:1 2:b:2 2:a:2 2:b:1"));
    // The same seed gives the same order; another seed another.
    QCOMPARE(planText(planTrials(d, 2026), d), planText(planTrials(d, 2026), d));
    QVERIFY(planText(planTrials(d, 2027), d) != planText(planTrials(d, 2026), d));
}

void TestPlan::everyBlockHoldsEachConditionBalanced()
{
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        // A separate engine chooses the design, so the plan's own draws stay untouched and a
        // failing seed rebuilds the same design. It gives 1 to 4 conditions of 1 to 6 repeats, 1
        // to 3 blocks and 0 to 3 practice trials.
        std::mt19937_64 shape(seed * 7919);
        Design d;
        const int conditions = 1 + int(shape() % 4);
        for (int c = 0; c < conditions; ++c)
            d.conditions << Condition{QString::number(c), 30, 30 * (c + 1), 10, 60, 1 + int(shape() % 6), false};
        d.blocks = 1 + int(shape() % 3);
        d.practice = int(shape() % 4);
        const QList<PlannedTrial> plan = planTrials(d, seed);
        qsizetype at = 0;
        for (; at < d.practice; ++at)
            QVERIFY(plan[at].practice && plan[at].block == 0 && plan[at].condition < conditions);
        for (int block = 1; block <= d.blocks; ++block) {
            QList<int> first(conditions, 0), second(conditions, 0);
            int size = 0;
            for (const Condition &c : std::as_const(d.conditions))
                size += c.repeats;
            for (int k = 0; k < size; ++k, ++at) {
                // The bound is tested first, so a plan that is too short fails with its seed and
                // block instead of being read past its end.
                QVERIFY2(at < plan.size() && plan[at].block == block && !plan[at].practice,
                         qPrintable(QStringLiteral("seed %1, block %2").arg(seed).arg(block)));
                (plan[at].startField == 1 ? first : second)[plan[at].condition] += 1;
            }
            for (int c = 0; c < conditions; ++c) {
                const int r = d.conditions[c].repeats;
                // An even number of repeats must split equally and an odd one with a difference of
                // one: 5 gives 2 and 3, and 1 gives 0 and 1, where r / 2 is 0.
                QVERIFY2(first[c] + second[c] == r && std::abs(first[c] - second[c]) <= 1 &&
                             std::min(first[c], second[c]) == r / 2,
                         qPrintable(QStringLiteral("seed %1, block %2, condition %3: %4 + %5 of %6")
                                        .arg(seed)
                                        .arg(block)
                                        .arg(c)
                                        .arg(first[c])
                                        .arg(second[c])
                                        .arg(r)));
            }
        }
        // Catches trials left over after the last block, which the loops above would never look
        // at.
        QCOMPARE(at, plan.size());
    }
}

QTEST_GUILESS_MAIN(TestPlan)
#include "tst_plan.moc"

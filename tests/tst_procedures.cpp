// The procedures as the trial loop uses them: which side a planned trial shows, what practice
// and dropped trials do, and, with the simulated observer over 200 seeds, that a staircase and
// QUEST+ find the observer's PSE without bias and how precisely.
#include "session/procedures.h"
#include "session/simulatedobserver.h"

#include <QTest>

#include <cmath>
#include <functional>

namespace {

Condition staircaseCondition(int repeats, std::optional<int> reversals)
{
    Condition c{"st", 30, 120, 20, 45, repeats, false};
    c.method = Method::Staircase;
    c.steps = {4, 2, 1};
    c.reversals = reversals;
    return c;
}

Condition questCondition(int repeats)
{
    Condition c{"qp", 30, 120, 0, 0, repeats, false};
    c.method = Method::Quest;
    c.questMin = 10;
    c.questMax = 60;
    return c;
}

struct Spread
{
    double mean = 0;
    double sd = 0;
    double se() const { return sd / std::sqrt(200.0); }
};

Spread spreadOf(const QList<double> &values)
{
    Spread s;
    for (double v : values)
        s.mean += v / double(values.size());
    for (double v : values)
        s.sd += (v - s.mean) * (v - s.mean) / double(values.size() - 1);
    s.sd = std::sqrt(s.sd);
    return s;
}

// Runs a design's whole plan as the loop does, the simulated observer answering, and calls
// `after(n)` after the n-th trial shown; returns how many trials were shown.
int run(const Design &design, Procedures &procedures, std::uint64_t seed, const ObserverModel &model,
        const std::function<void(int)> &after = {})
{
    SimulatedObserver observer(model, seed);
    int shown = 0;
    for (const PlannedTrial &trial : planTrials(design, seed)) {
        if (procedures.isDropped(trial))
            continue;
        const std::int32_t side = *procedures.side(trial);
        procedures.answer(trial, side, observer.comparisonLooksLarger(side));
        ++shown;
        if (after)
            after(shown);
    }
    return shown;
}

double meanOfLast(const QList<std::int32_t> &values, qsizetype n)
{
    double sum = 0;
    for (qsizetype k = values.size() - n; k < values.size(); ++k)
        sum += values[k];
    return sum / double(n);
}

const ObserverModel kObserver{33.4, 3, 0.02};

} // namespace

class TestProcedures : public QObject
{
    Q_OBJECT
private slots:
    void sidesOfPlannedTrials();
    void aTrackThatEndsDropsItsTrials();
    void staircaseAndQuestFindThePse();
};

void TestProcedures::sidesOfPlannedTrials()
{
    Design d;
    Condition adjustment{"adj", 30, 120, 10, 60, 2, false};
    Condition constant{"cs", 30, 120, 0, 0, 1, false};
    constant.method = Method::Constant;
    constant.levels = {24, 36};
    d.conditions = {adjustment, constant, staircaseCondition(3, std::nullopt), questCondition(3)};
    Procedures procedures(d);
    const QuestPlus fresh(10, 60, 0.02);

    QCOMPARE(procedures.side({0, 1, 1, false, 0, 0}), std::nullopt);
    QCOMPARE(procedures.side({1, 0, 1, false, 36, 0}), std::optional<std::int32_t>(36));
    QCOMPARE(procedures.side({2, 1, 1, false, 0, 1}), std::optional<std::int32_t>(20));
    QCOMPARE(procedures.side({2, 2, 1, false, 0, 2}), std::optional<std::int32_t>(45));
    QCOMPARE(procedures.side({3, 0, 1, false, 0, 0}), std::optional<std::int32_t>(fresh.nextSide()));
    QVERIFY(!procedures.track(0, 1) && !procedures.quest(2) && !procedures.track(2, 3));

    // Practice trials show the plan's side and their answers move nothing.
    for (bool larger : {true, false, true}) {
        QCOMPARE(procedures.side({2, 2, 0, true, 45, 0}), std::optional<std::int32_t>(45));
        procedures.answer({2, 2, 0, true, 45, 0}, 45, larger);
        procedures.answer({3, 0, 0, true, 12, 0}, 12, larger);
    }
    QCOMPARE(procedures.track(2, 2)->trials(), 0);
    QCOMPARE(procedures.quest(3)->trials(), 0);

    // A block's answers move the trial's own track only, and QUEST+.
    procedures.answer({2, 1, 1, false, 0, 1}, 20, false);
    QCOMPARE(procedures.side({2, 1, 1, false, 0, 1}), std::optional<std::int32_t>(24));
    QCOMPARE(procedures.side({2, 2, 1, false, 0, 2}), std::optional<std::int32_t>(45));
    QuestPlus answered(10, 60, 0.02);
    answered.update(fresh.nextSide(), true);
    procedures.answer({3, 0, 1, false, 0, 0}, fresh.nextSide(), true);
    QCOMPARE(procedures.side({3, 0, 1, false, 0, 0}), std::optional<std::int32_t>(answered.nextSide()));
    QCOMPARE(procedures.quest(3)->estimate().pse, answered.estimate().pse);
}

void TestProcedures::aTrackThatEndsDropsItsTrials()
{
    // Tracks of 50 trials a block over 3 blocks that end at their sixth reversal: each shows only
    // the trials up to it, and the trials after it are dropped, practice trials never.
    Design d;
    d.conditions = {staircaseCondition(50, 6)};
    d.blocks = 3;
    d.practice = 2;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        Procedures procedures(d);
        const int shown = run(d, procedures, seed, kObserver);
        const Staircase *one = procedures.track(0, 1);
        const Staircase *two = procedures.track(0, 2);
        QVERIFY(one->isFinished() && two->isFinished());
        QCOMPARE(one->reversalSides().size(), 6);
        QCOMPARE(two->reversalSides().size(), 6);
        QCOMPARE(shown, 2 + one->trials() + two->trials());
        QVERIFY(one->trials() < 150 && two->trials() < 150);
    }
}

void TestProcedures::staircaseAndQuestFindThePse()
{
    // The observer: PSE 33.4, SIGMA 3, lapse 0.02. The staircase: tracks from 20 and 45, steps
    // 4 2 1, 30 or 60 trials each; its estimate the mean of both tracks' last 6 reversals.
    // QUEST+ over 10:60, lapse 0.02; its estimate the posterior mean of mu after 40 and 80 trials.
    QList<double> stairs60, stairs120, quest40, quest80;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        for (int repeats : {30, 60}) {
            Design stairs;
            stairs.conditions = {staircaseCondition(repeats, std::nullopt)};
            Procedures s(stairs);
            QCOMPARE(run(stairs, s, seed, kObserver), 2 * repeats);
            const QList<std::int32_t> &one = s.track(0, 1)->reversalSides();
            const QList<std::int32_t> &two = s.track(0, 2)->reversalSides();
            QVERIFY2(one.size() >= 6 && two.size() >= 6, qPrintable(QStringLiteral("seed %1").arg(seed)));
            (repeats == 30 ? stairs60 : stairs120) << (meanOfLast(one, 6) + meanOfLast(two, 6)) / 2;
        }
        Design quest;
        quest.conditions = {questCondition(80)};
        Procedures q(quest);
        run(quest, q, seed, kObserver, [&](int shown) {
            if (shown == 40)
                quest40 << q.quest(0)->estimate().pse;
        });
        quest80 << q.quest(0)->estimate().pse;
    }
    const Spread s60 = spreadOf(stairs60), s120 = spreadOf(stairs120), q40 = spreadOf(quest40), q80 = spreadOf(quest80);
    auto describe = [](const char *what, const Spread &s) {
        return QStringLiteral("%1 %2 +- %3 (SD %4)")
            .arg(QLatin1String(what))
            .arg(s.mean, 0, 'f', 3)
            .arg(s.se(), 0, 'f', 3)
            .arg(s.sd, 0, 'f', 3);
    };
    const QString figures = QStringList{describe("staircase, 60 trials:", s60), describe("120 trials:", s120),
                                        describe("QUEST+, 40 trials:", q40), describe("80 trials:", q80)}
                                .join(QStringLiteral("; "));
    qInfo("%s", qPrintable(figures));
    // No bias: each mean within three of its standard errors of the true PSE.
    for (const Spread &s : {s60, s120, q40, q80})
        QVERIFY2(std::abs(s.mean - kObserver.pse) < 3 * s.se(), qPrintable(figures));
    // More trials do not make the staircase's estimate much more precise once it has its
    // reversals; QUEST+ goes on improving and is more precise in 80 trials than it in 120.
    QVERIFY2(q80.sd < s120.sd, qPrintable(figures));
    QVERIFY2(q40.sd > q80.sd, qPrintable(figures));
}

QTEST_GUILESS_MAIN(TestProcedures)
#include "tst_procedures.moc"

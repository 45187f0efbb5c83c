// The trial loop without any display: event sequences in, against a display that records what
// it is asked to show, and the rows the loop writes out. A file-size limit makes writes fail as
// on a full disk.
#include "session/sessionstart.h"
#include "session/trialloop.h"
#include "testsupport.h"

#include "quest/questplus.h"
#include "record/csv.h"

#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

class ListedChoice : public StartChoice
{
public:
    explicit ListedChoice(QList<int> choices) : m_choices(std::move(choices)) {}
    void seed() override { ++seeds; }
    int next() override
    {
        ++draws;
        return m_choices.isEmpty() ? 0 : m_choices.takeFirst();
    }
    std::uint64_t seedValue() const override { return 99; }
    int seeds = 0;
    int draws = 0;

private:
    QList<int> m_choices;
};

class SteppedClock : public Clock
{
public:
    qint64 monotonicMs() const override { return ms; }
    QDateTime now() const override
    {
        return QDateTime(QDate(2026, 12, 16), QTime(9, 0), QTimeZone(9 * 3600)).addMSecs(ms);
    }
    qint64 ms = 0;
};

// Says what it was asked, one token a call: S<field> a trial shown (R<field> refused), W, F or -
// for how a row went (with r after a recovery), i an interval, b<block> a break, e<trials> the
// end, ! a failure reported. It starts the next trial from an interval or a break only when told.
class RecordingDisplay : public TrialDisplay
{
public:
    bool showTrial(const TrialStart &trial, ShownTrial *shown, QString *refusal) override
    {
        const bool refused = refuseNext > 0;
        tokens << (refused ? QStringLiteral("R") : QStringLiteral("S")) + QString::number(trial.startField);
        if (refused) {
            --refuseNext;
            *refusal = QStringLiteral("no size");
            return false;
        }
        starts << trial;
        shown->startSize = trial.condition
                               ? (trial.startField == 1 ? trial.condition->firstStart : trial.condition->secondStart)
                               : (trial.startField == 1 ? 10 : 60);
        shown->testSide = trial.condition ? trial.condition->testSide : 30;
        shown->inducingSide = trial.condition ? trial.condition->inducingSide : 120;
        return true;
    }
    void showTrialEnded(const EndedTrial &ended) override
    {
        const char *w = ended.write == EndedTrial::Write::Written  ? "W"
                        : ended.write == EndedTrial::Write::Failed ? "F"
                                                                   : "-";
        tokens << QString::fromLatin1(w) + (ended.recovery ? QStringLiteral("r") : QString());
    }
    void showInterval() override
    {
        tokens << QStringLiteral("i");
        if (loop && autoStart)
            loop->startTrial(*this);
    }
    void showBreak(int block, int) override
    {
        tokens << QStringLiteral("b%1").arg(block);
        if (loop && autoStart)
            loop->startTrial(*this);
    }
    void showEnd(int trials) override { tokens << QStringLiteral("e%1").arg(trials); }
    void reportFailure(const QString &) override { tokens << QStringLiteral("!"); }

    TrialLoop *loop = nullptr;
    bool autoStart = false; // as the window does: the next trial at once
    int refuseNext = 0;
    QStringList tokens;
    QList<TrialStart> starts;
};

QStringList rowCells(const QString &path, const QList<const char *> &columns)
{
    const QList<CsvRecord> written = readRecords(path);
    QStringList got;
    for (qsizetype k = 1; k < written.size(); ++k) {
        QStringList cells;
        for (const char *column : columns)
            cells << cellOf(written, k, column);
        got << cells.join(u':');
    }
    return got;
}

Design twoConditions(int blocks, int practice)
{
    Design d;
    d.conditions = {Condition{"a", 30, 60, 10, 60, 2, false}, Condition{"b", 30, 120, 12, 58, 3, false}};
    d.blocks = blocks;
    d.practice = practice;
    return d;
}

} // namespace

class TestTrialLoop : public QObject
{
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
    void beginSeedsOnce();
    void refusedStartsLeaveTheBalancedScheduleBalanced();
    void designRunsItsPlanWithBreaks();
    void refusedStartInADesignKeepsItsTrial();
    void forcedChoice_data();
    void forcedChoice();
    void questPlusTakesEveryAnswer();
    void resumedSessionEndsAsTheUninterruptedOne_data();
    void resumedSessionEndsAsTheUninterruptedOne();
    void resumeRefusesRowsThatDoNotFit_data();
    void resumeRefusesRowsThatDoNotFit();
    void finishedSessionWithFewerRowsHasNothingLeft();
    void progressFollowsTheSession_data();
    void progressFollowsTheSession();
};

void TestTrialLoop::sequences_data()
{
    QTest::addColumn<int>("trials"); // 0: open-ended
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QList<int>>("choices");
    // Events, space-separated: @MS sets the clock; S starts a trial; r makes the display refuse
    // the next start; c notes a change; u/d a step; e an edit; N ends by next with size 35; X by
    // next with no integer; C by close; n is the window's next-trial button (size 35); F makes
    // the file refuse every byte; f lets it take them.
    QTest::addColumn<QString>("events");
    // What the display was asked, as RecordingDisplay's tokens.
    QTest::addColumn<QString>("said");
    // The rows in the file after the header: trial:start_field:ended_by:adjusted_size:steps_up
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("unwritten");
    QTest::addColumn<int>("draws"); // how often the schedule was drawn from

    QTest::newRow("open-ended: next, next, close")
        << 0 << true << QList<int>{1, 0, 1} << "S u u N S d N S C"
        << "S2 W i S1 W i S2 W" << QStringList{"1:2:next:35:2", "2:1:next:35:0", "3:2:close:35:0"} << 0 << 3;
    QTest::newRow("planned: the end after the last next; close writes nothing more")
        << 2 << true << QList<int>{0, 1} << "S N S N C S"
        << "S1 W i S2 W e2" << QStringList{"1:1:next:35:0", "2:2:next:35:0"} << 0 << 2;
    QTest::newRow("ending twice records once") << 0 << true << QList<int>{0} << "S N N C"
                                               << "S1 W i" << QStringList{"1:1:next:35:0"} << 0 << 1;
    QTest::newRow("a start while one is in progress does nothing")
        << 0 << true << QList<int>{0, 1} << "S S N"
        << "S1 W i" << QStringList{"1:1:next:35:0"} << 0 << 1;
    QTest::newRow("a failed write keeps the row and writes it first next time")
        << 0 << true << QList<int>{0, 1, 0} << "S N F S N f S N"
        << "S1 W i S2 F i S1 W i" << QStringList{"1:1:next:35:0", "2:2:next:35:0", "3:1:next:35:0"} << 0 << 3;
    QTest::newRow("rows still unwritten at close stay with the loop")
        << 0 << true << QList<int>{0, 1} << "S N F S N S C"
        << "S1 W i S2 F i S1 F" << QStringList{"1:1:next:35:0"} << 2 << 3;
    QTest::newRow("no integer in the field leaves the size empty") << 0 << true << QList<int>{0} << "S X"
                                                                   << "S1 W i" << QStringList{"1:1:next::0"} << 0 << 1;
    QTest::newRow("not recording: trials go on, nothing is written") << 2 << false << QList<int>{1, 1} << "S N S N"
                                                                     << "S2 - i S2 - e2" << QStringList{} << 0 << 2;
    QTest::newRow("a refused start uses up no draw and no trial number")
        << 0 << true << QList<int>{1, 0} << "S N r S r S S N"
        << "S2 W i R1 ! R1 ! S1 W i" << QStringList{"1:2:next:35:0", "2:1:next:35:0"} << 0 << 2;
    QTest::newRow("the next-trial button starts again after a refused start")
        << 0 << true << QList<int>{0, 1} << "S r n n n u n"
        << "S1 W i R2 ! S2 W i" << QStringList{"1:1:next:35:0", "2:2:next:35:1"} << 0 << 2;
    QTest::newRow("a planned session with a refused last start is not complete")
        << 2 << true << QList<int>{0, 1} << "S N r S S N n"
        << "S1 W i R2 ! S2 W e2" << QStringList{"1:1:next:35:0", "2:2:next:35:0"} << 0 << 2;
}

void TestTrialLoop::sequences()
{
    QFETCH(int, trials);
    QFETCH(bool, recording);
    QFETCH(QList<int>, choices);
    QFETCH(QString, events);
    QFETCH(QString, said);
    QFETCH(QStringList, rows);
    QFETCH(int, unwritten);
    QFETCH(int, draws);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    ResultsFile file;
    QString error;
    QVERIFY2(file.open(path, &error), qPrintable(error));
    const qint64 headerSize = QFileInfo(path).size();

    auto clock = std::make_unique<SteppedClock>();
    SteppedClock *time = clock.get();
    auto choice = std::make_unique<ListedChoice>(choices);
    ListedChoice *schedule = choice.get();
    SessionSetup setup;
    setup.choice = std::move(choice);
    setup.clock = std::move(clock);
    setup.run.participant = QStringLiteral("P");
    setup.results = recording ? &file : nullptr;
    if (trials > 0)
        setup.trials = trials;
    TrialLoop loop(std::move(setup));
    loop.begin();
    RecordingDisplay display;

    std::unique_ptr<FileSizeLimit> full;
    for (const QString &event : events.split(u' ')) {
        if (event.startsWith(u'@')) {
            time->ms = event.mid(1).toLongLong();
        } else if (event == u"S") {
            loop.startTrial(display);
        } else if (event == u"r") {
            display.refuseNext = 1;
        } else if (event == u"c") {
            loop.noteChange();
        } else if (event == u"u" || event == u"d") {
            loop.noteChange();
            loop.noteStep(event == u"u" ? +1 : -1);
        } else if (event == u"e") {
            loop.noteEdit();
        } else if (event == u"N" || event == u"X" || event == u"C") {
            loop.endTrial(display, event == u"C" ? EndedBy::Close : EndedBy::Next,
                          event == u"X" ? std::nullopt : std::optional<std::int32_t>(35));
        } else if (event == u"n") {
            loop.next(display, 35);
        } else if (event == u"F") {
            full = std::make_unique<FileSizeLimit>(static_cast<rlim_t>(QFileInfo(path).size()));
            QVERIFY(full->ok());
        } else if (event == u"f") {
            full.reset();
        } else {
            QFAIL(qPrintable("unknown event " + event));
        }
    }
    full.reset();
    QCOMPARE(display.tokens.join(u' '), said);
    QCOMPARE(rowCells(path, {"trial", "start_field", "ended_by", "adjusted_size", "steps_up"}), rows);
    QCOMPARE(loop.unwritten().size(), unwritten);
    QCOMPARE(schedule->draws, draws);
    if (!recording)
        QCOMPARE(QFileInfo(path).size(), headerSize);
}

void TestTrialLoop::beginSeedsOnce()
{
    auto choice = std::make_unique<ListedChoice>(QList<int>{});
    ListedChoice *seen = choice.get();
    SessionSetup setup;
    setup.choice = std::move(choice);
    TrialLoop loop(std::move(setup));
    QCOMPARE(seen->seeds, 0);
    loop.begin();
    QCOMPARE(seen->seeds, 1);
    QCOMPARE(seen->draws, 0);
    QCOMPARE(loop.seed(), std::uint64_t{99});
    QVERIFY(!loop.records());
    QVERIFY(loop.resultsPath().isEmpty());
}

void TestTrialLoop::refusedStartsLeaveTheBalancedScheduleBalanced()
{
    // A balanced session of N trials starts from each size N/2 times, however many starts the
    // display refuses on the way (the window refuses one whose starting-size field holds no
    // number).
    for (int trials : {4, 7, 10}) {
        for (std::uint64_t seed = 1; seed <= 200; ++seed) {
            SessionSetup setup;
            setup.choice = std::make_unique<StartSchedule>(ScheduleKind::Balanced, seed, trials);
            setup.trials = trials;
            TrialLoop loop(std::move(setup));
            loop.begin();
            RecordingDisplay display;
            int k = 0;
            while (!loop.isComplete()) {
                // Refuse some starts, by a pattern that depends on the seed and the trial.
                display.refuseNext = int((seed * 31 + std::uint64_t(k) * 7) % 3);
                for (int attempt = 0; attempt < 4 && !loop.trialInProgress(); ++attempt)
                    loop.startTrial(display);
                QVERIFY(loop.trialInProgress());
                loop.endTrial(display, EndedBy::Next, 35);
                ++k;
            }
            int first = 0;
            for (const TrialStart &start : std::as_const(display.starts)) {
                QCOMPARE(start.number, int(&start - display.starts.constData()) + 1);
                first += start.startField == 1;
            }
            QVERIFY2(display.starts.size() == trials &&
                         (first == trials / 2 || (trials % 2 != 0 && first == trials / 2 + 1)),
                     qPrintable(QStringLiteral("%1 trials, seed %2: %3 first starts of %4")
                                    .arg(trials)
                                    .arg(seed)
                                    .arg(first)
                                    .arg(display.starts.size())));
        }
    }
}

void TestTrialLoop::designRunsItsPlanWithBreaks()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    ResultsFile file;
    QString error;
    QVERIFY(file.open(path, &error));
    SessionSetup setup;
    setup.choice = std::make_unique<StartSchedule>(ScheduleKind::Random, 2026);
    setup.results = &file;
    setup.design = twoConditions(2, 2);
    TrialLoop loop(std::move(setup));
    loop.begin();
    QCOMPARE(loop.plannedTrials(), std::optional<int>(12));

    // As the window runs it: each next trial at once, after the break too.
    RecordingDisplay display;
    display.loop = &loop;
    display.autoStart = true;
    QVERIFY(loop.startTrial(display));
    while (loop.trialInProgress()) {
        const TrialStart &shown = display.starts.last();
        const std::int32_t start = shown.startField == 1 ? shown.condition->firstStart : shown.condition->secondStart;
        loop.endTrial(display, EndedBy::Next, start + 1);
    }
    QVERIFY(loop.isComplete());
    QStringList seen;
    for (const TrialStart &t : std::as_const(display.starts))
        seen << QStringLiteral("%1%2").arg(t.number).arg(t.condition->name);
    QCOMPARE(seen.join(u' '), QStringLiteral("1b 2b 3b 4b 5b 6a 7a 8a 9b 10b 11a 12b"));
    // One break, after block 1; none after the practice trials or the last block.
    QCOMPARE(display.tokens.filter(QRegularExpression(QStringLiteral("^[be]"))), (QStringList{"b1", "e12"}));
    // The break comes after the seventh trial's row, and the eighth trial after it.
    const qsizetype atBreak = display.tokens.indexOf(QStringLiteral("b1"));
    QCOMPARE(display.tokens.mid(0, atBreak).filter(QRegularExpression(QStringLiteral("^S"))).size(), 7);
    QCOMPARE(display.tokens[atBreak - 1], QStringLiteral("W"));
    QVERIFY(display.tokens[atBreak + 1].startsWith(u'S'));

    const QStringList cells = rowCells(path, {"condition", "block", "practice", "inducing_side", "start_size"});
    QCOMPARE(cells.size(), 12);
    QCOMPARE(cells.mid(0, 3), (QStringList{"b:0:1:120:58", "b:0:1:120:58", "b:1:0:120:12"}));
    QCOMPARE(cells.last(), QStringLiteral("b:2:0:120:12"));
}

void TestTrialLoop::refusedStartInADesignKeepsItsTrial()
{
    SessionSetup setup;
    setup.choice = std::make_unique<StartSchedule>(ScheduleKind::Random, 2026);
    setup.design = twoConditions(1, 0);
    TrialLoop loop(std::move(setup));
    loop.begin();
    RecordingDisplay display;
    display.refuseNext = 2;
    QVERIFY(!loop.startTrial(display));
    QVERIFY(!loop.startTrial(display));
    QVERIFY(loop.startTrial(display));
    QCOMPARE(display.tokens.mid(0, 4), (QStringList{display.tokens[0], "!", display.tokens[0], "!"}));
    QCOMPARE(display.starts.size(), 1);
    QCOMPARE(display.starts[0].number, 1);
    // The plan is run whole: every trial of it, none skipped by the refusals.
    while (loop.trialInProgress()) {
        loop.endTrial(display, EndedBy::Next, 35);
        loop.startTrial(display);
    }
    QCOMPARE(loop.trialsEnded(), 5);
    QVERIFY(loop.isComplete());
}

namespace {

Condition staircase(std::optional<int> reversals)
{
    Condition c{"s", 30, 120, 40, 20, 4, false};
    c.method = Method::Staircase;
    c.steps = {4, 2, 1};
    c.reversals = reversals;
    return c;
}

Condition constant()
{
    Condition c{"c", 30, 120, 0, 0, 2, false};
    c.method = Method::Constant;
    c.levels = {24, 27, 30, 33, 36};
    return c;
}

// Runs the design to its end, answering every forced-choice trial "the comparison looks larger"
// exactly when its side is above 30 (and every adjustment trial with 35); gives the rows.
QList<CsvRecord> runAnswering(const Design &design, RecordingDisplay *display)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    ResultsFile file;
    QString error;
    if (!file.open(path, &error))
        return {};
    SessionSetup setup;
    setup.choice = std::make_unique<StartSchedule>(ScheduleKind::Random, 2026);
    setup.results = &file;
    setup.design = design;
    TrialLoop loop(std::move(setup));
    loop.begin();
    while (loop.startTrial(*display)) {
        const TrialStart &shown = display->starts.last();
        if (!shown.comparisonSide) {
            loop.endTrial(*display, EndedBy::Next, 35);
            continue;
        }
        // Ending a forced-choice trial by next without an answer does nothing.
        if (loop.endTrial(*display, EndedBy::Next, 35))
            return {};
        ForcedAnswer answer;
        const bool larger = *shown.comparisonSide > 30;
        answer.right = larger != shown.condition->testOnRight;
        answer.responseMs = 400;
        loop.answer(*display, answer);
    }
    return readRecords(path);
}

} // namespace

void TestTrialLoop::forcedChoice_data()
{
    QTest::addColumn<QList<Condition>>("conditions");
    QTest::addColumn<int>("blocks");
    // Per condition and track, the sides shown in order ("c" sorted, since its order is shuffled).
    QTest::addColumn<QStringList>("sides");
    QTest::addColumn<int>("rows");

    // Each level twice per block, two blocks.
    QTest::newRow("constant stimuli: each level repeats times a block")
        << QList<Condition>{constant()} << 2
        << QStringList{"c:24 24 24 24 27 27 27 27 30 30 30 30 33 33 33 33 36 36 36 36"} << 20;
    // Answers "larger" above 30. Track 1 from 40: down by 4 to 28, the reversal there halves the
    // step (up 2: 30, 32), the one at 32 takes the last step (31, 30). Track 2 from 20: up by 4 to
    // 32, reversals at 32, 30, 31 and 30. The tracks go on from block to block.
    QTest::newRow("staircase: 1-up/1-down, the step shrinking at each reversal")
        << QList<Condition>{staircase(std::nullopt)} << 2
        << QStringList{"s1:40 36 32 28 30 32 31 30", "s2:20 24 28 32 30 31 30 31"} << 16;
    // The same tracks ending after their second reversal: track 1 at its sixth trial, track 2 at
    // its fifth; their remaining trials are dropped.
    QTest::newRow("staircase: a track ends at its reversals")
        << QList<Condition>{staircase(2)} << 2 << QStringList{"s1:40 36 32 28 30 32", "s2:20 24 28 32 30"} << 11;
    QTest::newRow("interleaved with adjustment")
        << QList<Condition>{Condition{"a", 30, 60, 10, 60, 2, false}, staircase(std::nullopt), constant()} << 1
        << QStringList{"c:24 24 27 27 30 30 33 33 36 36", "s1:40 36 32 28", "s2:20 24 28 32"} << 20;
}

void TestTrialLoop::forcedChoice()
{
    QFETCH(QList<Condition>, conditions);
    QFETCH(int, blocks);
    QFETCH(QStringList, sides);
    QFETCH(int, rows);
    Design design;
    design.conditions = conditions;
    design.blocks = blocks;
    RecordingDisplay display;
    const QList<CsvRecord> written = runAnswering(design, &display);
    QCOMPARE(written.size(), rows + 1);

    QMap<QString, QStringList> shown;
    for (qsizetype k = 1; k < written.size(); ++k) {
        const QString method = cellOf(written, k, "method");
        const QString condition = cellOf(written, k, "condition");
        if (method == u"adjustment") {
            QCOMPARE(cellOf(written, k, "comparison_size"), QString());
            QCOMPARE(cellOf(written, k, "adjusted_size"), QStringLiteral("35"));
            continue;
        }
        QCOMPARE(method, condition == u"s" ? QStringLiteral("staircase") : QStringLiteral("constant"));
        const int side = cellOf(written, k, "comparison_size").toInt();
        // The answer as recorded: the key, its meaning, its time; no adjusted size.
        QCOMPARE(cellOf(written, k, "comparison_larger"), side > 30 ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(cellOf(written, k, "response"), side > 30 ? QStringLiteral("right") : QStringLiteral("left"));
        QCOMPARE(cellOf(written, k, "response_ms"), QStringLiteral("400"));
        QCOMPARE(cellOf(written, k, "adjusted_size"), QString());
        QCOMPARE(cellOf(written, k, "ended_by"), QStringLiteral("next"));
        QCOMPARE(cellOf(written, k, "track").isEmpty(), condition != u"s");
        shown[condition + cellOf(written, k, "track")] << QString::number(side);
    }
    QStringList got;
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        QStringList list = it.value();
        if (it.key() == u"c")
            std::sort(list.begin(), list.end(),
                      [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        got << it.key() + u':' + list.join(u' ');
    }
    QCOMPARE(got, sides);
    QCOMPARE(display.tokens.filter(QRegularExpression(QStringLiteral("^e"))),
             QStringList{QStringLiteral("e%1").arg(rows)});
}

void TestTrialLoop::questPlusTakesEveryAnswer()
{
    // A QUEST+ condition through the loop shows, trial by trial, the side QUEST+ chooses after the
    // answers given so far, the block's trials going on in the next block.
    Condition q{"q", 30, 120, 0, 0, 6, false};
    q.method = Method::Quest;
    q.questMin = 20;
    q.questMax = 40;
    Design design;
    design.conditions = {q};
    design.blocks = 2;
    RecordingDisplay display;
    const QList<CsvRecord> written = runAnswering(design, &display);
    QCOMPARE(written.size(), 13);
    QuestPlus replay(20, 40, 0.02);
    for (qsizetype k = 1; k < written.size(); ++k) {
        const int side = cellOf(written, k, "comparison_size").toInt();
        QCOMPARE(side, replay.nextSide());
        QCOMPARE(cellOf(written, k, "method"), QStringLiteral("quest"));
        replay.update(side, side > 30);
    }
}

namespace {

// 2 practice trials and 2 blocks of adjustment (4 a block), constant stimuli at 2 levels, two
// staircase tracks of 3 trials and QUEST+ (2): 2 + 2 x 14 = 30 trials.
Design mixedDesign(std::optional<int> reversals)
{
    Design d;
    Condition a{"a", 30, 60, 10, 60, 4, false};
    Condition c = constant();
    c.levels = {26, 34};
    c.repeats = 1;
    Condition s = staircase(reversals);
    s.repeats = 3;
    Condition q{"q", 30, 120, 0, 0, 2, true};
    q.method = Method::Quest;
    q.questMin = 24;
    q.questMax = 36;
    d.conditions = {a, c, s, q};
    d.blocks = 2;
    d.practice = 2;
    return d;
}

SessionSetup resumableSetup(const Design &design, ResultsFile *file, int minute)
{
    SessionSetup setup;
    setup.choice = std::make_unique<StartSchedule>(ScheduleKind::Random, 77);
    setup.results = file;
    setup.design = design;
    setup.run.participant = QStringLiteral("P01");
    setup.run.session = 2;
    setup.run.runStarted = QDateTime(QDate(2026, 12, 16), QTime(9, minute), QTimeZone(9 * 3600));
    setup.run.counterbalanceCell = 3;
    return setup;
}

// Answers the loop's trials as runAnswering() does, until `stopAfter` trials have ended (none:
// to the end); `close` then closes the next one, as the window's close button does.
void answerTrials(TrialLoop &loop, RecordingDisplay &display, std::optional<int> stopAfter, bool close)
{
    while (!stopAfter || loop.trialsEnded() < *stopAfter) {
        if (!loop.startTrial(display))
            return;
        const TrialStart &shown = display.starts.last();
        if (!shown.comparisonSide) {
            loop.endTrial(display, EndedBy::Next, 35 + shown.number % 3);
            continue;
        }
        ForcedAnswer answer;
        const bool larger = *shown.comparisonSide > 30;
        answer.right = larger != shown.condition->testOnRight;
        answer.responseMs = 400;
        loop.answer(display, answer);
    }
    if (close && loop.startTrial(display))
        loop.endTrial(display, EndedBy::Close, 20);
}

// The rows of a file without the cells that tell two runs apart (times, the run, resumed) and
// without closed trials, one string a row.
QStringList comparableRows(const QString &path)
{
    const QList<CsvRecord> records = readRecords(path);
    if (records.isEmpty())
        return {};
    const QStringList header = records.first().fields;
    QStringList rows;
    for (qsizetype k = 1; k < records.size(); ++k) {
        if (cellOf(records, k, "ended_by") == u"close")
            continue;
        QStringList cells;
        for (qsizetype c = 0; c < header.size(); ++c)
            if (!QStringList{"run_started", "trial_started", "trial_ms", "first_change_ms", "last_change_ms",
                             "response_ms", "break_ms", "resumed"}
                     .contains(header[c]))
                cells << header[c] + u'=' + records[k].fields.value(c);
        rows << cells.join(u',');
    }
    return rows;
}

QList<RecordedRow> recordedRows(const QString &path)
{
    QList<RecordedRow> rows;
    const QList<CsvRecord> records = readRecords(path);
    for (qsizetype k = 1; k < records.size(); ++k)
        rows.append({records[k].line, records[k].fields});
    return rows;
}

} // namespace

void TestTrialLoop::resumedSessionEndsAsTheUninterruptedOne_data()
{
    QTest::addColumn<std::optional<int>>("reversals");
    QTest::addColumn<bool>("close"); // the trial after the last is closed before the end, else the program is killed
    QTest::newRow("killed") << std::optional<int>() << false;
    QTest::newRow("closed") << std::optional<int>() << true;
    QTest::newRow("killed, a track ending at its reversals") << std::optional<int>(1) << false;
    QTest::newRow("closed, a track ending at its reversals") << std::optional<int>(1) << true;
}

void TestTrialLoop::resumedSessionEndsAsTheUninterruptedOne()
{
    // A session stopped after every k of its trials and resumed from its file ends with exactly
    // the rows of the session that ran through: the same trials, sizes, sides, answers and
    // tracks; only the times and the run differ, and a closed trial is run again.
    QFETCH(std::optional<int>, reversals);
    QFETCH(bool, close);
    const Design design = mixedDesign(reversals);
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.csv"));
    {
        ResultsFile file;
        QString error;
        QVERIFY2(file.open(whole, &error), qPrintable(error));
        TrialLoop loop(resumableSetup(design, &file, 0));
        loop.begin();
        RecordingDisplay display;
        answerTrials(loop, display, std::nullopt, false);
        QVERIFY(loop.isComplete());
    }
    const QStringList expected = comparableRows(whole);
    QCOMPARE(expected.size() == 30, !reversals.has_value());
    QVERIFY(expected.size() > 20);
    QVERIFY(expected.join(u' ').contains(QStringLiteral("method=staircase")));

    for (int k = 1; k < expected.size(); ++k) {
        const QString path = dir.filePath(QStringLiteral("cut%1.csv").arg(k));
        {
            ResultsFile file;
            QString error;
            QVERIFY(file.open(path, &error));
            TrialLoop loop(resumableSetup(design, &file, 0));
            loop.begin();
            RecordingDisplay display;
            answerTrials(loop, display, k, close);
            QCOMPARE(loop.trialsEnded(), k + (close ? 1 : 0));
        }
        ResultsFile file;
        QString error;
        QVERIFY(file.open(path, &error));
        SessionSetup setup = resumableSetup(design, &file, 30);
        setup.run.resumed = true;
        setup.resumeRows = recordedRows(path);
        setup.resumePath = path;
        TrialLoop loop(std::move(setup));
        loop.begin();
        QVERIFY2(loop.resumeError().isEmpty(), qPrintable(loop.resumeError()));
        RecordingDisplay display;
        answerTrials(loop, display, std::nullopt, false);
        QVERIFY(loop.isComplete());
        QCOMPARE(comparableRows(path), expected);
        // The rows of the run that went on say so, those before it do not.
        const QList<CsvRecord> records = readRecords(path);
        for (qsizetype r = 1; r < records.size(); ++r)
            QCOMPARE(cellOf(records, r, "resumed"),
                     r > k + (close ? 1 : 0) ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

void TestTrialLoop::resumeRefusesRowsThatDoNotFit_data()
{
    QTest::addColumn<int>("row");        // the row (from 1) to change; 0: none
    QTest::addColumn<QString>("column"); // its cell to change
    QTest::addColumn<QString>("value");  // to this
    QTest::addColumn<int>("inducing");   // the resumed design's first condition's inducing side
    QTest::addColumn<QString>("error");  // what the refusal says, after the file's name

    QTest::newRow("fits") << 0 << QString() << QString() << 60 << QString();
    QTest::newRow("an edited side") << 5 << "inducing_side"
                                    << "61" << 60 << ":6: inducing_side is '61' where the plan has '";
    QTest::newRow("another condition") << 7 << "condition"
                                       << "x" << 60 << ":8: condition is 'x' where the plan has '";
    QTest::newRow("another participant") << 1 << "participant"
                                         << "P02" << 60 << ":2: participant is 'P02' where the plan has 'P01'";
    QTest::newRow("another seed") << 3 << "seed"
                                  << "78" << 60 << ":4: seed is '78' where the plan has '77'";
    QTest::newRow("another cell") << 2 << "counterbalance_cell"
                                  << "1" << 60 << ":3: counterbalance_cell is '1' where the plan has '3'";
    QTest::newRow("a trial left out") << 4 << "trial"
                                      << "5" << 60 << ":5: trial is '5' where the plan has '4'";
    QTest::newRow("an answer that is none") << 0 << "comparison_larger"
                                            << "2" << 60 << ": comparison_larger is '2', neither 0 nor 1";
    QTest::newRow("an answer changed: the staircase goes elsewhere") << 0 << "comparison_larger"
                                                                     << "flip" << 60 << " comparison_size is '";
    QTest::newRow("a changed design file")
        << 0 << QString() << QString() << 90 << ": inducing_side is '60' where the plan has '90'";
}

void TestTrialLoop::resumeRefusesRowsThatDoNotFit()
{
    QFETCH(int, row);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(int, inducing);
    QFETCH(QString, error);
    const Design design = mixedDesign(std::nullopt);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    {
        ResultsFile file;
        QString why;
        QVERIFY(file.open(path, &why));
        TrialLoop loop(resumableSetup(design, &file, 0));
        loop.begin();
        RecordingDisplay display;
        answerTrials(loop, display, 20, false);
    }
    QList<RecordedRow> rows = recordedRows(path);
    const qsizetype at = resultsColumns().indexOf(column);
    if (row > 0)
        rows[row - 1].cells[at] = value;
    else if (!column.isEmpty()) {
        // The first staircase row of a block, whose answer moves its track.
        for (RecordedRow &r : rows)
            if (r.cells.last() == u"staircase" &&
                r.cells[resultsColumns().indexOf(QStringLiteral("practice"))] == u"0") {
                r.cells[at] =
                    value == u"flip" ? (r.cells[at] == u"1" ? QStringLiteral("0") : QStringLiteral("1")) : value;
                break;
            }
    }
    Design resumed = design;
    resumed.conditions[0].inducingSide = inducing;
    SessionSetup setup = resumableSetup(resumed, nullptr, 30);
    setup.resumeRows = rows;
    setup.resumePath = path;
    TrialLoop loop(std::move(setup));
    loop.begin();
    if (error.isEmpty()) {
        QCOMPARE(loop.resumeError(), QString());
        QCOMPARE(loop.trialsEnded(), 20);
        return;
    }
    QVERIFY2(loop.resumeError().startsWith(path + u':') && loop.resumeError().contains(error),
             qPrintable(loop.resumeError()));
}

namespace {

// Keeps what it was told, one line a call: trial/planned, block/blocks, + while a trial is in
// progress, elapsed and remaining seconds, the last trial's adjusted size, the warning.
class RecordingProgress : public ProgressView
{
public:
    void showProgress(const SessionProgress &p) override
    {
        const char *warning = p.warning == SessionProgress::Warning::None          ? ""
                              : p.warning == SessionProgress::Warning::WriteFailed ? " failed"
                                                                                   : " recovered";
        said << QStringLiteral("%1/%2 b%3/%4%5 %6s left %7s last %8%9%10")
                    .arg(QString::number(p.trial), p.planned ? QString::number(*p.planned) : QStringLiteral("-"),
                         QString::number(p.block), QString::number(p.blocks),
                         p.inProgress ? QStringLiteral("+") : QString(), QString::number(p.elapsedMs / 1000.0),
                         p.remainingMs ? QString::number(*p.remainingMs / 1000.0) : QStringLiteral("-"),
                         p.last && p.last->adjustedSize ? QString::number(*p.last->adjustedSize) : QStringLiteral("-"),
                         QLatin1String(warning), p.complete ? QStringLiteral(" done") : QString());
    }
    QStringList said;
};

} // namespace

void TestTrialLoop::progressFollowsTheSession_data()
{
    // Events as in sequences(): @MS sets the clock, S starts, N ends by next with size 35, C by
    // close, F makes the file refuse every byte, f lets it take them again.
    QTest::addColumn<QString>("events");
    QTest::addColumn<QStringList>("said");
    // One practice trial and 2 blocks of 5: 11 trials. Before any trial has ended each is taken
    // as 6 s and the 500 ms blank screen; after, as this run's mean.
    QTest::newRow("trial, block and the time left")
        << "@1000 S @5000 N @6000 S @11000 N @12000 S"
        << QStringList{"0/11 b0/2 0s left 71.5s last -", "1/11 b0/2+ 0s left 71.5s last -",
                       "1/11 b0/2 4s left 40s last 35",  "2/11 b1/2+ 5s left 50s last 35",
                       "2/11 b1/2 10s left 45s last 35", "3/11 b1/2+ 11s left 49.5s last 35"};
    QTest::newRow("a failed write is shown until the kept rows are written")
        << "S N F S N f S N"
        << QStringList{"0/11 b0/2 0s left 71.5s last -",      "1/11 b0/2+ 0s left 71.5s last -",
                       "1/11 b0/2 0s left 0s last 35",        "2/11 b1/2+ 0s left 0s last 35",
                       "2/11 b1/2 0s left 0s last 35 failed", "3/11 b1/2+ 0s left 0s last 35 failed",
                       "3/11 b1/2 0s left 0s last 35"};
    QTest::newRow("a closed trial is the last")
        << "@2000 S @3000 C"
        << QStringList{"0/11 b0/2 0s left 71.5s last -", "1/11 b0/2+ 1s left 71.5s last -",
                       "1/11 b0/2 2s left 20s last 35"};
}

void TestTrialLoop::progressFollowsTheSession()
{
    QFETCH(QString, events);
    QFETCH(QStringList, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.csv"));
    ResultsFile file;
    QString error;
    QVERIFY2(file.open(path, &error), qPrintable(error));
    auto clock = std::make_unique<SteppedClock>();
    SteppedClock *time = clock.get();
    time->ms = 1000;
    RecordingProgress progress;
    SessionSetup setup;
    setup.choice = std::make_unique<StartSchedule>(ScheduleKind::Random, 5);
    setup.clock = std::move(clock);
    setup.results = &file;
    setup.design = twoConditions(2, 1);
    setup.progress = &progress;
    TrialLoop loop(std::move(setup));
    loop.begin();
    RecordingDisplay display;
    std::unique_ptr<FileSizeLimit> full;
    for (const QString &event : events.split(u' ')) {
        if (event.startsWith(u'@'))
            time->ms = event.mid(1).toLongLong();
        else if (event == u"S")
            loop.startTrial(display);
        else if (event == u"N" || event == u"C")
            loop.endTrial(display, event == u"C" ? EndedBy::Close : EndedBy::Next, 35);
        else if (event == u"F")
            full = std::make_unique<FileSizeLimit>(static_cast<rlim_t>(QFileInfo(path).size()));
        else if (event == u"f")
            full.reset();
    }
    full.reset();
    QCOMPARE(progress.said, said);
    // What the loop says when asked is what it last told the view.
    QCOMPARE(progress.said.last(), [&] {
        RecordingProgress now;
        now.showProgress(loop.progress());
        return now.said.last();
    }());
}

QTEST_GUILESS_MAIN(TestTrialLoop)
void TestTrialLoop::finishedSessionWithFewerRowsHasNothingLeft()
{
    // Tracks that end at their first reversal drop the rest of the staircase's planned trials: the
    // finished session's file holds fewer rows than its plan and has nothing left to run, which
    // the start dialog takes for a completed session; the same file cut short has trials left.
    const Design design = mixedDesign(1);
    QTemporaryDir dir;
    Options options;
    options.participant = QStringLiteral("P01");
    options.session = 1;
    options.seed = 5;
    options.resultsPath = dir.filePath(QStringLiteral("P01.csv"));
    options.simulate = ObserverModel{33, 2, 0};
    QStringList said;
    const StartOutput out{[&said](const QString &line) { said << line; }, [](const QString &) { return true; },
                          [](const QByteArray &) {}};
    QCOMPARE(runSimulation(options, design, std::nullopt, nullptr, out), 0);
    const QList<CsvRecord> records = readRecords(options.resultsPath);
    const std::optional<qint64> planned = plannedSessionTrials(options, design);
    QVERIFY(planned);
    QVERIFY2(records.size() - 1 < *planned, qPrintable(QString::number(records.size())));

    // As the dialog asks: the study's options, before the file names the participant and seed.
    Options asked;
    asked.simulate = options.simulate;
    QVERIFY(sessionHasNothingLeft(options.resultsPath, std::nullopt, asked, design));
    for (const qsizetype kept : {qsizetype(1), records.size() - 2}) {
        QByteArray bytes;
        for (const CsvRecord &r : records.mid(0, 1 + kept))
            bytes += csvRecord(r.fields);
        const QString cut = dir.filePath(QStringLiteral("cut%1.csv").arg(kept));
        QVERIFY(writeFileBytes(cut, bytes));
        QVERIFY(!sessionHasNothingLeft(cut, std::nullopt, asked, design));
    }
    // A file that cannot be resumed has nothing to say.
    QVERIFY(!sessionHasNothingLeft(dir.filePath(QStringLiteral("missing.csv")), std::nullopt, asked, design));
}

#include "tst_trialloop.moc"

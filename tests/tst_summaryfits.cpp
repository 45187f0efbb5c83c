// The summary's forced-choice trials: left out of the adjustment statistics under a reason of
// their own, fitted per participant and condition, the fits' table and CSV, the groups without a
// fit, the bootstrap's seed per group and its level, the staircase estimate, QUEST+ replayed from
// the answers and the fitted PSE across participants. The expected fits are R's
// (tests/reference/psychometric.Rout: glm and optim of the same data sets); QUEST+'s posterior is
// the session's own (a simulated session run here) and python3-questplus's
// (tests/reference/questplus_replay.out).
#include "analysis/forcedchoicefits.h"
#include "analysis/psychometricbootstrap.h"
#include "analysis/summary.h"
#include "analysis/summaryoptions.h"
#include "quest/questplus.h"
#include "record/csv.h"
#include "record/design.h"
#include "record/results.h"
#include "session/simulatedrun.h"
#include "session/startchoice.h"
#include "testsupport.h"
#include "toolrun.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cmath>

namespace {

// F⁻¹(0.75) of the standard normal and of the logistic: qnorm(0.75) and log(3) in R.
constexpr double kProbitQuartile = 0.6744897501960817;
constexpr double kLogitQuartile = 1.0986122886681098;

// R's fits of the data set "moderate" (psychometric.R): 7 sides, 20 trials each.
const QList<int> kModerateSides{24, 27, 30, 33, 36, 39, 42};
const QList<int> kModerateYes{1, 3, 6, 11, 15, 18, 19};
// ... and "steep": 6 sides, 15 trials each.
const QList<int> kSteepSides{28, 29, 30, 31, 32, 33};
const QList<int> kSteepYes{0, 1, 3, 13, 14, 15};

TrialRecord forcedChoice(const QString &participant, int trial, int side, bool larger,
                         const QString &condition = QStringLiteral("constant120"), Method method = Method::Constant,
                         std::optional<int> track = std::nullopt)
{
    TrialRecord r;
    r.participant = participant;
    r.session = 1;
    r.runStarted = QDateTime(QDate(2026, 12, 16), QTime(9, 0), QTimeZone(9 * 3600));
    r.trial = trial;
    r.trialStarted = r.runStarted.addSecs(5 * trial);
    r.startField = 1;
    r.startSize = side;
    r.testSide = 30;
    r.inducingSide = 120;
    r.trialMs = 1500;
    r.seed = 7;
    r.version = QStringLiteral("1.1.0");
    r.condition = condition;
    r.method = method;
    r.comparisonSize = side;
    r.respondedRight = larger;
    r.comparisonLarger = larger;
    r.responseMs = 700;
    r.track = track;
    r.exposureMs = 200;
    return r;
}

// The rows of a constant-stimuli group: at each side `trials` answers, the first yes[k] "larger".
QByteArray groupRows(const QString &participant, const QList<int> &sides, const QList<int> &yes, int trials, int *trial,
                     const QString &condition = QStringLiteral("constant120"))
{
    QByteArray rows;
    for (qsizetype k = 0; k < sides.size(); ++k)
        for (int t = 0; t < trials; ++t)
            rows += forcedChoice(participant, ++*trial, sides[k], t < yes[k], condition).line();
    return rows;
}

// The data row of the fits CSV whose participant is `participant`, or -1.
qsizetype rowOf(const QList<CsvRecord> &records, const QString &participant)
{
    for (qsizetype r = 1; r < records.size(); ++r)
        if (cellOf(records, r, "participant") == participant)
            return r;
    return -1;
}

bool near(const QString &cell, double expected, double relative)
{
    bool ok = false;
    const double value = cell.toDouble(&ok);
    return ok && std::abs(value - expected) <= relative * std::abs(expected);
}

// A cell of the fits CSV (full precision, the shortest text that reads back as the same double) is
// exactly this number.
bool exactly(const QString &cell, double expected)
{
    bool ok = false;
    const double value = cell.toDouble(&ok);
    return ok && value == expected;
}

// Two QUEST+ conditions (one with the test on the right and no lapse) among a constant one, in
// two blocks after four practice trials.
const QByteArray kQuestDesign = "condition,method,test_side,inducing_side,start_1,start_2,repeats,levels,steps,"
                                "reversals,lapse,test_position\n"
                                "quest120,quest,30,120,,,12,10:60,,,0.02,left\n"
                                "quest60r,quest,30,60,,,10,20:45,,,0,right\n"
                                "constant120,constant,30,120,,,2,27 30 33 36,,,,left\n";

// A session of the program's simulated observer (PSE 33.4, SD 3, lapse 0.02) on kQuestDesign,
// recorded to `path` (appended to it); each QUEST+ condition's state as the session ended.
QList<QuestPlus> simulateQuestSession(const QString &path, int session, std::uint64_t seed)
{
    QList<Condition> conditions;
    QString error;
    if (!parseDesign(QStringLiteral("d.csv"), kQuestDesign, &conditions, &error))
        qFatal("%s", qPrintable(error));
    Design design;
    design.conditions = conditions;
    design.blocks = 2;
    design.practice = 4;
    ResultsFile file;
    if (!file.open(path, &error))
        qFatal("%s", qPrintable(error));
    SessionSetup setup;
    setup.choice = std::make_unique<StartSchedule>(ScheduleKind::Random, seed);
    setup.results = &file;
    setup.design = design;
    setup.run.participant = QStringLiteral("P1");
    setup.run.session = session;
    setup.run.runStarted = QDateTime(QDate(2026, 12, 16), QTime(8 + session, 0), QTimeZone(3600));
    setup.run.display = DisplayKind::Simulated;
    TrialLoop loop(std::move(setup));
    SimulatedRun run(loop, ObserverModel{33.4, 3, 0.02});
    run.run();
    QList<QuestPlus> ended;
    for (qsizetype k = 0; k < conditions.size(); ++k)
        if (const QuestPlus *q = loop.procedures()->quest(int(k)))
            ended << *q;
    return ended;
}

} // namespace

class SummaryFitsTest : public QObject
{
    Q_OBJECT

private slots:
    void admission_data();
    void admission();
    void leftOutLine();
    void options_data();
    void options();
    void fitsAsR_data();
    void fitsAsR();
    void groupsWithoutFit_data();
    void groupsWithoutFit();
    void intervalIsTheGroups();
    void levelGivesThePercentilesOfTheSameDraws();
    void questReplayedAsTheSessionRan_data();
    void questReplayedAsTheSessionRan();
    void questReplayedAsPython();
    void designFileFaults_data();
    void designFileFaults();
    void textCellsAsGiven();
    void staircaseEstimate();
    void fittedPseAcross();
    void simulatedSession();
};

void SummaryFitsTest::admission_data()
{
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("practice");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("includePractice");
    QTest::addColumn<int>("admission");
    QTest::addColumn<QString>("reason");
    using A = TrialSelection::Admission;
    QTest::newRow("adjusted trial: adjustment") << false << false << false << true << false << int(A::Adjustment) << "";
    QTest::newRow("answered forced choice: fitted, not untouched")
        << true << false << false << true << false << int(A::ForcedChoice) << "forced choice";
    QTest::newRow("closed forced choice: closed")
        << true << true << false << true << false << int(A::LeftOut) << "closed";
    QTest::newRow("practice forced choice: practice")
        << true << false << true << true << false << int(A::LeftOut) << "practice";
    QTest::newRow("practice forced choice, practice included: fitted")
        << true << false << true << true << true << int(A::ForcedChoice) << "forced choice";
    QTest::newRow("forced choice without an answer: no integer size")
        << true << false << false << false << false << int(A::LeftOut) << "no integer size";
}

void SummaryFitsTest::admission()
{
    QFETCH(bool, forced);
    QFETCH(bool, closed);
    QFETCH(bool, practice);
    QFETCH(bool, answered);
    QFETCH(bool, includePractice);
    QFETCH(int, admission);
    QFETCH(QString, reason);
    RecordedTrial t;
    t.participant = QStringLiteral("P1");
    t.endedBy = closed ? EndedBy::Close : EndedBy::Next;
    t.practice = practice;
    if (forced) {
        t.method = Method::Staircase;
        t.comparisonSize = 31;
        if (answered)
            t.comparisonLarger = true;
    } else {
        t.adjustedSize = 33;
        t.firstChangeMs = 500;
    }
    TrialSelection s;
    TrialInclusion include;
    include.practice = includePractice;
    QCOMPARE(int(s.classify(t, include)), admission);
    const QList<std::pair<QString, qint64>> counts{{"closed", s.closed},
                                                   {"untouched", s.untouched},
                                                   {"practice", s.practice},
                                                   {"no integer size", s.noIntegerSize},
                                                   {"forced choice", s.forcedChoice}};
    for (const auto &[name, count] : counts)
        QVERIFY2(count == (name == reason ? 1 : 0), qPrintable(name));
    // The adjustment statistics never take a forced-choice trial.
    TrialSelection again;
    QCOMPARE(again.admit(t, include), !forced && admission == int(TrialSelection::Admission::Adjustment));
}

void SummaryFitsTest::leftOutLine()
{
    TrialSelection s;
    s.closed = 2;
    s.untouched = 1;
    s.practice = 2;
    QCOMPARE(leftOutText(s), QStringLiteral("left out 5 trials: 2 closed, 1 untouched, 2 practice, 0 no integer size"));
    s.forcedChoice = 40;
    QCOMPARE(
        leftOutText(s),
        QStringLiteral("left out 45 trials: 2 closed, 1 untouched, 2 practice, 0 no integer size, 40 forced choice"));
}

void SummaryFitsTest::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::addColumn<int>("link");
    QTest::addColumn<int>("lapseMode");
    QTest::addColumn<double>("lapse");
    QTest::addColumn<int>("replicates");
    QTest::addColumn<qulonglong>("seed");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("reversals");
    QTest::addColumn<double>("level");
    QTest::addColumn<QString>("design");
    const int probit = int(PsychometricLink::Probit), logit = int(PsychometricLink::Logit);
    const int fixed = int(LapseMode::Fixed), freeLapse = int(LapseMode::Free);
    QTest::newRow("defaults") << QStringList{} << "" << probit << fixed << 0.0 << 1000 << qulonglong(kDefaultFitSeed)
                              << 0 << 6 << 0.95 << "";
    QTest::newRow("every option given")
        << QStringList{"--fit",       "logit", "--lapse",          "0.05",
                       "--bootstrap", "0",     "--seed",           "18446744073709551615",
                       "--jobs",      "3",     "--reversals-used", "4",
                       "--design",    "d.csv"}
        << "" << logit << fixed << 0.05 << 0 << qulonglong(18446744073709551615ULL) << 3 << 4 << 0.95 << "d.csv";
    QTest::newRow("free lapse") << QStringList{"--lapse", "free"} << "" << probit << freeLapse << 0.0 << 1000
                                << qulonglong(kDefaultFitSeed) << 0 << 6 << 0.95 << "";
    QTest::newRow("lapse at its upper end") << QStringList{"--lapse", "0.1"} << "" << probit << fixed << 0.1 << 1000
                                            << qulonglong(kDefaultFitSeed) << 0 << 6 << 0.95 << "";
    QTest::newRow("the bootstrap's level") << QStringList{"--level", "0.8"} << "" << probit << fixed << 0.0 << 1000
                                           << qulonglong(kDefaultFitSeed) << 0 << 6 << 0.8 << "";
    const auto refused = [](const char *name, QStringList args, const char *error) {
        QTest::newRow(name) << args << error << 0 << 0 << 0.0 << 0 << qulonglong(0) << 0 << 0 << 0.0 << "";
    };
    refused("unknown function", {"--fit", "weibull"}, "--fit: 'weibull' is neither probit nor logit");
    refused("lapse above 0.1", {"--lapse", "0.2"}, "--lapse: '0.2' is neither free nor a number from 0 to 0.1");
    refused("negative lapse", {"--lapse", "-0.01"}, "--lapse: '-0.01' is neither free nor a number from 0 to 0.1");
    refused("bootstrap not a number", {"--bootstrap", "many"}, "--bootstrap: 'many' is not a whole number");
    refused("seed past 64 bits", {"--seed", "18446744073709551616"}, "--seed: '18446744073709551616' is not a whole");
    refused("no jobs", {"--jobs", "0"}, "--jobs: '0' is not a whole number from 1");
    refused("no reversals", {"--reversals-used", "0"}, "--reversals-used: '0' is not a whole number from 1");
    refused("a level without any interval", {"--level", "0.9", "--bootstrap", "0"},
            "--level goes with --across or with the fits' bootstrap, which --bootstrap 0 turns off");
    refused("a level out of range", {"--level", "1.5"}, "--level: '1.5' is not a number between 0 and 1");
    refused("a design across participants", {"--across", "--design", "d.csv"},
            "--design goes with the table per participant, not with --across");
    refused("an empty design name", {"--design", ""}, "--design: not a file name");
}

void SummaryFitsTest::options()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    const SummaryCommandLine line =
        parseSummaryCommandLine(QStringList{"zelqor-summary"} + args + QStringList{"results.csv"});
    if (!error.isEmpty()) {
        QCOMPARE(line.action, SummaryAction::Error);
        QVERIFY2(line.text.startsWith(error), qPrintable(line.text));
        return;
    }
    QCOMPARE(line.action, SummaryAction::Run);
    const FitOptions &f = line.options.fits;
    QTEST(int(f.psychometric.link), "link");
    QTEST(int(f.psychometric.lapseMode), "lapseMode");
    QTEST(f.psychometric.lapse, "lapse");
    QTEST(f.replicates, "replicates");
    QTEST(qulonglong(f.seed), "seed");
    QTEST(f.jobs, "jobs");
    QTEST(f.reversalsUsed, "reversals");
    QTEST(f.level, "level");
    QTEST(line.options.designPath, "design");
}

void SummaryFitsTest::fitsAsR_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<double>("pse");
    QTest::addColumn<double>("jnd");
    QTest::addColumn<double>("lapse");
    QTest::addColumn<double>("loglik");
    QTest::addColumn<double>("deviance");
    // psychometric.Rout, data set "moderate".
    QTest::newRow("probit, lapse 0 (glm)")
        << QStringList{} << 32.54198007 << 5.288956358 * kProbitQuartile << 0.0 << -9.682631473 << 0.1643320053;
    QTest::newRow("logit, lapse 0 (glm)") << QStringList{"--fit", "logit"} << 32.52091786 << 3.06083213 * kLogitQuartile
                                          << 0.0 << -9.644530104 << 0.08812926753;
    QTest::newRow("probit, lapse 0.04 (glm, custom link)")
        << QStringList{"--lapse", "0.04"} << 32.49647533 << 4.385273833 * kProbitQuartile << 0.04 << -9.670675594
        << 0.140420248;
    QTest::newRow("probit, free lapse (optim)")
        << QStringList{"--lapse", "free"} << 32.50928556 << 4.742617718 * kProbitQuartile << 0.02322215951
        << -9.638581583 << 0.0762322266;
}

void SummaryFitsTest::fitsAsR()
{
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    int trial = 0;
    QVERIFY(writeFileBytes(dir.filePath("r.csv"),
                           resultsHeader() + groupRows("P1", kModerateSides, kModerateYes, 20, &trial)));
    const ToolRun run = runTool(QStringList{"--bootstrap", "200", "--csv", "out.csv", "r.csv"} + args, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Only forced choice: no adjustment table, its CSV the header alone; the fits beside it.
    QVERIFY2(run.out.startsWith(u"participant"), qPrintable(run.out));
    QVERIFY2(run.err.contains(u"140 forced choice"), qPrintable(run.err));
    QCOMPARE(readRecords(dir.filePath("out.csv")).size(), 1);
    const QList<CsvRecord> fits = readRecords(dir.filePath("out-fits.csv"));
    QCOMPARE(fits.size(), 2);
    QCOMPARE(cellOf(fits, 1, "method"), QStringLiteral("constant"));
    QCOMPARE(cellOf(fits, 1, "n"), QStringLiteral("140"));
    QCOMPARE(cellOf(fits, 1, "levels"), QStringLiteral("7"));
    QCOMPARE(cellOf(fits, 1, "note"), QString());
    // Four significant digits of R's numbers, the lapse and the deviance to 1e-4.
    QFETCH(double, pse);
    QFETCH(double, jnd);
    QFETCH(double, lapse);
    QFETCH(double, loglik);
    QFETCH(double, deviance);
    QVERIFY2(near(cellOf(fits, 1, "pse"), pse, 1e-4), qPrintable(cellOf(fits, 1, "pse")));
    QVERIFY2(near(cellOf(fits, 1, "jnd"), jnd, 1e-4), qPrintable(cellOf(fits, 1, "jnd")));
    QVERIFY2(std::abs(cellOf(fits, 1, "lapse").toDouble() - lapse) < 1e-4, qPrintable(cellOf(fits, 1, "lapse")));
    QVERIFY2(near(cellOf(fits, 1, "loglik"), loglik, 1e-4), qPrintable(cellOf(fits, 1, "loglik")));
    QVERIFY2(std::abs(cellOf(fits, 1, "deviance").toDouble() - deviance) < 1e-4,
             qPrintable(cellOf(fits, 1, "deviance")));
    // The interval lies around the PSE, and the goodness of fit is a share.
    const double low = cellOf(fits, 1, "pse_ci_low").toDouble(), high = cellOf(fits, 1, "pse_ci_high").toDouble();
    QVERIFY2(low < pse && pse < high, qPrintable(QStringLiteral("%1 %2").arg(low).arg(high)));
    const double gof = cellOf(fits, 1, "gof_p").toDouble();
    QVERIFY(gof >= 0 && gof <= 1);
}

void SummaryFitsTest::groupsWithoutFit_data()
{
    QTest::addColumn<QList<int>>("sides");
    QTest::addColumn<QList<int>>("yes"); // of 10 trials each
    QTest::addColumn<QString>("reason");
    QTest::newRow("all answers larger") << QList<int>{28, 30, 32} << QList<int>{10, 10, 10} << "larger";
    QTest::newRow("all answers not larger") << QList<int>{28, 30, 32} << QList<int>{0, 0, 0} << "larger";
    QTest::newRow("one side only") << QList<int>{30} << QList<int>{4} << "side";
    QTest::newRow("complete separation") << QList<int>{28, 30, 32, 34} << QList<int>{0, 0, 10, 10} << "separat";
    QTest::newRow("quasi-complete separation") << QList<int>{28, 30, 32} << QList<int>{0, 5, 10} << "separat";
}

void SummaryFitsTest::groupsWithoutFit()
{
    QFETCH(QList<int>, sides);
    QFETCH(QList<int>, yes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    int trial = 0;
    QByteArray rows = resultsHeader() + groupRows("P1", kModerateSides, kModerateYes, 20, &trial);
    rows += groupRows("P2", sides, yes, 10, &trial);
    QVERIFY(writeFileBytes(dir.filePath("r.csv"), rows));
    const ToolRun run = runTool({"--bootstrap", "50", "--csv", "out.csv", "r.csv"}, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("warning: participant 'P2', constant120 (test 30 px, inducing 120 px, "
                                             "constant): no fit: ")),
             qPrintable(run.err));
    QVERIFY2(!run.err.contains(u"participant 'P1'"), qPrintable(run.err));
    const QList<CsvRecord> fits = readRecords(dir.filePath("out-fits.csv"));
    QCOMPARE(fits.size(), 3);
    const qsizetype good = rowOf(fits, "P1"), bad = rowOf(fits, "P2");
    QVERIFY(near(cellOf(fits, good, "pse"), 32.54198007, 1e-4));
    QVERIFY(!cellOf(fits, good, "pse_ci_low").isEmpty());
    QCOMPARE(cellOf(fits, bad, "n"), QString::number(10 * sides.size()));
    QCOMPARE(cellOf(fits, bad, "levels"), QString::number(sides.size()));
    for (const char *column : {"pse", "pse_ci_low", "pse_ci_high", "jnd", "jnd_ci_low", "jnd_ci_high", "lapse",
                               "loglik", "deviance", "gof_p", "boot_failed"})
        QVERIFY2(cellOf(fits, bad, column).isEmpty(), column);
    QVERIFY2(cellOf(fits, bad, "note").startsWith(u"no fit: ") && cellOf(fits, bad, "note").contains(reason),
             qPrintable(cellOf(fits, bad, "note")));
    // The text table shows the group too, with its reason.
    QVERIFY2(run.out.contains(u"no fit: "), qPrintable(run.out));
}

void SummaryFitsTest::intervalIsTheGroups()
{
    // A group's interval follows from its own trials and the seed alone: not from the other groups,
    // their order or the number of threads.
    QTemporaryDir dir;
    int trial = 0;
    const QByteArray p1 = groupRows("P1", kModerateSides, kModerateYes, 20, &trial);
    const QByteArray p2 = groupRows("P2", kSteepSides, kSteepYes, 15, &trial);
    QVERIFY(writeFileBytes(dir.filePath("both.csv"), resultsHeader() + p1 + p2));
    QVERIFY(writeFileBytes(dir.filePath("reversed.csv"), resultsHeader() + p2 + p1));
    QVERIFY(writeFileBytes(dir.filePath("alone.csv"), resultsHeader() + p1));
    auto fitsOf = [&](const QStringList &args) {
        const ToolRun run = runTool(QStringList{"--bootstrap", "300", "--csv", "out.csv"} + args, dir.path());
        if (run.exitCode != 0)
            qWarning("%s", qPrintable(run.err));
        return readRecords(dir.filePath("out-fits.csv"));
    };
    const QList<CsvRecord> reference = fitsOf({"--jobs", "1", "both.csv"});
    QCOMPARE(reference.size(), 3);
    const QList<CsvRecord> threads = fitsOf({"--jobs", "2", "both.csv"});
    const QList<CsvRecord> reversed = fitsOf({"--jobs", "2", "reversed.csv"});
    const QList<CsvRecord> alone = fitsOf({"alone.csv"});
    const QList<CsvRecord> otherSeed = fitsOf({"--seed", "1", "both.csv"});
    const qsizetype r = rowOf(reference, "P1");
    for (const char *column : {"pse_ci_low", "pse_ci_high", "jnd_ci_low", "jnd_ci_high", "gof_p"}) {
        QVERIFY(!cellOf(reference, r, column).isEmpty());
        QCOMPARE(cellOf(threads, rowOf(threads, "P1"), column), cellOf(reference, r, column));
        QCOMPARE(cellOf(reversed, rowOf(reversed, "P1"), column), cellOf(reference, r, column));
        QCOMPARE(cellOf(alone, rowOf(alone, "P1"), column), cellOf(reference, r, column));
    }
    // The seed is used: another gives other draws.
    QVERIFY(cellOf(otherSeed, rowOf(otherSeed, "P1"), "pse_ci_low") != cellOf(reference, r, "pse_ci_low"));
    // Two groups of one seed do not share their draws either: different participants, different seeds.
    QVERIFY(groupSeed(5, "P1", {"c", 30, 120, false, Method::Constant}) !=
            groupSeed(5, "P2", {"c", 30, 120, false, Method::Constant}));
    QVERIFY(groupSeed(5, "P1", {"c", 30, 120, false, Method::Constant}) !=
            groupSeed(5, "P1", {"c", 30, 120, false, Method::Staircase}));
}

void SummaryFitsTest::textCellsAsGiven()
{
    // An invisible character in a name: the CSV keeps it, the terminal's table and the warning
    // show it escaped.
    const QString participant = QStringLiteral("P\u200b1, \"x\"");
    QTemporaryDir dir;
    int trial = 0;
    QVERIFY(writeFileBytes(dir.filePath("r.csv"), resultsHeader() + groupRows(participant, {30}, {4}, 10, &trial)));
    const ToolRun run = runTool({"--bootstrap", "0", "--csv", "out.csv", "r.csv"}, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QList<CsvRecord> fits = readRecords(dir.filePath("out-fits.csv"));
    QCOMPARE(cellOf(fits, 1, "participant"), participant);
    QVERIFY2(!run.out.contains(QChar(0x200b)) && !run.err.contains(QChar(0x200b)), qPrintable(run.out + run.err));
    QVERIFY2(run.err.contains(u"warning: participant 'P"), qPrintable(run.err));
}

void SummaryFitsTest::staircaseEstimate()
{
    // Two tracks interleaved. Track 1 (trials 1, 3, 5, ...): sides 36 35 34 33 34 33 34 35, answers
    // L L L N L N N L  -> reversals (an answer unlike the one before) at trials 4, 5, 6, 8 of the
    // track: sides 33, 34, 33, 35. Track 2: sides 24 25 26 27 26 27 26, answers N N N L N L L ->
    // reversals at its trials 4, 5, 6: sides 27, 26, 27. With K = 2: track 1's last two 33 and 35,
    // track 2's 26 and 27; both: (33 + 35 + 26 + 27) / 4 = 30.25. With K = 4 track 2 has too few.
    const QList<std::pair<int, bool>> track1{{36, true}, {35, true},  {34, true},  {33, false},
                                             {34, true}, {33, false}, {34, false}, {35, true}};
    const QList<std::pair<int, bool>> track2{{24, false}, {25, false}, {26, false}, {27, true},
                                             {26, false}, {27, true},  {26, true}};
    QByteArray rows = resultsHeader();
    int trial = 0;
    for (qsizetype k = 0; k < std::max(track1.size(), track2.size()); ++k) {
        for (const auto &[track, steps] : {std::pair{1, &track1}, std::pair{2, &track2}})
            if (k < steps->size())
                rows += forcedChoice("P1", ++trial, (*steps)[k].first, (*steps)[k].second, "stairs120",
                                     Method::Staircase, track)
                            .line();
    }
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("s.csv"), rows));
    ToolRun run = runTool({"--bootstrap", "0", "--reversals-used", "2", "--csv", "out.csv", "s.csv"}, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QList<CsvRecord> fits = readRecords(dir.filePath("out-fits.csv"));
    QCOMPARE(cellOf(fits, 1, "method"), QStringLiteral("staircase"));
    QCOMPARE(cellOf(fits, 1, "staircase"), QStringLiteral("30.25"));
    QCOMPARE(cellOf(fits, 1, "n"), QStringLiteral("15"));
    // Without a bootstrap the fit still stands, its interval empty.
    QVERIFY(!cellOf(fits, 1, "pse").isEmpty());
    QVERIFY(cellOf(fits, 1, "pse_ci_low").isEmpty());

    run = runTool({"--bootstrap", "0", "--reversals-used", "4", "--csv", "out.csv", "s.csv"}, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    fits = readRecords(dir.filePath("out-fits.csv"));
    QCOMPARE(cellOf(fits, 1, "staircase"), QString());
    QVERIFY2(cellOf(fits, 1, "note").startsWith(u"no staircase estimate"), qPrintable(cellOf(fits, 1, "note")));
    QVERIFY2(run.err.contains(u"no staircase estimate"), qPrintable(run.err));
}

void SummaryFitsTest::fittedPseAcross()
{
    // Two participants' fitted PSEs, R's µ of "moderate" and "steep", as their PSEs in the
    // condition: the mean over them is (32.54198007 + 30.43754067) / 2 = 31.48976037.
    QTemporaryDir dir;
    int trial = 0;
    QVERIFY(writeFileBytes(dir.filePath("r.csv"), resultsHeader() +
                                                      groupRows("P1", kModerateSides, kModerateYes, 20, &trial) +
                                                      groupRows("P2", kSteepSides, kSteepYes, 15, &trial)));
    const ToolRun run = runTool({"--across", "--csv", "out.csv", "r.csv"}, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QList<CsvRecord> across = readRecords(dir.filePath("out.csv"));
    QCOMPARE(across.size(), 2);
    QCOMPARE(cellOf(across, 1, "method"), QStringLiteral("constant"));
    QCOMPARE(cellOf(across, 1, "n"), QStringLiteral("2"));
    QVERIFY2(near(cellOf(across, 1, "pse"), 31.48976037, 1e-5), qPrintable(cellOf(across, 1, "pse")));
    QVERIFY2(near(cellOf(across, 1, "ce"), 1.48976037, 1e-4), qPrintable(cellOf(across, 1, "ce")));
    // No per-participant fits table and no bootstrap with --across.
    QVERIFY(!QFile::exists(dir.filePath("out-fits.csv")));
    QVERIFY2(!run.err.contains(u"bootstrap"), qPrintable(run.err));
}

void SummaryFitsTest::simulatedSession()
{
    // The program's own simulated observer (PSE 33 px, SD 3 px, lapse 0.02) through the worked
    // forced-choice design: one adjustment condition and three forced-choice ones.
    QTemporaryDir dir;
    const ToolRun session = runProgram(QStringLiteral(ZELQOR_PROGRAM),
                                       {"--simulate", "33,3,0.02", "--design",
                                        QStringLiteral(ZELQOR_SOURCE_DIR "/docs/design-forced-choice.csv"), "--seed",
                                        "7", "--results", "f.csv"},
                                       dir.path());
    QVERIFY2(session.exitCode == 0, qPrintable(session.err));
    const ToolRun run = runTool({"--bootstrap", "200", "--csv", "out.csv", "f.csv"}, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QList<CsvRecord> adjustment = readRecords(dir.filePath("out.csv"));
    QVERIFY(adjustment.size() > 1);
    for (qsizetype r = 1; r < adjustment.size(); ++r)
        QCOMPARE(cellOf(adjustment, r, "condition"), QStringLiteral("adjust120"));
    const QList<CsvRecord> fits = readRecords(dir.filePath("out-fits.csv"));
    QCOMPARE(fits.size(), 4);
    QStringList methods;
    for (qsizetype r = 1; r < fits.size(); ++r) {
        methods << cellOf(fits, r, "method");
        // Within a few SDs of the observer's PSE, inside its own interval.
        const double pse = cellOf(fits, r, "pse").toDouble();
        QVERIFY2(std::abs(pse - 33) < 3, qPrintable(cellOf(fits, r, "pse")));
        QVERIFY(cellOf(fits, r, "pse_ci_low").toDouble() < pse && pse < cellOf(fits, r, "pse_ci_high").toDouble());
        QCOMPARE(!cellOf(fits, r, "staircase").isEmpty(), cellOf(fits, r, "method") == u"staircase");
    }
    methods.sort();
    QCOMPARE(methods, (QStringList{"constant", "quest", "staircase"}));
    // Without the design QUEST+ is not replayed, and standard error says why.
    for (qsizetype r = 1; r < fits.size(); ++r)
        QCOMPARE(cellOf(fits, r, "quest_pse"), QString());
    QVERIFY2(run.err.contains(u"quest_pse and quest_sigma are empty: QUEST+'s posterior is replayed on the grid of "
                              u"the design the sessions ran, which --design FILE gives"),
             qPrintable(run.err));
    // With it, the QUEST+ group has its posterior means, near the observer's.
    const ToolRun replayed =
        runTool({"--bootstrap", "0", "--design", QStringLiteral(ZELQOR_SOURCE_DIR "/docs/design-forced-choice.csv"),
                 "--csv", "out.csv", "f.csv"},
                dir.path());
    QVERIFY2(replayed.exitCode == 0, qPrintable(replayed.err));
    QVERIFY2(!replayed.err.contains(u"QUEST+") && !replayed.err.contains(u"quest_pse"), qPrintable(replayed.err));
    const QList<CsvRecord> withDesign = readRecords(dir.filePath("out-fits.csv"));
    for (qsizetype r = 1; r < withDesign.size(); ++r) {
        const bool quest = cellOf(withDesign, r, "method") == u"quest";
        QCOMPARE(cellOf(withDesign, r, "quest_pse").isEmpty(), !quest);
        if (quest) {
            QVERIFY2(std::abs(cellOf(withDesign, r, "quest_pse").toDouble() - 33) < 3,
                     qPrintable(cellOf(withDesign, r, "quest_pse")));
            QVERIFY(cellOf(withDesign, r, "quest_sigma").toDouble() > 0);
        }
    }
}

void SummaryFitsTest::levelGivesThePercentilesOfTheSameDraws()
{
    // The group's seed draws the same replicates at any --level, so each level's interval is the
    // pair of percentiles (R's type 7) of one set of refits: a narrower level's lies inside a wider
    // one's. The refits are drawn here as the bootstrap draws them (psychometricbootstrap.h).
    QTemporaryDir dir;
    int trial = 0;
    QVERIFY(writeFileBytes(dir.filePath("r.csv"),
                           resultsHeader() + groupRows("P1", kModerateSides, kModerateYes, 20, &trial)));
    std::vector<ForcedChoiceAnswer> answers;
    for (qsizetype k = 0; k < kModerateSides.size(); ++k)
        for (int t = 0; t < 20; ++t)
            answers.push_back({double(kModerateSides[k]), t < kModerateYes[k]});
    const std::vector<SideCount> counts = countBySide(answers);
    const PsychometricOptions options;
    const PsychometricFit fit = fitPsychometric(counts, options);
    QVERIFY(fit.exists());
    const int replicates = 300;
    const std::uint64_t seed = groupSeed(kDefaultFitSeed, "P1", {"constant120", 30, 120, false, Method::Constant});
    std::vector<double> pse, jnd;
    for (int r = 0; r < replicates; ++r) {
        const PsychometricFit refit = fitPsychometric(simulateCounts(counts, options, fit, seed, r), options, fit);
        if (refit.exists()) {
            pse.push_back(refit.estimate->pse);
            jnd.push_back(refit.estimate->jnd);
        }
    }
    std::sort(pse.begin(), pse.end());
    std::sort(jnd.begin(), jnd.end());

    double outerLow = -INFINITY, outerHigh = INFINITY, outerJndLow = -INFINITY, outerJndHigh = INFINITY;
    for (const double level : {0.99, 0.95, 0.8, 0.5}) {
        QStringList args{"--bootstrap", QString::number(replicates), "--csv", "out.csv", "r.csv"};
        if (level != 0.95) // the default
            args << "--level" << QString::number(level);
        const ToolRun run = runTool(args, dir.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QList<CsvRecord> fits = readRecords(dir.filePath("out-fits.csv"));
        QCOMPARE(fits.size(), 2);
        const double tail = (1 - level) / 2;
        const QString at = QStringLiteral("level %1").arg(level);
        QVERIFY2(exactly(cellOf(fits, 1, "pse_ci_low"), percentile(pse, tail)), qPrintable(at));
        QVERIFY2(exactly(cellOf(fits, 1, "pse_ci_high"), percentile(pse, 1 - tail)), qPrintable(at));
        QVERIFY2(exactly(cellOf(fits, 1, "jnd_ci_low"), percentile(jnd, tail)), qPrintable(at));
        QVERIFY2(exactly(cellOf(fits, 1, "jnd_ci_high"), percentile(jnd, 1 - tail)), qPrintable(at));
        const double low = cellOf(fits, 1, "pse_ci_low").toDouble(), high = cellOf(fits, 1, "pse_ci_high").toDouble();
        const double jndLow = cellOf(fits, 1, "jnd_ci_low").toDouble();
        const double jndHigh = cellOf(fits, 1, "jnd_ci_high").toDouble();
        // Inside the wider level's interval, and narrower than it.
        QVERIFY2(outerLow <= low && high <= outerHigh && high - low < outerHigh - outerLow, qPrintable(at));
        QVERIFY2(outerJndLow <= jndLow && jndHigh <= outerJndHigh, qPrintable(at));
        QVERIFY2(low < fit.estimate->pse && fit.estimate->pse < high, qPrintable(at));
        outerLow = low;
        outerHigh = high;
        outerJndLow = jndLow;
        outerJndHigh = jndHigh;
    }
}

void SummaryFitsTest::questReplayedAsTheSessionRan_data()
{
    QTest::addColumn<QStringList>("args");   // besides --design
    QTest::addColumn<QString>("edit");       // what is done to the session's rows or to the design
    QTest::addColumn<bool>("questEstimate"); // quest120 has its estimate
    QTest::newRow("as recorded") << QStringList{} << "" << true;
    QTest::newRow("practice trials counted: they moved no QUEST+")
        << QStringList{"--include", "practice"} << "" << true;
    QTest::newRow("two sessions in one file: each from the prior, the posterior of both")
        << QStringList{} << "second session" << true;
    QTest::newRow("a side edited in the file") << QStringList{} << "side" << false;
    QTest::newRow("another design: another range of sides") << QStringList{} << "range" << false;
    QTest::newRow("another design: no such condition") << QStringList{} << "no condition" << false;
}

void SummaryFitsTest::questReplayedAsTheSessionRan()
{
    // A QUEST+ session simulated here through the program's trial loop, its rows replayed by the
    // summary on the design's grid: each condition's posterior means are the session's own at its
    // end, to the last bit. A file or a design that does not give the sides the session showed
    // gives no estimate and a warning naming the group and the first trial that differs.
    QFETCH(QStringList, args);
    QFETCH(QString, edit);
    QFETCH(bool, questEstimate);
    QTemporaryDir dir;
    const QString results = dir.filePath("q.csv");
    QList<QuestPlus> ended = simulateQuestSession(results, 1, 11);
    QCOMPARE(ended.size(), 2);
    QList<CsvRecord> rows = readRecords(results);
    QVERIFY(rows.size() > 40);
    QByteArray design = kQuestDesign;
    QString expectedWarning;
    // quest120's answered trials beyond practice, as rows.
    QList<qsizetype> questRows;
    bool questPractice = false;
    for (qsizetype r = 1; r < rows.size(); ++r)
        if (cellOf(rows, r, "condition") == u"quest120") {
            if (cellOf(rows, r, "practice") == u"1")
                questPractice = true;
            else
                questRows << r;
        }
    QCOMPARE(questRows.size(), 24);
    if (args.contains("practice"))
        QVERIFY2(questPractice, "the seed gives QUEST+ no practice trial: choose another");
    if (edit == u"second session") {
        // Another session of the same participant appended, its own QUEST+ from the prior. The
        // posterior of both: the first session's, then every answer of the second.
        const QList<QuestPlus> second = simulateQuestSession(results, 2, 12);
        const QList<CsvRecord> all = readRecords(results);
        for (qsizetype r = rows.size(); r < all.size(); ++r)
            for (qsizetype q = 0; q < ended.size(); ++q)
                if (cellOf(all, r, "condition") == (q == 0 ? u"quest120" : u"quest60r") &&
                    cellOf(all, r, "practice") == u"0")
                    ended[q].update(cellOf(all, r, "comparison_size").toInt(),
                                    cellOf(all, r, "comparison_larger") == u"1");
        QVERIFY(second.first().estimate().pse != ended.first().estimate().pse);
    } else if (edit == u"side") {
        // The fifth answered trial shows another side: the trials before it are as they were, so
        // the replay finds it there, where QUEST+ chooses the side that was recorded.
        CsvRecord &row = rows[questRows[4]];
        const qsizetype column = rows.first().fields.indexOf("comparison_size");
        const QString recorded = row.fields[column];
        row.fields[column] = QString::number(recorded.toInt() + 1);
        QByteArray bytes;
        for (const CsvRecord &r : std::as_const(rows))
            bytes += csvRecord(r.fields);
        QVERIFY(writeFileBytes(results, bytes));
        expectedWarning = QStringLiteral("no QUEST+ estimate: trial %1 showed the side %2 where the design's QUEST+ "
                                         "chooses %3")
                              .arg(cellOf(rows, questRows[4], "trial"), row.fields[column], recorded);
    } else if (edit == u"range") {
        // 12:60 in place of 10:60: the first trial is at the middle of another range.
        design.replace("10:60", "12:60");
        expectedWarning = QStringLiteral("no QUEST+ estimate: trial %1 showed the side %2 where the design's QUEST+ "
                                         "chooses 36")
                              .arg(cellOf(rows, questRows[0], "trial"), cellOf(rows, questRows[0], "comparison_size"));
    } else if (edit == u"no condition") {
        design.replace("quest120,", "questother,");
        expectedWarning = QStringLiteral("no QUEST+ estimate: the design has no quest condition 'quest120' with test "
                                         "side 30, inducing side 120 and the test on the left");
    }
    QVERIFY(writeFileBytes(dir.filePath("d.csv"), design));
    const ToolRun run =
        runTool(QStringList{"--bootstrap", "0", "--design", "d.csv", "--csv", "out.csv"} + args + QStringList{"q.csv"},
                dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QList<CsvRecord> fits = readRecords(dir.filePath("out-fits.csv"));
    QCOMPARE(fits.size(), 4);
    for (qsizetype r = 1; r < fits.size(); ++r) {
        const QString condition = cellOf(fits, r, "condition");
        if (condition == u"constant120") {
            QCOMPARE(cellOf(fits, r, "quest_pse"), QString());
            continue;
        }
        const bool quest120 = condition == u"quest120";
        QVERIFY(quest120 || condition == u"quest60r");
        // The fit of the same answers stands beside it, whatever the replay says.
        QVERIFY(!cellOf(fits, r, "pse").isEmpty());
        if (quest120 && !questEstimate) {
            QCOMPARE(cellOf(fits, r, "quest_pse"), QString());
            QCOMPARE(cellOf(fits, r, "quest_sigma"), QString());
            QCOMPARE(cellOf(fits, r, "note"), expectedWarning);
            QVERIFY2(
                run.err.contains(QStringLiteral("warning: participant 'P1', quest120 (test 30 px, inducing 120 px, "
                                                "quest): ") +
                                 expectedWarning),
                qPrintable(run.err));
            continue;
        }
        const QuestPlus::Estimate session = ended[quest120 ? 0 : 1].estimate();
        QVERIFY2(exactly(cellOf(fits, r, "quest_pse"), session.pse),
                 qPrintable(cellOf(fits, r, "quest_pse") + " " + QString::number(session.pse, 'g', 17)));
        QVERIFY2(exactly(cellOf(fits, r, "quest_sigma"), session.sigma),
                 qPrintable(cellOf(fits, r, "quest_sigma") + " " + QString::number(session.sigma, 'g', 17)));
        QCOMPARE(cellOf(fits, r, "note"), QString());
    }
    if (questEstimate)
        QVERIFY2(!run.err.contains(u"QUEST+"), qPrintable(run.err));
}

void SummaryFitsTest::questReplayedAsPython()
{
    // A session recorded by the program's simulated observer (tests/reference/questplus_session.csv)
    // replayed on its design's grids: python3-questplus chose the same sides for the same answers
    // and gave these posterior means (tests/reference/questplus_replay.py and .out).
    QTemporaryDir dir;
    const ToolRun run = runTool({"--bootstrap", "0", "--design",
                                 QStringLiteral(ZELQOR_SOURCE_DIR "/tests/reference/questplus_design.csv"), "--csv",
                                 "out.csv", QStringLiteral(ZELQOR_SOURCE_DIR "/tests/reference/questplus_session.csv")},
                                dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(!run.err.contains(u"QUEST+"), qPrintable(run.err));
    const QList<CsvRecord> fits = readRecords(dir.filePath("out-fits.csv"));
    const QList<std::tuple<QString, double, double>> expected{
        {"quest120", 32.15692203843354, 2.45231637879248},
        {"quest60r", 31.832923187637093, 3.79254257907715},
    };
    for (const auto &[condition, mean, sd] : expected) {
        qsizetype row = -1;
        for (qsizetype r = 1; r < fits.size(); ++r)
            if (cellOf(fits, r, "condition") == condition)
                row = r;
        QVERIFY2(row > 0, qPrintable(condition));
        QVERIFY2(std::abs(cellOf(fits, row, "quest_pse").toDouble() - mean) < 1e-9, qPrintable(condition));
        QVERIFY2(std::abs(cellOf(fits, row, "quest_sigma").toDouble() - sd) < 1e-9, qPrintable(condition));
    }
}

void SummaryFitsTest::designFileFaults_data()
{
    QTest::addColumn<QByteArray>("design"); // d.csv's bytes; empty: no such file
    QTest::addColumn<QString>("csv");       // --csv
    QTest::addColumn<QString>("error");
    QTest::newRow("no such file") << QByteArray() << "out.csv"
                                  << "zelqor-summary: d.csv: no such file";
    QTest::newRow("a faulty row") << QByteArray("condition,method,test_side,inducing_side,repeats,levels,lapse\n"
                                                "q,quest,30,120,10,10:300,\n")
                                  << "out.csv"
                                  << "zelqor-summary: d.csv:2: levels '10:300'";
    QTest::newRow("the CSV on the design") << kQuestDesign << "d.csv"
                                           << "zelqor-summary: --csv d.csv: the same file as the design d.csv";
    QTest::newRow("the fits' CSV on the design")
        << kQuestDesign << "d"
        << "zelqor-summary: --csv d-fits.csv: the same file as the design d-fits.csv";
}

void SummaryFitsTest::designFileFaults()
{
    // A design that cannot be read is bad usage, said before any results file is read; no output
    // may be written over it. Nothing is written either way.
    QFETCH(QByteArray, design);
    QFETCH(QString, csv);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString designName = csv == u"d" ? QStringLiteral("d-fits.csv") : QStringLiteral("d.csv");
    if (!design.isEmpty())
        QVERIFY(writeFileBytes(dir.filePath(designName), design));
    int trial = 0;
    QVERIFY(writeFileBytes(dir.filePath("r.csv"),
                           resultsHeader() + groupRows("P1", kModerateSides, kModerateYes, 20, &trial)));
    const ToolRun run = runTool({"--bootstrap", "0", "--design", designName, "--csv", csv, "r.csv"}, dir.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(error), qPrintable(run.err));
    QVERIFY2(!run.err.contains(u"left out"), qPrintable(run.err)); // no results file was read
    QCOMPARE(readFileBytes(dir.filePath(designName)), design);
    QVERIFY(!QFile::exists(dir.filePath("out.csv")) && !QFile::exists(dir.filePath("out-fits.csv")));
}

QTEST_GUILESS_MAIN(SummaryFitsTest)
#include "tst_summaryfits.moc"

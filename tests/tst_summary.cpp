// The summary: a small session worked by hand against the table and the CSV, the visual angle,
// where the plot puts its marks, results files read back (both headers, bad cells, bad files, rows
// cut short, large files read in pieces), the command line, and the tool's answers to bad input
// and to outputs it must not write.
#include "testsupport.h"

#include "analysis/summaryoptions.h"
#include "analysis/summaryplot.h"
#include "analysis/summarytable.h"
#include "record/csv.h"
#include "record/results.h"
#include "record/resultsreader.h"

#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A results row with the cells the summary reads; the rest as the program writes them.
TrialRecord record(const QString &participant, int trial, int start, int adjusted, const QString &pxPerMm = {},
                   const QString &distance = {}, int testSide = 30)
{
    // Calibration comes in as text so that an empty string can mean "not calibrated", which a
    // number could not say without a reserved value.
    TrialRecord r;
    r.participant = participant;
    r.session = 1;
    // A fixed moment with a fixed offset of nine hours from UTC, so that the rows have the same
    // bytes on a machine in any time zone.
    r.runStarted = QDateTime(QDate(2026, 12, 16), QTime(9, 0), QTimeZone(9 * 3600));
    r.trial = trial;
    r.trialStarted = r.runStarted.addSecs(10 * trial);
    // 10 px is the first starting size and any other value the second; the tests use 10 and 60.
    r.startField = start == 10 ? 1 : 2;
    r.startSize = start;
    r.testSide = testSide;
    r.inducingSide = 120;
    r.adjustedSize = adjusted;
    r.trialMs = 5000;
    // A trial with a first change counts as adjusted. Tests that need an untouched trial reset
    // this field and the last change.
    r.firstChangeMs = 800;
    r.lastChangeMs = 4000;
    r.seed = 1;
    if (!pxPerMm.isEmpty())
        r.pxPerMm = pxPerMm.toDouble();
    if (!distance.isEmpty())
        r.viewingDistanceMm = distance.toDouble();
    r.version = QStringLiteral("1.1.0");
    return r;
}

QByteArray row(const QString &participant, int trial, int start, int adjusted, const QString &pxPerMm = {},
               const QString &distance = {}, int testSide = 30)
{
    // line() ends with CRLF. Several tests rely on it when they chop two bytes off a row in order
    // to add to it or cut it.
    return record(participant, trial, start, adjusted, pxPerMm, distance, testSide).line();
}

// The row with cells replaced, each found by its column's name.
QByteArray rowWith(const TrialRecord &r, const QList<std::pair<QString, QString>> &cells)
{
    // The replacement works on the row's text, so it can put in what a TrialRecord could not hold,
    // such as "3x" for a size or an empty trial number.
    QStringList fields = r.fields();
    for (const auto &[name, value] : cells) {
        // Found by name, so a test keeps hitting its column when others are added. A misspelt name
        // gives -1, which the assertion stops in builds that have assertions on.
        const qsizetype k = resultsColumns().indexOf(name);
        Q_ASSERT(k >= 0);
        fields[k] = value;
    }
    // The row is written anew from its fields, so a replaced value that holds a comma or a quote
    // mark is quoted properly.
    return csvRecord(fields);
}

// A file of the program's earlier version: its header, and rows without the columns it lacked.
QByteArray previousHeader()
{
    // The first of the known headers is the earlier one, with 24 columns; the current one has 38.
    return csvRecord(resultsHeaders().first());
}

QByteArray previousRow(const TrialRecord &r)
{
    // Cutting the current fields to the earlier count works because the newer columns were added
    // at the end. A column put in the middle would break this helper.
    return csvRecord(r.fields().mid(0, resultsHeaders().first().size()));
}

// P1 at 4 px/mm and 573 mm: from 10 px it ends at 33 and 31, from 60 px at 37, 35 and 39.
// 被験者Ｂ, uncalibrated: one trial from 10 px ending at 29.
QByteArray fixture()
{
    // The starting sizes alternate and the participants have unequal numbers of trials, 2 and 3
    // for P1, so that the mean of all trials and the mean of the two means differ. The last row
    // has neither scale nor distance.
    return resultsHeader() + row("P1", 1, 10, 33, "4", "573") + row("P1", 2, 60, 37, "4", "573") +
           row("P1", 3, 10, 31, "4", "573") + row("P1", 4, 60, 35, "4", "573") + row("P1", 5, 60, 39, "4", "573") +
           row(QStringLiteral("被験者Ｂ"), 1, 10, 29);
}

// A trial of the study below: its condition "i60" or "i120" has test side 30 and that inducing side.
TrialRecord studyTrial(const QString &participant, int trial, const QString &condition, int start, int adjusted,
                       const QString &pxPerMm = QStringLiteral("4"))
{
    TrialRecord r = record(participant, trial, start, adjusted, pxPerMm, "573");
    r.condition = condition;
    // The number is read from the name: "i120" without its first character is 120. A name of
    // another shape would give 0.
    r.inducingSide = condition.mid(1).toInt();
    r.display = DisplayKind::Observer;
    return r;
}

// Three participants in two conditions, at 4 px/mm and 573 mm (C at 5 px/mm in i120), test side
// 30. Each participant's balanced PSE is the mean of their two starting sizes' means:
//   A  i60:  from 10: 29, 31 -> 30; from 60: 32 -> 32;           PSE 31
//      i120: from 10: 33; from 60: 35;                           PSE 34
//            and a practice trial at 50, which must not count (it would make the PSE 38.5)
//   B  i60:  from 10: 32; from 60: 34;                           PSE 33
//      i120: from 10: 34, 34 -> 34; from 60: 35, 37, 36 -> 36;   PSE 35 (its 5 trials' mean is 35.2)
//   C  i60:  from 10: 33, 35 -> 34; from 60: 36, 36 -> 36;       PSE 35
//      i120: from 10: 35; from 60: 37;                           PSE 36
// Over the participants, n = 3, df = 2. For df = 2 the t distribution has a closed form,
// F(t) = 1/2 + t / (2 sqrt(2 + t^2)), so its quantile for F = (1 + u) / 2 is u sqrt(2 / (1 - u^2))
// and the two-sided p of t is 1 - t / sqrt(2 + t^2). At 95 %: u = 0.95, quantile 4.302653.
//   i60:  PSEs 31, 33, 35: mean 33, SD sqrt((4 + 0 + 4) / 2) = 2, SEM 2 / sqrt(3) = 1.154701;
//         CI 33 -+ 4.302653 * 1.154701 = 33 -+ 4.968275 = [28.03, 37.97]; CE 3, CI [-1.97, 7.97];
//         10.00 %; t = 3 / 1.154701 = 2.598, p = 1 - 2.598076 / sqrt(8.75) = 0.1217.
//         One calibration: 33 / 4 = 8.250 mm, CE 0.750 mm; 2 atan(8.25 / 1146) = 0.825 degrees,
//         2 atan(0.75 / 1146) = 0.075.
//   i120: PSEs 34, 35, 36: mean 35, SD 1, SEM 0.577350; CI 35 -+ 2.484138 = [32.52, 37.48]; CE 5,
//         CI [2.52, 7.48]; 16.67 %; t = 5 / 0.577350 = 8.660, p = 1 - 8.660254 / sqrt(77) = 0.01307.
//         Two calibrations: no mm, no degrees.
QByteArray studyFixture()
{
    // The practice trial comes first in the file and starts from 60 px in i120, so it falls into a
    // group that has real trials of A. Practice trials are in block 0.
    TrialRecord practice = studyTrial("A", 1, "i120", 60, 50);
    practice.practice = true;
    practice.block = 0;
    // The trials of the two starting sizes are mixed within each participant. A's first counted
    // trial is in i60, which makes i60 the first line of the results. C's i120 rows have 5 px/mm,
    // so that condition has two calibrations.
    return resultsHeader() + practice.line() + studyTrial("A", 2, "i60", 10, 29).line() +
           studyTrial("A", 3, "i60", 60, 32).line() + studyTrial("A", 4, "i60", 10, 31).line() +
           studyTrial("A", 5, "i120", 10, 33).line() + studyTrial("A", 6, "i120", 60, 35).line() +
           studyTrial("B", 1, "i60", 10, 32).line() + studyTrial("B", 2, "i60", 60, 34).line() +
           studyTrial("B", 3, "i120", 10, 34).line() + studyTrial("B", 4, "i120", 60, 35).line() +
           studyTrial("B", 5, "i120", 10, 34).line() + studyTrial("B", 6, "i120", 60, 37).line() +
           studyTrial("B", 7, "i120", 60, 36).line() + studyTrial("C", 1, "i60", 10, 33).line() +
           studyTrial("C", 2, "i60", 60, 36).line() + studyTrial("C", 3, "i60", 10, 35).line() +
           studyTrial("C", 4, "i60", 60, 36).line() + studyTrial("C", 5, "i120", 10, 35, "5").line() +
           studyTrial("C", 6, "i120", 60, 37, "5").line();
}

// The study's lines per participant, with the default rules for which trials count.
QList<SummaryLine> studyLines(const QByteArray &file = studyFixture())
{
    // The name serves for messages; the bytes are given directly and no file is opened.
    const ResultsReading reading = readResults("study.csv", file);
    Q_ASSERT(reading.ok());
    // The empty selection includes nothing extra: closed, untouched and practice trials are left
    // out. This is the tool's default too, so its output can be compared with these lines.
    return summarise(selectTrials(reading.trials, {}).counted);
}

// The study names its conditions, hence "condition", and shows the test on one side only, hence no
// "test_position". groupsByCondition() checks the rule for both columns.
const QStringList kAcrossColumns{
    "condition", "test_side",  "inducing_side", "n", "pse", "sd", "sem",    "level", "pse_ci_low", "pse_ci_high", "ce",
    "ce_ci_low", "ce_ci_high", "magnitude_pct", "t", "df",  "p",  "pse_mm", "ce_mm", "pse_deg",    "ce_deg"};

QString fixed(double v, int decimals)
{
    // Expected values are rounded by Qt and not by fixedDecimals(), which is itself under test.
    return QString::number(v, 'f', decimals);
}

// The columns of a file without a design whose every group is balanced: those the table always had.
const QStringList kPlainColumns{"participant", "test_side", "inducing_side", "start_size", "n",
                                "mean",        "sd",        "pse",           "ce",         "magnitude_pct",
                                "pse_mm",      "ce_mm",     "pse_deg",       "ce_deg"};

// A trial read back, in one line, so that a table row can say what it expects.
QString describe(const RecordedTrial &t)
{
    // A generic lambda, so it takes optional integers and optional decimals. The dash keeps "no
    // value" apart from 0.
    auto optional = [](const auto &value) { return value ? QString::number(*value) : QStringLiteral("-"); };
    // The first arg() call fills %1 to %9 at once and the second the remaining five, so text such
    // as a condition's name cannot be mistaken for a marker within the same call.
    return QStringLiteral("%1 #%2 start %3 test %4 inducing %5 adjusted %6 first %7 %8 px %9 mm %10 "
                          "condition '%11' block %12 %13 %14")
        .arg(t.participant, QString::number(t.trial), QString::number(t.startSize), QString::number(t.testSide),
             QString::number(t.inducingSide), optional(t.adjustedSize), optional(t.firstChangeMs),
             t.endedBy == EndedBy::Next ? QStringLiteral("next") : QStringLiteral("close"), optional(t.pxPerMm))
        .arg(optional(t.viewingDistanceMm), t.condition, QString::number(t.block),
             t.practice ? QStringLiteral("practice") : QStringLiteral("test"),
             t.testOnRight ? QStringLiteral("right") : QStringLiteral("left"));
}

bool makeFifo(const QString &path)
{
    // encodeName() turns the path into the bytes the system call expects. 0600 gives the owner
    // alone the right to read and write.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

struct ToolRun
{
    // Stays at -1 when the tool hangs or crashes. The tests expect 0, 1 or 2, so either case fails
    // their first check.
    int exitCode = -1;
    QString out, err;
};

// The guard against a tool that hangs: a run that has not ended by then fails the test.
constexpr int kToolGuardMs = 30000;

// Runs the built tool as a user would, inside the test's folder. File names can therefore be short
// and relative, and messages can be compared without the temporary path.
ToolRun runTool(const QStringList &args, const QString &workDir)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(ZELQOR_SUMMARY), args);
    ToolRun run;
    // waitForFinished() also takes in what the tool prints, so a long output cannot fill the pipe
    // and block it.
    if (!p.waitForFinished(kToolGuardMs)) {
        // The second wait lets the killed process end before the QProcess object is destroyed.
        p.kill();
        p.waitForFinished();
        return run;
    }
    // After a crash exitCode() means nothing, so -1 is stored in its place.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

} // namespace

// There is no shared state: tests that need files make a folder of their own. Many call the
// library in the tool's order, readResults(), selectTrials(), summarise(), then a table or a plot,
// and compare with sums worked by hand. The others start the tool itself and check its exit code,
// both outputs and the files it leaves.
class TestSummary : public QObject
{
    Q_OBJECT
private slots:
    void handWorkedSession();
    void tableAndCsvSayTheSame();
    void visualAngle_data();
    void visualAngle();
    void fixedDecimalsAsQLocaleWritesThem_data();
    void fixedDecimalsAsQLocaleWritesThem();
    void fixedDecimalsOverManyValues();
    void groupsFoundByHashingHoldTheirOwnTrials();
    void spreadIsExactForLargeSizes_data();
    void spreadIsExactForLargeSizes();
    void missingCalibrationGivesEmptyCells();
    void plotPutsMarksWhereTheScaleSays();
    void panelsShareOneScaleAndKeepTheirLegendsOut();

    void trialsThatCount_data();
    void trialsThatCount();
    void toolSaysWhatItLeftOut_data();
    void toolSaysWhatItLeftOut();
    void groupsByCondition_data();
    void groupsByCondition();

    void acrossHandWorked();
    void acrossCsvAndAParticipantLeftOut();
    void acrossWithoutABalancedParticipant();
    void acrossLevel();
    void acrossWithTooFewToTest_data();
    void acrossWithTooFewToTest();
    void acrossPlotPutsMarksWhereTheScaleSays_data();
    void acrossPlotPutsMarksWhereTheScaleSays();
    void plotFormats_data();
    void plotFormats();

    void readsBothHeaders_data();
    void readsBothHeaders();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void longestLineIsRead();
    void rowsCutShortAreLeftOut_data();
    void rowsCutShortAreLeftOut();
    void largeFileReadInPiecesAsAWhole();

    void commandLine_data();
    void commandLine();

    void badInput_data();
    void badInput();
    void rowCutShortIsReportedAndTheRestSummarised();
    void refusedOutputs_data();
    void refusedOutputs();
    void sameFileTwiceIsReadOnce_data();
    void sameFileTwiceIsReadOnce();
    void headerOnlyHasNoTrials();
    void participantFilter();
};

void TestSummary::handWorkedSession()
{
    const ResultsReading reading = readResults("fixture.csv", fixture());
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    // Selection is skipped here; every trial of the fixture is finished, adjusted and no practice,
    // so it would leave nothing out.
    const QList<SummaryLine> lines = summarise(reading.trials);
    QCOMPARE(lines.size(), 5); // P1: 10, 60, all; 被験者Ｂ: 10, all
    // 被験者Ｂ has trials from one starting size only: the table says so in a column of its own.
    const SummaryTable table = participantTable(lines);
    // The extra column appears because one group has a single starting size. With balanced groups
    // alone the columns are exactly kPlainColumns.
    QCOMPARE(table.columns, kPlainColumns + QStringList{"balanced"});

    // From 10 px: (33 + 31) / 2 = 32; SD sqrt((1 + 1) / 1) = 1.41; CE 32 - 30 = 2; 2 / 30 = 6.67 %;
    // 32 px / 4 = 8 mm, 2 * atan(8 / 1146) = 0.800 degrees.
    QCOMPARE(table.rows[0], (QStringList{"P1", "30", "120", "10", "2", "32.00", fixed(std::sqrt(2.0), 2), "32.00",
                                         "2.00", "6.67", "8.000", "0.500", "0.800", "0.050", "1"}));
    // From 60 px: (37 + 35 + 39) / 3 = 37; SD sqrt((0 + 4 + 4) / 2) = 2; CE 7; 23.33 %; 9.25 mm.
    QCOMPARE(table.rows[1], (QStringList{"P1", "30", "120", "60", "3", "37.00", "2.00", "37.00", "7.00", "23.33",
                                         "9.250", "1.750", "0.925", "0.175", "1"}));
    // All: mean 175 / 5 = 35 and SD sqrt((4 + 4 + 16 + 0 + 16) / 4) = 3.16, but the PSE is the
    // mean of the two means, (32 + 37) / 2 = 34.5: CE 4.5, 15 %, 8.625 mm.
    QCOMPARE(table.rows[2], (QStringList{"P1", "30", "120", "all", "5", "35.00", "3.16", "34.50", "4.50", "15.00",
                                         "8.625", "1.125", "0.862", "0.112", "1"}));
    // One trial: no SD (an empty cell, not 0); no calibration: no mm, no degrees.
    QCOMPARE(table.rows[3], (QStringList{QStringLiteral("被験者Ｂ"), "30", "120", "10", "1", "29.00", "", "29.00",
                                         "-1.00", "-3.33", "", "", "", "", "0"}));
    // Its all line keeps its arithmetic, the one start's mean, and is flagged as not balanced.
    QCOMPARE(table.cell(4, "start_size"), QStringLiteral("all"));
    QCOMPARE(table.cell(4, "pse"), QStringLiteral("29.00"));
    QCOMPARE(table.cell(4, "balanced"), QStringLiteral("0"));
    // One warning for the one unbalanced group and none for P1. The text has no program name yet:
    // the tool puts it in front, as the next test shows.
    QCOMPARE(unbalancedWarnings(lines),
             QStringList{QStringLiteral("warning: participant '被験者Ｂ', test 30 px, inducing 120 px: trials from one "
                                        "starting size only (10); its all line is not balanced over the directions "
                                        "of approach (balanced 0)")});
}

void TestSummary::tableAndCsvSayTheSame()
{
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("session.csv"), fixture()));
    // Relative names work because the tool runs in the test's folder.
    const ToolRun run = runTool({"session.csv", "--csv", "summary.csv"}, dir.path());
    // An unbalanced group is a warning and not a failure: the exit code stays 0 and the table is
    // complete.
    QCOMPARE(run.exitCode, 0);
    // Warnings go to the error output, so that the table on standard output can be piped on
    // without them.
    QCOMPARE(run.err, QStringLiteral("zelqor-summary: warning: participant '被験者Ｂ', test 30 px, inducing 120 px: "
                                     "trials from one starting size only (10); its all line is not balanced over the "
                                     "directions of approach (balanced 0)\n"));

    // The text table: a header and five lines, the numbers right-aligned under their names.
    const QStringList table = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(table.size(), 6);
    QVERIFY(table[0].startsWith("participant"));
    // simplified() turns runs of spaces into one, which makes the check independent of column
    // widths. Empty cells vanish with it.
    QCOMPARE(table[3].simplified(),
             QStringLiteral("P1 30 120 all 5 35.00 3.16 34.50 4.50 15.00 8.625 1.125 0.862 0.112 1"));
    // With its empty cells gone the row reads: n 1, mean 29.00, PSE 29.00, error -1.00, -3.33 %,
    // balanced 0. The SD and the four calibrated cells are missing.
    QCOMPARE(table[4].simplified(), QStringLiteral("被験者Ｂ 30 120 10 1 29.00 29.00 -1.00 -3.33 0"));
    // Numbers end where their column's name ends.
    const int pseEnd = int(table[0].indexOf(" pse ") + 4);
    // " pse" is four characters long, so pseEnd is the position just after the name's last letter.
    // The row cut there must end with its PSE.
    QVERIFY2(table[3].left(pseEnd).endsWith(" 34.50"), qPrintable(table[3]));
    QVERIFY2(table[1].left(pseEnd).endsWith(" 32.00"), qPrintable(table[1]));

    // The CSV holds the same cells, its numbers in full precision (P1's all line: SD of 33, 37,
    // 31, 35, 39 is sqrt(10); the PSE 34.5 at 4 px/mm is 8.625 mm, 2 atan(8.625 / 1146) degrees).
    QList<CsvRecord> records;
    int line = 0;
    QString error;
    // The file is read back with the CSV parser, so quoting is undone and cells are compared, not
    // raw text.
    QVERIFY(parseCsv(readFileBytes(dir.filePath("summary.csv")), &records, &line, &error));
    QCOMPARE(records.size(), 6);
    QCOMPARE(records[0].fields, kPlainColumns + QStringList{"balanced"});
    // Record 0 is the header, so table row k is record k + 1: record 3 is P1's all line.
    QCOMPARE(records[3].fields.mid(0, 5), (QStringList{"P1", "30", "120", "all", "5"}));
    // Shortened only where nothing is lost: 35 stays "35", while the root of 10 keeps 17 digits,
    // enough to read back the same double.
    QCOMPARE(records[3].fields.mid(5, 6), (QStringList{"35", "3.1622776601683795", "34.5", "4.5", "15", "8.625"}));
    // The angle is compared as a number with the function's own result; visualAngle() checks that
    // function against known angles.
    QCOMPARE(cellOf(records, 3, "pse_deg").toDouble(), visualAngleDegrees(8.625, 573));
    QCOMPARE(cellOf(records, 3, "balanced"), QStringLiteral("1"));
    QCOMPARE(cellOf(records, 4, "sd"), QString()); // the single trial's SD
    QCOMPARE(cellOf(records, 4, "participant"), QStringLiteral("被験者Ｂ"));
}

void TestSummary::visualAngle_data()
{
    QTest::addColumn<double>("sizeMm");
    QTest::addColumn<double>("distanceMm");
    QTest::addColumn<QString>("degrees");
    QTest::newRow("10 mm at 573 mm is a degree") << 10.0 << 573.0 << "1.00";
    QTest::newRow("twice as far, half the angle") << 10.0 << 1146.0 << "0.50";
    // Here 2 atan(1/2) = 53.13 degrees, where the shortcut size / distance would give one radian,
    // 57.30. Small sizes alone would not tell the two apart.
    QTest::newRow("size equal to distance") << 573.0 << 573.0 << "53.13";
    // A constant error can be negative, and its sign has to survive the conversion.
    QTest::newRow("a negative error is a negative angle") << -10.0 << 573.0 << "-1.00";
    QTest::newRow("nothing") << 0.0 << 573.0 << "0.00";
}

void TestSummary::visualAngle()
{
    QFETCH(double, sizeMm);
    QFETCH(double, distanceMm);
    QFETCH(QString, degrees);
    QCOMPARE(fixed(visualAngleDegrees(sizeMm, distanceMm), 2), degrees);
}

void TestSummary::fixedDecimalsAsQLocaleWritesThem_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // Ties are exact in binary only where 10^n·value ends in .5: they round away from zero.
    QTest::newRow("a tie rounds up") << 0.125 << 2 << "0.13";
    // Away from zero means downwards for a negative number: -30.125 becomes -30.13 and not -30.12.
    QTest::newRow("a negative tie rounds down") << -30.125 << 2 << "-30.13";
    QTest::newRow("a tie at three decimals") << 1.0625 << 3 << "1.063";
    // The double nearest to 0.005 is a little more than 0.005, so rounding up is correct and no
    // tie is involved.
    QTest::newRow("0.005 is above the tie in binary") << 0.005 << 2 << "0.01";
    // The double nearest to 1.005 is a little less, so it rounds down although it prints like a
    // tie.
    QTest::newRow("1.005 is below the tie in binary") << 1.005 << 2 << "1.00";
    // The decimals round up to 100 hundredths, so one must be carried: 9.999 gives 10.00 and not
    // 9.100.
    QTest::newRow("carries into the whole part") << 9.999 << 2 << "10.00";
    // The sign goes when all the digits that remain are 0, so the table has no "-0.00".
    QTest::newRow("a small negative reads as 0") << -0.001 << 2 << "0.00";
    QTest::newRow("negative zero reads as 0") << -0.0 << 3 << "0.000";
    // 0.0042 at three decimals is 4 thousandths, which must be padded to "004".
    QTest::newRow("below 1 keeps its leading zeros") << 0.0042 << 3 << "0.004";
    // With no decimals asked, the decimal point has to go as well.
    QTest::newRow("whole, no decimals asked") << 2.5 << 0 << "3";
    // The largest 32-bit signed integer, which is the largest size a trial can hold.
    QTest::newRow("the largest size") << 2147483647.0 << 2 << "2147483647.00";
    QTest::newRow("too large to scale exactly: written by QLocale")
        << 1e300 << 2 << QLocale::c().toString(1e300, 'f', 2);
    // Doubles near 10^15 are 0.125 apart, so this value is exact. Scaled by 1000 it is an odd
    // number of 60 bits, more than the 53 a double holds, so the digits cannot come from a scaled
    // double.
    QTest::newRow("just below 10^15") << 999999999999999.875 << 3 << "999999999999999.875";
}

void TestSummary::fixedDecimalsAsQLocaleWritesThem()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(fixedDecimals(value, decimals), text);
}

void TestSummary::fixedDecimalsOverManyValues()
{
    // Means of whole sizes (k / n), eighths, and large values: every one as QLocale writes it,
    // with "-0.00" (or "-0") as 0.00.
    auto expected = [](double value, int decimals) {
        // The minus sign is removed when everything after it is a 0 or the point: "-0.00" has
        // three zeros and one point, four of its five characters. "-0.01" keeps its sign.
        QString text = QLocale::c().toString(value, 'f', decimals);
        if (text.startsWith(u'-') && text.count(u'0') + text.count(u'.') == text.size() - 1)
            text.remove(0, 1);
        return text;
    };
    // A fixed start makes the values the same in every run, so a failure can be repeated.
    std::uint64_t state = 2026;
    auto next = [&state] {
        // Unsigned arithmetic wraps around by the rules of the language, and this generator needs
        // it to.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so the lowest eleven are
        // dropped.
        return state >> 11;
    };
    for (int k = 0; k < 200000; ++k) {
        // Whole numbers from -2000000 to 2000000, both ends included.
        const double whole = double(qint64(next() % 4000001) - 2000000);
        const double n = double(1 + next() % 64);
        // Three kinds in turn: means, eighths and large values. Eighths give true ties, such as
        // 0.125 at two decimals. The large ones go up to about 2 × 10^15, past the 10^15 row of
        // the table above. The random draws are made in separate statements, so their order is
        // fixed.
        const double value = k % 3 == 0 ? whole / n : k % 3 == 1 ? whole / 8 : (whole + 0.5) * 1e9 / n;
        for (int decimals = 0; decimals <= 3; ++decimals) {
            const QString got = fixedDecimals(value, decimals), want = expected(value, decimals);
            // A plain comparison, so that the message is built for a failure alone and not 800000
            // times. Seventeen digits identify the double.
            if (got != want)
                QFAIL(qPrintable(QStringLiteral("%1 at %2 decimals: %3, not %4")
                                     .arg(QString::number(value, 'g', 17), QString::number(decimals), got, want)));
        }
    }
}

void TestSummary::groupsFoundByHashingHoldTheirOwnTrials()
{
    // 1500 participants in two conditions, their trials interleaved: far more groups than the
    // first table of slots, so that it grows many times. Each group's count, mean and SD must be
    // its own trials' and nobody else's, in the order the groups were first seen.
    GroupedTrials groups;
    // A second, simple tally in a sorted map, so the expected values do not come from the hashing
    // under test.
    struct Expected
    {
        qint64 n = 0;
        double sum = 0, squares = 0;
    };
    QMap<std::pair<QString, int>, Expected> expected;
    // The keys in the order of their first trial. The map sorts its keys and so cannot tell this.
    QList<std::pair<QString, int>> order;
    // 4 rounds × 1500 participants × 2 conditions are 12000 trials. Each group gets its four
    // trials in four different rounds, with thousands of other trials between them.
    for (int round = 0; round < 4; ++round) {
        for (int p = 0; p < 1500; ++p) {
            for (int inducing : {60, 120}) {
                RecordedTrial t;
                // 7919 shares no factor with 1500, so each round visits each participant once, in
                // a scrambled order. Names therefore do not arrive sorted, and sorted groups would
                // not pass for groups in order of appearance.
                t.participant = QStringLiteral("P%1").arg((p * 7919) % 1500);
                t.trial = round * 2 + (inducing == 60 ? 1 : 2);
                // Even rounds start from 10 and odd ones from 60, so each group has two trials
                // from either size and is balanced.
                t.startSize = round % 2 ? 60 : 10;
                t.testSide = 30;
                t.inducingSide = inducing;
                // Sizes from 20 to 48 that vary with participant, round and condition, so a trial
                // put into the wrong group is likely to change its sums.
                t.adjustedSize = 20 + (p * 31 + round * 17 + inducing) % 29;
                groups.add(t);
                const std::pair<QString, int> key{t.participant, inducing};
                // This has to come before expected[key], which adds the key when it is missing.
                if (!expected.contains(key))
                    order << key;
                Expected &e = expected[key];
                ++e.n;
                e.sum += *t.adjustedSize;
                // The first factor is made a double before the multiplication, so the product is
                // not computed as an int.
                e.squares += double(*t.adjustedSize) * *t.adjustedSize;
            }
        }
    }
    QCOMPARE(groups.groupCount(), qsizetype(3000));
    for (qsizetype g = 0; g < groups.groupCount(); ++g) {
        // A group's lines end with the one over all its trials; those for single starting sizes
        // come before it.
        const SummaryLine all = groups.lines(g).constLast();
        QCOMPARE((std::pair<QString, int>{all.participant, all.condition.inducingSide}), order[g]);
        const Expected &e = expected[order[g]];
        QCOMPARE(all.n, e.n);
        QCOMPARE(all.mean, e.sum / e.n);
        // Checked before the value is read below: a group of one trial would have no SD.
        QVERIFY(all.sd);
        // The textbook formula with n - 1 is precise enough here, because the sizes are below 50.
        // spreadIsExactForLargeSizes() covers sizes for which it is not.
        QVERIFY(qAbs(*all.sd - std::sqrt((e.squares - e.sum * e.sum / e.n) / (e.n - 1))) < 1e-9);
        QCOMPARE(all.startSizes, (QList<std::int32_t>{10, 60}));
        QVERIFY(all.trials.isEmpty()); // kept only when asked, for the plot
    }
}

// Sizes near 2^31 have squares near 2^62, and three of those add up to about 1.4 × 10^19, past the
// range of a signed 64-bit integer. The sums behind the SD need more room than that to stay exact.
void TestSummary::spreadIsExactForLargeSizes_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QString>("mean");
    QTest::addColumn<QString>("sd");
    // Where Σx² − (Σx)²/n in doubles loses every digit: the sums are exact integers here.
    QTest::newRow("near the largest size, spread 1")
        << QList<int>{2147483645, 2147483646, 2147483647} << "2147483646.00"
        << "1.00";
    // Two equal sizes have a spread of 0, shown as "0.00". That differs from the empty cell of a
    // single trial.
    QTest::newRow("negative sizes, spread 0") << QList<int>{-2147483647, -2147483647} << "-2147483647.00"
                                              << "0.00";
    // The deviations are -1, 0, 0 and 1, so the SD is sqrt(2 / 3) = 0.816.
    QTest::newRow("a small spread on a large mean")
        << QList<int>{1000000000, 1000000001, 1000000001, 1000000002} << "1000000001.00"
        << "0.82";
    QTest::newRow("one trial has no SD") << QList<int>{33} << "33.00"
                                         << "";
}

void TestSummary::spreadIsExactForLargeSizes()
{
    QFETCH(QList<int>, sizes);
    QFETCH(QString, mean);
    QFETCH(QString, sd);
    // The trials are built directly and not read from a file, so that the arithmetic is tested
    // without the reader.
    QList<RecordedTrial> trials;
    for (int k = 0; k < sizes.size(); ++k) {
        RecordedTrial t;
        t.participant = QStringLiteral("P");
        t.trial = k + 1;
        t.startSize = 10;
        t.testSide = 30;
        t.inducingSide = 120;
        t.adjustedSize = sizes[k];
        trials << t;
    }
    const SummaryTable table = participantTable(summarise(trials));
    // All the trials start from 10 px, so row 0 is that size's line and holds all of them.
    QCOMPARE(table.cell(0, "mean"), mean);
    QCOMPARE(table.cell(0, "sd"), sd);
}

void TestSummary::missingCalibrationGivesEmptyCells()
{
    // Only px_per_mm: millimetres, no degrees. Mixed calibrations in one group: neither.
    const QByteArray onlyPx = resultsHeader() + row("P", 1, 10, 40, "4") + row("P", 2, 60, 44, "4");
    // 4 and 5 px/mm in one group: 42 px would be two different lengths, so neither is shown.
    const QByteArray mixed = resultsHeader() + row("P", 1, 10, 40, "4", "573") + row("P", 2, 60, 44, "5", "573");
    // The flag says whether millimetres are expected for that file.
    for (const auto &[data, mm] : {std::pair{onlyPx, true}, std::pair{mixed, false}}) {
        const ResultsReading reading = readResults("f.csv", data);
        QVERIFY(reading.ok());
        const SummaryTable table = participantTable(summarise(reading.trials));
        // The last row is the group's all line.
        const qsizetype all = table.rows.size() - 1;
        QCOMPARE(table.cell(all, "pse_mm").isEmpty(), !mm);
        QCOMPARE(table.cell(all, "ce_mm").isEmpty(), !mm);
        // No degrees in either file, for different reasons: the first has no viewing distance, the
        // second has no single scale.
        QCOMPARE(table.cell(all, "pse_deg"), QString());
        QCOMPARE(table.cell(all, "ce_deg"), QString());
    }
}

void TestSummary::plotPutsMarksWhereTheScaleSays()
{
    // Three trials: from 10 px ending at 36, from 60 px at 40 and 44. PSE (36 + 42) / 2 = 39.
    const QByteArray data = resultsHeader() + row("P", 1, 10, 36) + row("P", 2, 60, 40) + row("P", 3, 60, 44);
    const ResultsReading reading = readResults("f.csv", data);
    QVERIFY(reading.ok());
    const QList<SummaryLine> lines = summarise(reading.trials);
    const QSize size(640, 400);
    // One participant in one condition makes one panel. The layout is computed apart from the
    // drawing, so a test can ask where a mark belongs and then look at that pixel.
    const QList<PlotPanel> panels = layoutPlot(lines, size);
    QCOMPARE(panels.size(), 1);
    const PlotScale &s = panels[0].scale;
    // Half a trial of room on each side: trials 1 to 3 take 0.5 to 3.5, so the first and last
    // markers do not sit on the edge.
    QCOMPARE(s.xMin, 0.5);
    QCOMPARE(s.xMax, 3.5);
    // The sizes from 30 (test side) to 44, padded by 8 % of the span on each side.
    QCOMPARE(s.yMin, 30 - 14 * 0.08);
    // The span is 44 - 30 = 14 and its 8 % are 1.12, which gives 28.88 to 45.12 with 37 in the
    // middle.
    QCOMPARE(s.yMax, 44 + 14 * 0.08);
    // Trial 2 is in the middle of the plot area; 37 px the middle of the size axis.
    QVERIFY(std::abs(s.column(2) - (s.area.left() + s.area.right()) / 2) <= 1);
    // One pixel of difference is allowed because positions are rounded to whole pixels.
    QVERIFY(std::abs((s.column(2) - s.column(1)) - (s.column(3) - s.column(2))) <= 1);
    QVERIFY(std::abs(s.row(37) - (s.area.top() + s.area.bottom()) / 2) <= 1);

    // The same lines and size as for layoutPlot(), so the positions found above apply to this
    // image.
    const QImage image = drawPlot(lines, size);
    QCOMPARE(image.size(), size);
    auto at = [&image](int x, int y) { return QColor(image.pixel(x, y)); };
    // The colour tells the starting size: the first colour for 10 px, the second for 60 px.
    QCOMPARE(at(s.column(1), s.row(36)), markerColour(0));
    QCOMPARE(at(s.column(2), s.row(40)), markerColour(1));
    QCOMPARE(at(s.column(3), s.row(44)), markerColour(1));
    // Nothing is marked where no trial is.
    QCOMPARE(at(s.column(1), s.row(44)), QColor(Qt::white));
    // The two lines run across the plot area at their rows, clear of the markers.
    for (int x : {s.area.left() + 2, s.column(1.5), s.column(2.5)}) {
        // Columns at 1.5 and 2.5 lie halfway between two trials, and the third is just inside the
        // left edge, so no marker can cover the line there.
        QCOMPARE(at(x, s.row(30)), kTestSideColour);
        // 39 is the PSE and not the mean of the three trials, which is 40: a line drawn at the
        // mean would miss this pixel.
        QCOMPARE(at(x, s.row(39)), kPseColour);
        // Two pixels above the line is background again, so the line is thin and not a filled
        // band.
        QCOMPARE(at(x, s.row(39) - 2), QColor(Qt::white));
    }
    // The axes stand just outside the plot area.
    QCOMPARE(at(s.area.left() - 1, s.area.center().y()), QColor(Qt::black));
    QCOMPARE(at(s.area.center().x(), s.area.bottom() + 1), QColor(Qt::black));
}

void TestSummary::readsBothHeaders_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("trial");

    // The condition's name holds a comma, so its cell is quoted in the file and has to be read
    // back as one field.
    TrialRecord design = record("P1", 3, 60, 37, "3.78", "573");
    design.condition = QStringLiteral("large, near");
    design.block = 2;
    design.testOnRight = true;
    design.endedBy = EndedBy::Close;
    design.firstChangeMs = 1200;
    QTest::newRow("current header: a trial of a design, ended by closing")
        << resultsHeader() + design.line()
        << "P1 #3 start 60 test 30 inducing 120 adjusted 37 first 1200 close px 3.78 mm 573 condition "
           "'large, near' block 2 test right";

    TrialRecord practice = record("P2", 1, 10, 12);
    practice.block = 0;
    practice.practice = true;
    // With both changes reset the cells are empty, which must be read as "no change" and not as a
    // change at 0 ms.
    practice.firstChangeMs.reset();
    practice.lastChangeMs.reset();
    QTest::newRow("current header: a practice trial never changed")
        << resultsHeader() + practice.line()
        << "P2 #1 start 10 test 30 inducing 120 adjusted 12 first - next px - mm - condition '' block 0 practice left";

    // Ended by closing, to show that this cell is already in the earlier columns and is read from
    // them.
    TrialRecord old = record("P3", 7, 10, 31, "4", "600");
    old.endedBy = EndedBy::Close;
    // A missing block reads as 1, because 0 is the block of practice trials. The other defaults
    // are no condition, no practice and the test on the left.
    QTest::newRow("previous header: the columns it lacks read as their defaults")
        << previousHeader() + previousRow(old)
        << "P3 #7 start 10 test 30 inducing 120 adjusted 31 first 800 close px 4 mm 600 condition '' block 1 test left";

    // decimalText writes 100000 as 1e+05.
    QTest::newRow("calibration at the ends of its ranges, as the program writes them")
        << resultsHeader() + row("P4", 1, 10, 30, "0.5", "100000")
        << "P4 #1 start 10 test 30 inducing 120 adjusted 30 first 800 next px 0.5 mm 100000 condition '' block 1 "
           "test left";
    // The difference is emptied along with the size it is computed from. The record's 0 never
    // reaches the file, so a dash here proves that empty and 0 are kept apart.
    QTest::newRow("no adjusted size: an empty cell, read as none")
        << resultsHeader() + rowWith(record("P5", 2, 60, 0), {{"adjusted_size", ""}, {"difference", ""}})
        << "P5 #2 start 60 test 30 inducing 120 adjusted - first 800 next px - mm - condition '' block 1 test left";
}

void TestSummary::readsBothHeaders()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, trial);
    const ResultsReading reading = readResults("r.csv", file);
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    // The earlier header is accepted without a word: reading an older file is normal use.
    QCOMPARE(reading.warnings, QStringList());
    QCOMPARE(reading.trials.size(), 1);
    QCOMPARE(describe(reading.trials[0]), trial);
}

void TestSummary::refusesBadFiles_data()
{
    QTest::addColumn<QString>("kind");     // what the file is: bytes, or another kind of file
    QTest::addColumn<QByteArray>("bytes"); // the file's bytes
    QTest::addColumn<QString>("message");  // the error after "FILE:"

    const TrialRecord good = record("P", 1, 10, 33, "4", "573");
    // One cell is changed in a row that is otherwise good, so a refusal can come from that cell
    // alone.
    auto bad = [&](const char *name, const QString &column, const QString &value, const QString &message) {
        QTest::newRow(name) << "bytes" << resultsHeader() + rowWith(good, {{column, value}}) << message;
    };
    // Built from a character because a NUL inside a string literal would end the text there.
    const QString nul(QChar(u'\0'));

    // Opening a FIFO for reading waits until someone writes to it. The kind of file must therefore
    // be checked before an ordinary open, or the reader would hang.
    QTest::newRow("a FIFO made with mkfifo") << "fifo" << QByteArray() << "0: not a regular file";
    QTest::newRow("/dev/zero, which never ends") << "/dev/zero" << QByteArray() << "0: not a regular file";
    QTest::newRow("a folder") << "folder" << QByteArray() << "0: not a regular file";
    // 70 × 1024 = 71680 bytes in the participant's cell alone, above the limit of 65536. The
    // header is fine, so the limit is seen to apply to later lines too.
    QTest::newRow("a 70 KiB line") << "bytes"
                                   << resultsHeader() + rowWith(good, {{"participant", QString(70 * 1024, u'x')}})
                                   << "2: line longer than 65536 bytes";
    // Far more than any memory: a reader that read the file before checking it would fail.
    QTest::newRow("a 1 TiB file without a line end (sparse)")
        << "sparse" << QByteArray() << "1: line longer than 65536 bytes";

    // Number conversion that works on C strings would stop at the NUL and take "3". The message
    // shows the character as \x00, where a raw NUL could cut the text off.
    bad("NUL inside adjusted_size", "adjusted_size", "3" + nul, "2: adjusted_size '3\\x00' is not an integer");
    bad("NUL inside trial", "trial", "1" + nul, "2: trial '1\\x00' is not a trial number");
    bad("NUL inside px_per_mm", "px_per_mm", "4" + nul, "2: px_per_mm '4\\x00' is not a positive number");
    // The three size columns share one check and one message, which names the columns but not the
    // value.
    bad("NUL inside start_size", "start_size", "10" + nul,
        "2: start_size, test_side and inducing_side must be integers");
    // Qt's own number conversion ignores spaces around a number, so the reader has to be stricter
    // than a bare toInt().
    bad("a space after a number", "adjusted_size", "33 ", "2: adjusted_size '33 ' is not an integer");
    bad("a plus sign", "test_side", "+30", "2: start_size, test_side and inducing_side must be integers");
    bad("an escape sequence is shown, not sent to the terminal", "adjusted_size", "\x1b[2J",
        "2: adjusted_size '\\x1B[2J' is not an integer");
    // The limits belong to the range: 0.5 is read in readsBothHeaders_data() and 0.49 is refused
    // here.
    bad("px_per_mm below 0.5", "px_per_mm", "0.49", "2: px_per_mm '0.49' is outside the range 0.5 to 100");
    bad("px_per_mm above 100", "px_per_mm", "100.5", "2: px_per_mm '100.5' is outside the range 0.5 to 100");
    // Zero gets the message for a value that is not positive, so that check comes before the one
    // for the range.
    bad("px_per_mm zero", "px_per_mm", "0", "2: px_per_mm '0' is not a positive number");
    bad("viewing_distance_mm below 50", "viewing_distance_mm", "49.9",
        "2: viewing_distance_mm '49.9' is outside the range 50 to 100000");
    // The exponent form is understood, since the program writes it too; the value is refused for
    // its size, not for its spelling.
    bad("viewing_distance_mm above 100000", "viewing_distance_mm", "1e+06",
        "2: viewing_distance_mm '1e+06' is outside the range 50 to 100000");
    bad("viewing_distance_mm not a number", "viewing_distance_mm", "far",
        "2: viewing_distance_mm 'far' is not a positive number");
    bad("first_change_ms negative", "first_change_ms", "-5", "2: first_change_ms '-5' is not a number of milliseconds");
    bad("ended_by neither next nor close", "ended_by", "quit", "2: ended_by 'quit' is neither next nor close");
    // Block 0 is valid, as practice trials use it, so the check begins below 0.
    bad("block negative", "block", "-1", "2: block '-1' is not a block number");
    bad("practice neither 0 nor 1", "practice", "2", "2: practice '2' is neither 0 nor 1");
    bad("test_position neither left nor right", "test_position", "up",
        "2: test_position 'up' is neither left nor right");

    // The row's CRLF is chopped before a field is added: 38 + 1 = 39. Too many fields is an error,
    // while too few is taken for a row cut short and gives a warning, since a crash can shorten a
    // row but not lengthen it.
    QTest::newRow("a row with more fields than the header")
        << "bytes" << resultsHeader() + good.line() + good.line().chopped(2) + ",extra\r\n"
        << "3: 39 fields, expected 38";
    // The header decides how many fields a row has, so a current row is not accepted by its length
    // alone.
    QTest::newRow("a current row under the previous header")
        << "bytes" << previousHeader() + good.line() << "2: 38 fields, expected 24";
    // The names are all there but two have changed places. The header is compared in order,
    // because cells are found by position.
    QStringList swapped = resultsColumns();
    swapped.swapItemsAt(6, 7);
    QTest::newRow("the right columns in another order")
        << "bytes" << csvRecord(swapped) + good.line() << "1: not a results file of this program (the header differs)";
    // A header between the two known ones is refused; there is no guessing by column names.
    QTest::newRow("the previous header and one more column")
        << "bytes" << csvRecord(resultsHeaders().first() + QStringList{"display"})
        << "1: not a results file of this program (the header differs)";
}

void TestSummary::refusesBadFiles()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString path = dir.filePath("bad.csv");
    if (kind == "bytes") {
        QVERIFY(writeFileBytes(path, bytes));
        // The bytes in memory and the file read piece by piece give the same answer.
        const ResultsReading inMemory = readResults(path, bytes);
        // The in-memory reader must give the same error as the file reader further down, and no
        // trials, not even the good ones that came before the fault.
        QCOMPARE(inMemory.error, path + u':' + message);
        QVERIFY(inMemory.trials.isEmpty());
    } else if (kind == "fifo") {
        QVERIFY(makeFifo(path));
    } else if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("bad.csv"));
    } else if (kind == "sparse") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // resize() sets the length without writing data, so the file takes almost no disk space.
        // The 1 must be a 64-bit value, as shifting an int by 40 is undefined.
        QVERIFY2(file.resize(qint64(1) << 40), qPrintable(file.errorString()));
    } else {
        // For a kind that is none of the above, the kind is itself the path: /dev/zero.
        path = kind;
    }
    const ResultsReading reading = readResultsFile(path);
    QCOMPARE(reading.error, path + u':' + message);
    QVERIFY(reading.trials.isEmpty());
}

void TestSummary::longestLineIsRead()
{
    // The limit is on a line's bytes without its CRLF: 65536 is read, 65537 is not.
    const TrialRecord r = record("P", 1, 10, 33);
    // The bytes that are not the participant's name: the line without its two end bytes and
    // without the one-letter name. A name of (length - rest) letters then fills the line to the
    // wanted length.
    const qsizetype rest = r.line().size() - 2 - r.participant.size();
    for (const qsizetype length : {kMaxResultsLineBytes, kMaxResultsLineBytes + 1}) {
        // The letter x is one byte in UTF-8 and needs no quoting, so letters and bytes stay equal
        // in number.
        const QByteArray line = rowWith(r, {{"participant", QString(length - rest, u'x')}});
        // Guards the test itself: if a column changes, this shows it before the limit is blamed.
        QCOMPARE(line.size() - 2, length);
        QTemporaryDir dir;
        const QString path = dir.filePath("long.csv");
        QVERIFY(writeFileBytes(path, resultsHeader() + line));
        const ResultsReading reading = readResultsFile(path);
        if (length == kMaxResultsLineBytes) {
            QVERIFY2(reading.ok(), qPrintable(reading.error));
            QCOMPARE(reading.trials.size(), 1);
        } else {
            QCOMPARE(reading.error, path + ":2: line longer than 65536 bytes");
        }
    }
}

void TestSummary::rowsCutShortAreLeftOut_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QList<int>>("trials"); // the trial numbers read

    // A crash can leave a row unfinished, and a later run can go on writing after it. Such rows
    // are skipped with a warning, and the whole rows on both sides are kept.
    const QByteArray one = row("P", 1, 10, 33), two = row("P", 2, 60, 37);
    // %1 takes the line and %2 the reason. The first arg() call fills %1, so the line has to come
    // first.
    const QString warning = QStringLiteral("f.csv:%1: warning: %2; a row cut short, left out");
    QTest::newRow("the last row cut short by a crash, no line end")
        << resultsHeader() + one + two + "P,1,2" << QStringList{warning.arg(4).arg("3 fields, expected 38")}
        << QList<int>{1, 2};
    // The short row has a line end of its own, so the next run's row starts on a new line and is
    // read.
    QTest::newRow("a row cut short and closed, then the next run's rows")
        << resultsHeader() + one + "P,1,2\r\n" + two << QStringList{warning.arg(3).arg("3 fields, expected 38")}
        << QList<int>{1, 2};
    // Chopping four bytes takes the CRLF and the last two letters of "adjustment", the last cell.
    // The row still has 38 fields, so counting them is not enough: the last cell must also be a
    // whole known word.
    QTest::newRow("cut inside the last cell")
        << resultsHeader() + one + two.chopped(4) + "\r\n" + row("P", 3, 10, 30)
        << QStringList{warning.arg(3).arg("method 'adjustme' is cut short")} << QList<int>{1, 3};
    // Twelve bytes are the CRLF and the ten letters of "adjustment". The row ends in a comma, and
    // its last cell exists but is empty.
    QTest::newRow("cut just after the last comma")
        << resultsHeader() + one + two.chopped(12) << QStringList{warning.arg(3).arg("method '' is cut short")}
        << QList<int>{1};
    // A line without any comma counts as one empty field.
    QTest::newRow("an empty line") << resultsHeader() + one + "\r\n" + two
                                   << QStringList{warning.arg(3).arg("1 fields, expected 38")} << QList<int>{1, 2};
    // The count in the message is that of the file's own header, 24 here.
    QTest::newRow("previous header: a row cut short")
        << previousHeader() + previousRow(record("P", 1, 10, 33)) + "P,1"
        << QStringList{warning.arg(3).arg("2 fields, expected 24")} << QList<int>{1};

    QByteArray many = resultsHeader() + one;
    QStringList first10;
    for (int k = 0; k < 12; ++k) {
        many += "P,9\r\n";
        if (k < kMaxLeftOutWarnings)
            first10 << warning.arg(k + 3).arg("2 fields, expected 38");
    }
    QTest::newRow("many rows cut short: ten lines, then a count")
        << many + two << first10 + QStringList{"f.csv: warning: 2 more rows cut short, left out"} << QList<int>{1, 2};
}

void TestSummary::rowsCutShortAreLeftOut()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, warnings);
    QFETCH(QList<int>, trials);
    const ResultsReading reading = readResults("f.csv", file);
    // Rows cut short do not make the reading fail: it is ok, with warnings.
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    QCOMPARE(reading.warnings, warnings);
    QList<int> read;
    for (const RecordedTrial &t : reading.trials)
        read << t.trial;
    QCOMPARE(read, trials);
}

void TestSummary::largeFileReadInPiecesAsAWhole()
{
    // Far more than one piece: the file reader parses it in batches of whole records. Every other
    // row begins with a byte order mark (kept: only the file's first bytes may be one), the rest
    // are quoted, holding a comma or quote marks; line numbers must still be the file's.
    const QStringList participants{QStringLiteral("\uFEFFP"), QStringLiteral("two, three"), QStringLiteral("\uFEFFP"),
                                   "\"q\",x"};
    QByteArray data = resultsHeader();
    QStringList expected;
    for (int k = 1; k <= 10000; ++k) {
        // The names take turns by k modulo 4, so even k gives the name with the byte order mark.
        // The number makes each name different, so a lost, doubled or misplaced row shows in the
        // comparison.
        const QString participant = participants[k % participants.size()] + QString::number(k);
        data += row(participant, k, 10, 30 + k % 7);
        expected << participant;
    }
    // Guards the test itself: a small file might fit into one piece and prove nothing.
    QVERIFY(data.size() > 1024 * 1024);
    QTemporaryDir dir;
    const QString path = dir.filePath("large.csv");
    QVERIFY(writeFileBytes(path, data));
    // The same bytes read both ways. The names from the pieces are compared with the list built
    // above, the number of trials with the reading in memory.
    const ResultsReading whole = readResults(path, data);
    const ResultsReading pieces = readResultsFile(path);
    QVERIFY2(pieces.ok(), qPrintable(pieces.error));
    QStringList read;
    for (const RecordedTrial &t : pieces.trials)
        read << t.participant;
    QCOMPARE(read, expected);
    QCOMPARE(pieces.trials.size(), whole.trials.size());

    // A fault at the end is named by its line in the file: one more than the line feeds before it.
    const QByteArray faulty = data + rowWith(record("P", 1, 10, 30), {{"adjusted_size", "x"}});
    QVERIFY(writeFileBytes(path, faulty));
    const QString message =
        QStringLiteral("%1:%2: adjusted_size 'x' is not an integer").arg(path).arg(data.count('\n') + 1);
    // Both readers must name the same line, although one of them counts across pieces.
    QCOMPARE(readResultsFile(path).error, message);
    QCOMPARE(readResults(path, faulty).error, message);
}

void TestSummary::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program's path
    QTest::addColumn<int>("action");            // SummaryAction
    QTest::addColumn<QString>("expected");      // the options read, the error, or the text's first line

    // The actions are kept as plain integers in the table, and commandLine() compares them as
    // such.
    const int run = int(SummaryAction::Run), error = int(SummaryAction::Error), help = int(SummaryAction::Help),
              version = int(SummaryAction::Version);
    // Options may stand between the files, and the files keep their order.
    QTest::newRow("files and every option")
        << QStringList{"a.csv", "--participant", "P01",   "--csv",       "s.csv",
                       "b.csv", "--plot",        "p.png", "--plot-size", "1200x800"}
        << run << "files a.csv,b.csv participant P01 csv s.csv plot p.png size 1200x800";
    // The dashes are values that were not given; 900x560 is the plot's default size.
    QTest::newRow("one file and the defaults")
        << QStringList{"a.csv"} << run << "files a.csv participant - csv - plot - size 900x560";
    // An empty name is a real filter and not the same as no filter. The expected text shows
    // nothing between two spaces, where a missing option would show a dash.
    QTest::newRow("an empty participant is one too")
        << QStringList{"--participant", "", "a.csv"} << run << "files a.csv participant  csv - plot - size 900x560";
    // After "--" even a word that looks like an option is a file name.
    QTest::newRow("-- ends the options") << QStringList{"--", "--csv"} << run
                                         << "files --csv participant - csv - plot - size 900x560";
    // Both limits of the size are accepted; values one below or above are refused further down.
    QTest::newRow("smallest plot size") << QStringList{"--plot-size", "200x150", "a.csv"} << run
                                        << "files a.csv participant - csv - plot - size 200x150";
    QTest::newRow("largest plot size") << QStringList{"--plot-size", "10000x10000", "a.csv"} << run
                                       << "files a.csv participant - csv - plot - size 10000x10000";

    QTest::newRow("-h: the usage names zelqor-summary, not the path")
        << QStringList{"-h"} << help << "Usage: zelqor-summary [options] FILE...";
    // Help wins over the files, so nothing is read or summarised.
    QTest::newRow("--help with files") << QStringList{"a.csv", "--help"} << help
                                       << "Usage: zelqor-summary [options] FILE...";
    QTest::newRow("--version") << QStringList{"--version"} << version << "zelqor-summary " ZELQOR_VERSION;

    // Qt's parser brings --help-all along with its ready-made help option. Refusing it here shows
    // that the tool defines its own.
    QTest::newRow("--help-all is not offered") << QStringList{"--help-all"} << error << "Unknown option 'help-all'.";
    // A single dash starts a group of one-letter options, so "-platform" is read as eight of them.
    // The "xcb" after it would be a file name.
    QTest::newRow("Qt's -platform is not read")
        << QStringList{"-platform", "xcb", "a.csv"} << error << "Unknown options: p, l, a, t, f, o, r, m.";
    // A repeated option is refused rather than letting the last one win, even when both values are
    // the same, as the next row shows.
    QTest::newRow("a repeated option") << QStringList{"--csv", "a.csv", "--csv", "b.csv", "c.csv"} << error
                                       << "option --csv is given more than once";
    QTest::newRow("a repeated option with the same value")
        << QStringList{"--participant", "P", "--participant", "P", "c.csv"} << error
        << "option --participant is given more than once";
    QTest::newRow("no file") << QStringList{"--csv", "s.csv"} << error << "no results file given";
    QTest::newRow("a missing value") << QStringList{"a.csv", "--plot"} << error << "Missing value after '--plot'.";
    // An empty name can only be a mistake, so it is refused and not taken for "no CSV".
    QTest::newRow("an empty output name") << QStringList{"--csv", "", "a.csv"} << error << "--csv: not a file name";

    // The expected text has the fixed order closed, untouched, practice, whatever order was typed,
    // because it is built from three flags.
    QTest::newRow("--include, any subset in any order")
        << QStringList{"--include", "practice,closed", "a.csv"} << run
        << "files a.csv participant - csv - plot - size 900x560 include closed,practice";
    QTest::newRow("--include all three")
        << QStringList{"--include", "untouched,practice,closed", "a.csv"} << run
        << "files a.csv participant - csv - plot - size 900x560 include closed,untouched,practice";
    QTest::newRow("--include an unknown word") << QStringList{"--include", "closed,late", "a.csv"} << error
                                               << "--include: 'late' is none of closed, untouched, practice";
    // The comma after "closed" makes a second, empty word, which is refused and not skipped.
    QTest::newRow("--include an empty word") << QStringList{"--include", "closed,", "a.csv"} << error
                                             << "--include: '' is none of closed, untouched, practice";
    QTest::newRow("--across with the default level")
        << QStringList{"--across", "a.csv"} << run
        << "files a.csv participant - csv - plot - size 900x560 across level 0.95";
    // Different spellings of one number read the same: "0.90" and ".9" both print as 0.9.
    for (const char *level : {"0.90", ".9", "0.999"})
        QTest::addRow("--level %s", level) << QStringList{"--across", "--level", level, "a.csv"} << run
                                           << "files a.csv participant - csv - plot - size 900x560 across level " +
                                                  QString::number(QString(level).toDouble());
    // Both ends are excluded: an interval at level 0 has no width, and one at level 1 has no
    // bounds. "95" is refused so that a percentage is not misread, and "1e-1" because only plain
    // decimals are accepted, although its value would be in range.
    for (const char *level : {"0", "1", "1.5", "95", "-0.5", "0.9x", "", "nan", "1e-1"})
        QTest::addRow("--level %s", level)
            << QStringList{"--across", "--level", level, "a.csv"} << error
            << QStringLiteral("--level: '%1' is not a number between 0 and 1, such as 0.95").arg(level);
    // An option that would have no effect is an error, so that the user does not believe it was
    // applied.
    QTest::newRow("--level without --across")
        << QStringList{"--level", "0.9", "a.csv"} << error << "--level goes with --across";
    // The format follows from the ending of the name. PNG is the default, so the expected text
    // mentions SVG alone.
    QTest::newRow("the plot's format by its name: svg")
        << QStringList{"--plot", "out.svg", "a.csv"} << run
        << "files a.csv participant - csv - plot out.svg size 900x560 as svg";
    QTest::newRow("the plot's format by its name: upper-case PNG")
        << QStringList{"--plot", "OUT.PNG", "a.csv"} << run
        << "files a.csv participant - csv - plot OUT.PNG size 900x560";
    // The very end of the name counts: ".png.txt" does not pass, nor does "svg" without a dot.
    for (const char *name : {"out.jpg", "out", "out.png.txt", "svg"})
        QTest::addRow("--plot %s", name) << QStringList{"--plot", name, "a.csv"} << error
                                         << QStringLiteral("--plot: '%1' ends neither in .png nor in .svg").arg(name);
    QTest::newRow("--plot-y ce-pct")
        << QStringList{"--across", "--plot", "p.svg", "--plot-y", "ce-pct", "a.csv"} << run
        << "files a.csv participant - csv - plot p.svg size 900x560 across level 0.95 as svg y ce-pct";
    // "pse" is the default quantity, so naming it leaves no trace in the expected text.
    QTest::newRow("--plot-y pse") << QStringList{"--across", "--plot", "p.png", "--plot-y", "pse", "a.csv"} << run
                                  << "files a.csv participant - csv - plot p.png size 900x560 across level 0.95";
    QTest::newRow("--plot-y something else") << QStringList{"--across", "--plot", "p.png", "--plot-y", "ce", "a.csv"}
                                             << error << "--plot-y: 'ce' is neither pse nor ce-pct";
    // The quantity needs both --across and --plot; this row and the next leave out one of them
    // each and get the same message.
    QTest::newRow("--plot-y without --across") << QStringList{"--plot", "p.png", "--plot-y", "ce-pct", "a.csv"} << error
                                               << "--plot-y goes with --across and --plot";
    QTest::newRow("--plot-y without --plot")
        << QStringList{"--across", "--plot-y", "ce-pct", "a.csv"} << error << "--plot-y goes with --across and --plot";
    // One pixel below either minimum, one above the maximum, then shapes that a loose number
    // parser would let through: a third number, spaces, a plus sign.
    for (const char *size : {"199x150", "200x149", "10001x600", "900x560x2", "900 x 560", "+900x560"})
        QTest::addRow("plot size %s", size)
            << QStringList{"--plot-size", size, "a.csv"} << error
            << QStringLiteral("--plot-size: '%1' is not WIDTHxHEIGHT from 200x150 to 10000x10000").arg(size);
}

void TestSummary::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, expected);
    // The folder has a space in its name. Only the last part of the path may appear in the usage
    // text.
    const QString program = QStringLiteral("/opt/lab tools/bin/zelqor-summary");
    const SummaryCommandLine line = parseSummaryCommandLine(QStringList{program} + arguments);
    QCOMPARE(int(line.action), action);
    // Whatever the outcome, the usage names the tool as typed, and offers none of Qt's options.
    QVERIFY2(line.usage.startsWith("Usage: zelqor-summary [options] FILE...\n"), qPrintable(line.usage));
    QVERIFY(!line.usage.contains(program));
    QVERIFY(!line.usage.contains("help-all"));
    QVERIFY(line.usage.contains("--plot-size <WxH>"));
    switch (line.action) {
    case SummaryAction::Run: {
        const SummaryOptions &o = line.options;
        // The options are put into one line so that a row can state all of them. value_or("-")
        // tells a missing participant from an empty one.
        QString read = QStringLiteral("files %1 participant %2 csv %3 plot %4 size %5x%6")
                           .arg(o.files.join(u','), o.participant.value_or("-"), o.csvPath.isEmpty() ? "-" : o.csvPath,
                                o.plotPath.isEmpty() ? "-" : o.plotPath, QString::number(o.plotSize.width()),
                                QString::number(o.plotSize.height()));
        // What the options of the summary across participants read, only where not the default.
        QStringList included;
        for (const auto &[on, name] :
             {std::pair{o.include.closed, "closed"}, std::pair{o.include.untouched, "untouched"},
              std::pair{o.include.practice, "practice"}})
            if (on)
                included << QLatin1String(name);
        if (!included.isEmpty())
            read += " include " + included.join(u',');
        if (o.across)
            read += " across level " + QString::number(o.level);
        if (o.plotFormat == PlotFormat::Svg)
            read += " as svg";
        if (o.plotQuantity == PlotQuantity::ConstantErrorPercent)
            read += " y ce-pct";
        QCOMPARE(read, expected);
        break;
    }
    case SummaryAction::Error:
        QCOMPARE(line.text, expected);
        break;
    case SummaryAction::Help:
        // Help prints the usage itself, with nothing added; its first line is then compared with
        // the row.
        QCOMPARE(line.text, line.usage);
        QCOMPARE(line.text.section(u'\n', 0, 0), expected);
        break;
    case SummaryAction::Version:
        QCOMPARE(line.text, expected + u'\n');
        break;
    }
}

void TestSummary::badInput_data()
{
    QTest::addColumn<QString>("kind"); // bytes, missing, fifo
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    const QByteArray good = row("P", 1, 10, 33);
    // The same message for different files: another header, an empty file and a file with an odd
    // name.
    const QString otherHeader = QStringLiteral("not a results file of this program (the header differs)");
    QTest::newRow("another header") << "bytes"
                                    << "bad.csv" << QByteArray("a,b\r\n1,2\r\n") << "bad.csv:1: " + otherHeader;
    QTest::newRow("empty file") << "bytes"
                                << "bad.csv" << QByteArray() << "bad.csv:1: " + otherHeader;
    QTest::newRow("row with more fields than the header")
        << "bytes"
        << "bad.csv" << resultsHeader() + good + good.chopped(2) + ",x\r\n"
        << "bad.csv:3: 39 fields, expected 38";
    QTest::newRow("adjusted size not an integer")
        << "bytes"
        << "bad.csv" << resultsHeader() + rowWith(record("P", 1, 10, 33), {{"adjusted_size", "3x"}})
        << "bad.csv:2: adjusted_size '3x' is not an integer";
    QTest::newRow("not UTF-8") << "bytes"
                               << "bad.csv" << resultsHeader() + QByteArray("\xff") + good
                               << "bad.csv:2: not UTF-8 text";
    QTest::newRow("trial 0") << "bytes"
                             << "bad.csv" << resultsHeader() + rowWith(record("P", 1, 10, 33), {{"trial", "0"}})
                             << "bad.csv:2: trial '0' is not a trial number";
    // The "missing" kind makes no file at all. No line could be read, hence the 0.
    QTest::newRow("missing file") << "missing"
                                  << "missing.csv" << QByteArray() << "missing.csv:0: no such file";
    // A message built by filling markers one after another would replace the "%2" in the file's
    // name by the next value. The name has to come through unchanged.
    QTest::newRow("name that looks like a placeholder")
        << "bytes"
        << "%2.csv" << QByteArray("a,b\r\n") << "%2.csv:1: " + otherHeader;
    // A tool that simply opened the FIFO would wait for a writer until the guard in runTool()
    // stopped it.
    QTest::newRow("a FIFO no one writes to") << "fifo"
                                             << "pipe.csv" << QByteArray() << "pipe.csv:0: not a regular file";
}

void TestSummary::badInput()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // A good file goes first on the command line. One bad input must stop the whole run, not just
    // drop that file.
    QVERIFY(writeFileBytes(dir.filePath("good.csv"), fixture()));
    if (kind == "bytes")
        QVERIFY(writeFileBytes(dir.filePath(name), text));
    else if (kind == "fifo")
        QVERIFY(makeFifo(dir.filePath(name)));
    const ToolRun run = runTool({"good.csv", name, "--csv", "out.csv", "--plot", "out.png"}, dir.path());
    // Exit code 2 is for input or arguments that are refused. Code 1 means that the input was read
    // but there is nothing to show.
    QCOMPARE(run.exitCode, 2);
    // The message starts with the file and line, without the program's name before it.
    QCOMPARE(run.err, message + u'\n');
    // No partial table: the trials of the good file are not printed either.
    QCOMPARE(run.out, QString());
    // Nothing written.
    QVERIFY(!QFile::exists(dir.filePath("out.csv")));
    QVERIFY(!QFile::exists(dir.filePath("out.png")));
}

void TestSummary::rowCutShortIsReportedAndTheRestSummarised()
{
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("whole.csv"), fixture()));
    QVERIFY(writeFileBytes(dir.filePath("cut.csv"), fixture() + "P1,6,2026-12-16T09:0"));
    // The run on the whole file is the measure: the cut file must give the same table and the same
    // later warnings.
    const ToolRun whole = runTool({"whole.csv"}, dir.path());
    const ToolRun cut = runTool({"cut.csv", "--csv", "out.csv"}, dir.path());
    QCOMPARE(cut.exitCode, 0);
    QCOMPARE(whole.exitCode, 0);
    // The summary's own warnings (被験者Ｂ's one starting size) follow the reader's.
    QCOMPARE(cut.err, "cut.csv:8: warning: 3 fields, expected 38; a row cut short, left out\n" + whole.err);
    QCOMPARE(cut.out, whole.out);
    QVERIFY(QFile::exists(dir.filePath("out.csv")));
}

// Writing over an input, or writing two outputs to one file, would destroy data. The rows try ways
// to reach that by other names, and also outputs that are no regular files.
void TestSummary::refusedOutputs_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("--csv is an input") << QStringList{"a.csv", "--csv", "a.csv"}
                                       << "--csv a.csv: the same file as the input a.csv";
    // A plot's name ends in .png or .svg, whatever it leads to.
    QTest::newRow("--plot is an input through a link") << QStringList{"a.csv", "b.csv", "--plot", "link-to-b.png"}
                                                       << "--plot link-to-b.png: the same file as the input b.csv";
    // The file does not exist yet, so it has no identity on the disk to compare: the two spellings
    // of its path have to be recognised as one.
    QTest::newRow("--csv and --plot name one new file")
        << QStringList{"a.csv", "--csv", "out.png", "--plot", "./out.png"}
        << "--plot ./out.png: the same file as --csv out.png";
    // Now the file exists and the second name takes a detour through a folder.
    QTest::newRow("--csv and --plot name one file that exists")
        << QStringList{"a.csv", "--csv", "old.svg", "--plot", "folder/../old.svg"}
        << "--plot folder/../old.svg: the same file as --csv old.svg";
    // Replacing a FIFO by a file, or writing into it, would disturb whatever uses it.
    QTest::newRow("--csv is a FIFO") << QStringList{"a.csv", "--csv", "pipe"} << "--csv pipe: not a regular file";
    QTest::newRow("--plot is a folder") << QStringList{"a.csv", "--plot", "plots.svg"}
                                        << "--plot plots.svg: not a regular file";
    // bad.csv has a wrong header, but the message is about the output. Outputs are thus checked
    // before inputs are read, so a long reading is not wasted.
    QTest::newRow("refused before the inputs are read")
        << QStringList{"bad.csv", "--csv", "pipe"} << "--csv pipe: not a regular file";
    // As root, a tool that writes a new file and renames it over the old one would replace the
    // device for the whole machine.
    QTest::newRow("--csv /dev/null, as root")
        << QStringList{"a.csv", "--csv", "/dev/null"} << "--csv /dev/null: not a regular file";
}

void TestSummary::refusedOutputs()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Only root could replace /dev/null; anyone else is refused by the system whatever the tool does.
    if (arguments.contains("/dev/null") && ::geteuid() != 0)
        QSKIP("only as root");
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("a.csv"), fixture()));
    QVERIFY(writeFileBytes(dir.filePath("b.csv"), fixture()));
    QVERIFY(writeFileBytes(dir.filePath("bad.csv"), "a,b\r\n"));
    QVERIFY(writeFileBytes(dir.filePath("old.svg"), "old"));
    // The target is a relative name, which the system looks up from the link's own folder. The
    // link is called .png so that the check of the plot's ending lets it through.
    QVERIFY(QFile::link("b.csv", dir.filePath("link-to-b.png")));
    QVERIFY(makeFifo(dir.filePath("pipe")));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QVERIFY(QDir(dir.path()).mkdir("plots.svg"));
    // The list of entries before the run. It is compared afterwards to show that nothing was added
    // or removed, temporary files included.
    const QStringList before = dirEntries(dir.path());

    const ToolRun run = runTool(arguments, dir.path());

    // The word struct is needed because a function is also called stat.
    struct stat nullStat
    {
    };
    // Looked at straight after the run and before any check, because a failed check returns at
    // once and would skip the repair below.
    const bool nullIsDevice = ::stat("/dev/null", &nullStat) == 0 && S_ISCHR(nullStat.st_mode);
    if (!nullIsDevice && ::geteuid() == 0) {
        // Put back what every program on this machine needs before failing.
        ::unlink("/dev/null");
        ::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3));
        ::chmod("/dev/null", 0666);
    }
    QVERIFY(nullIsDevice);
    // The arguments are refused like bad input, with code 2, and here the message carries the
    // program's name.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, "zelqor-summary: " + message + u'\n');
    QCOMPARE(run.out, QString());
    QCOMPARE(dirEntries(dir.path()), before);
    // The contents are compared too: a file emptied or rewritten in place would keep its name in
    // the list.
    QCOMPARE(readFileBytes(dir.filePath("a.csv")), fixture());
    QCOMPARE(readFileBytes(dir.filePath("b.csv")), fixture());
    QCOMPARE(readFileBytes(dir.filePath("old.svg")), QByteArray("old"));
    // The link must still be a link and not have been replaced by a plot; b.csv behind it was
    // checked above.
    QVERIFY(QFileInfo(dir.filePath("link-to-b.png")).isSymLink());
    struct stat fifoStat
    {
    };
    QVERIFY(::stat(QFile::encodeName(dir.filePath("pipe")).constData(), &fifoStat) == 0 && S_ISFIFO(fifoStat.st_mode));
}

void TestSummary::sameFileTwiceIsReadOnce_data()
{
    QTest::addColumn<QString>("again"); // the second name of a.csv
    // Four ways to name one file twice. The two links cannot be recognised by comparing the text
    // of the paths.
    QTest::newRow("the same name twice") << "a.csv";
    QTest::newRow("the name with ./") << "./a.csv";
    QTest::newRow("a hard link") << "hard.csv";
    QTest::newRow("a symbolic link") << "soft.csv";
}

void TestSummary::sameFileTwiceIsReadOnce()
{
    QFETCH(QString, again);
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("a.csv"), fixture()));
    // A hard link is a second name for the same file with no path to follow, so it can only be
    // recognised by the file's identity on the disk.
    QCOMPARE(::link(QFile::encodeName(dir.filePath("a.csv")).constData(),
                    QFile::encodeName(dir.filePath("hard.csv")).constData()),
             0);
    QVERIFY(QFile::link("a.csv", dir.filePath("soft.csv")));
    // The run with one name is the measure for the table and for the warnings that follow.
    const ToolRun once = runTool({"a.csv"}, dir.path());
    const ToolRun twice = runTool({"a.csv", again}, dir.path());
    QCOMPARE(twice.exitCode, 0);
    // The warning names the repeat as it was typed and comes before the summary's own warnings.
    QCOMPARE(twice.err,
             QStringLiteral("zelqor-summary: warning: %1 is the same file as a.csv; it is read once\n").arg(again) +
                 once.err);
    // A second reading would double n and change the SDs, while the means stayed the same: the
    // comparison of the whole output catches that.
    QCOMPARE(twice.out, once.out); // n and every mean as from one copy
}

void TestSummary::headerOnlyHasNoTrials()
{
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("empty.csv"), resultsHeader()));
    const ToolRun run = runTool({"empty.csv"}, dir.path());
    // A file without trials is valid, so the code is 1 and not 2, and the message goes to the
    // error output with no empty table.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("zelqor-summary: no trial to count: the files hold no trial\n"));
    QCOMPARE(run.out, QString());
}

void TestSummary::participantFilter()
{
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("session.csv"), fixture()));
    const ToolRun run =
        runTool({"--participant", QStringLiteral("被験者Ｂ"), "session.csv", "--plot", "p.png"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    // The header, the line for 10 px and the all line: this participant has one starting size.
    QCOMPARE(run.out.split(u'\n', Qt::SkipEmptyParts).size(), 3);
    QVERIFY(!run.out.contains("P1"));
    // A PNG of the default size, which shows that a plot is drawn even when no group is balanced.
    const QImage plot(dir.filePath("p.png"));
    QCOMPARE(plot.size(), QSize(900, 560));
}

void TestSummary::panelsShareOneScaleAndKeepTheirLegendsOut()
{
    // P sets 36 and 44 at test side 30; Q sets 20 and 25 at test side 22: both panels span 20 to 44,
    // padded by 8 % of that span, so that a size is at the same height in either.
    const QByteArray data = resultsHeader() + row("P", 1, 10, 36) + row("P", 2, 60, 44) +
                            row("Q", 1, 10, 20, {}, {}, 22) + row("Q", 2, 60, 25, {}, {}, 22);
    const ResultsReading reading = readResults("f.csv", data);
    QVERIFY(reading.ok());
    const QList<SummaryLine> lines = summarise(reading.trials);
    const QSize size(900, 400);
    const QList<PlotPanel> panels = layoutPlot(lines, size);
    // One panel for each participant. Their test sides differ, so each panel has its own line for
    // it.
    QCOMPARE(panels.size(), 2);
    const QImage image = drawPlot(lines, size);
    for (const PlotPanel &p : panels) {
        // The span is 44 - 20 = 24 and its 8 % are 1.92, so both panels run from 18.08 to 45.92
        // although P has no value below 30.
        QCOMPARE(p.scale.yMin, 20 - 24 * 0.08);
        QCOMPARE(p.scale.yMax, 44 + 24 * 0.08);
        // The legend is beside the data, inside its panel, and it is drawn there.
        QVERIFY(p.legend.left() > p.scale.area.right());
        QVERIFY(p.frame.contains(p.legend));
        // The second size's colour is looked for anywhere in the legend, so the test does not
        // depend on where exactly the sample is drawn.
        bool legendDrawn = false;
        for (int y = p.legend.top(); y <= p.legend.bottom(); ++y)
            for (int x = p.legend.left(); x <= p.legend.right(); ++x)
                legendDrawn = legendDrawn || QColor(image.pixel(x, y)) == markerColour(1);
        QVERIFY(legendDrawn);
    }
    // The same size has to be in the same row in both panels, or they could not be compared by
    // eye.
    QCOMPARE(panels[0].scale.row(25), panels[1].scale.row(25));
    const PlotScale &q = panels[1].scale;
    QCOMPARE(QColor(image.pixel(q.column(1), q.row(20))), markerColour(0));
    QCOMPARE(QColor(image.pixel(q.column(2), q.row(25))), markerColour(1));
    // Q's own test side, 22, and not the 30 of the panel beside it.
    QCOMPARE(QColor(image.pixel(q.area.left() + 2, q.row(22))), kTestSideColour);
}

// The reasons are tried in the order closed, untouched, practice, no integer size. The first three
// can be switched off by --include; the last cannot, because without a size there is nothing to
// average.
void TestSummary::trialsThatCount_data()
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
    // Including other kinds does not help: each word lifts its own reason and no more.
    QTest::newRow("practice, the others included") << "next" << true << true << true << "closed,untouched"
                                                   << "practice";
    QTest::newRow("no integer size") << "next" << true << false << false << ""
                                     << "no integer size";
    QTest::newRow("no integer size, everything included")
        << "next" << true << false << false << "closed,untouched,practice"
        << "no integer size";
    // A trial left out for several reasons counts once, under the first that is not included.
    QTest::newRow("closed and untouched") << "close" << false << false << true << ""
                                          << "closed";
    // With "closed" lifted, the next reason applies: the trial is now counted as untouched.
    QTest::newRow("closed and untouched, closed included") << "close" << false << false << true << "closed"
                                                           << "untouched";
    QTest::newRow("a closed practice trial, practice included") << "close" << true << true << true << "practice"
                                                                << "closed";
    // Lifting a reason does not make a trial usable if it has no size.
    QTest::newRow("closed without an integer size, closed included") << "close" << true << false << false << "closed"
                                                                     << "no integer size";
    QTest::newRow("everything at once, everything included")
        << "close" << false << true << true << "practice,untouched,closed"
        << "counted";
}

void TestSummary::trialsThatCount()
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
    // Left unset otherwise, which is how an untouched trial is recognised.
    if (changed)
        t.firstChangeMs = 700;
    t.practice = practice;
    if (integer)
        t.adjustedSize = 33;
    // The inclusion as the command line reads it.
    QStringList arguments{"zelqor-summary", "a.csv"};
    if (!include.isEmpty())
        arguments << "--include" << include;
    // The words go through the real parser, so the test covers the way from --include to the
    // selection and not only the selection.
    const SummaryCommandLine line = parseSummaryCommandLine(arguments);
    QCOMPARE(int(line.action), int(SummaryAction::Run));

    const TrialSelection s = selectTrials({t}, line.options.include);
    // For a single trial at most one count can be set, so the outcome can be read off in turn.
    // "lost" would mean that the trial was neither counted nor reported.
    const QString got = !s.counted.isEmpty() ? QStringLiteral("counted")
                        : s.closed           ? QStringLiteral("closed")
                        : s.untouched        ? QStringLiteral("untouched")
                        : s.practice         ? QStringLiteral("practice")
                        : s.noIntegerSize    ? QStringLiteral("no integer size")
                                             : QStringLiteral("lost");
    QCOMPARE(got, outcome);
    // Counted and left out must add up to the one trial given; a trial reported under two reasons
    // would make it 2.
    QCOMPARE(s.counted.size() + s.leftOut(), 1);
}

void TestSummary::toolSaysWhatItLeftOut_data()
{
    QTest::addColumn<bool>("mixed"); // the file with trials of every kind, or only ones that count
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("n"); // of the all line

    // 2 + 1 + 2 + 1 = 6 trials are left out of 8, and the two ordinary ones remain.
    QTest::newRow("by default") << true << QStringList{}
                                << "left out 6 trials: 2 closed, 1 untouched, 2 practice, 1 no integer size"
                                << "2";
    // Two closed and two practice trials join the two ordinary ones: n is 6.
    QTest::newRow("closed and practice included")
        << true << QStringList{"--include", "closed,practice"}
        << "left out 2 trials: 0 closed, 1 untouched, 0 practice, 1 no integer size"
        << "6";
    // The untouched trial joins as well and makes 7. What remains is one trial, and the message
    // then says "trial" in the singular.
    QTest::newRow("everything included") << true << QStringList{"--include", "closed,untouched,practice"}
                                         << "left out 1 trial: 0 closed, 0 untouched, 0 practice, 1 no integer size"
                                         << "7";
    QTest::newRow("nothing to leave out: nothing said") << false << QStringList{} << ""
                                                        << "2";
}

void TestSummary::toolSaysWhatItLeftOut()
{
    QFETCH(bool, mixed);
    QFETCH(QStringList, options);
    QFETCH(QString, err);
    QFETCH(QString, n);
    // Closed and practice trials come in pairs, one from each starting size, so the table keeps
    // its lines for 10, 60 and all whatever is included.
    TrialRecord closedLow = record("P", 3, 10, 20), closedHigh = record("P", 4, 60, 50);
    closedLow.endedBy = closedHigh.endedBy = EndedBy::Close;
    TrialRecord untouched = record("P", 5, 10, 10);
    untouched.firstChangeMs.reset();
    untouched.lastChangeMs.reset();
    TrialRecord practiceLow = record("P", 6, 10, 31), practiceHigh = record("P", 7, 60, 35);
    practiceLow.practice = practiceHigh.practice = true;
    practiceLow.block = practiceHigh.block = 0;
    QByteArray file = resultsHeader() + row("P", 1, 10, 33) + row("P", 2, 60, 37);
    // The last row has its size and difference emptied: the one trial that no option can bring
    // back.
    if (mixed)
        file += closedLow.line() + closedHigh.line() + untouched.line() + practiceLow.line() + practiceHigh.line() +
                rowWith(record("P", 8, 10, 0), {{"adjusted_size", ""}, {"difference", ""}});
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("r.csv"), file));
    const ToolRun run = runTool(QStringList{"r.csv", "--csv", "out.csv"} + options, dir.path());
    QCOMPARE(run.exitCode, 0);
    // The program's name is put before a message when one is expected; otherwise the error output
    // must be empty.
    QCOMPARE(run.err, err.isEmpty() ? QString() : "zelqor-summary: " + err + u'\n');
    QList<CsvRecord> records;
    int line = 0;
    QString error;
    QVERIFY(parseCsv(readFileBytes(dir.filePath("out.csv")), &records, &line, &error));
    QCOMPARE(records.size(), 4); // the header; from 10, from 60, all
    QCOMPARE(cellOf(records, 3, "start_size"), QStringLiteral("all"));
    QCOMPARE(cellOf(records, 3, "n"), n);
}

void TestSummary::groupsByCondition_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("groups"); // each "all" line's condition and test position cells

    // The two optional columns are inserted at their places among the plain ones. In withBoth the
    // condition goes in first and moves the rest by one, which is why the position then goes to 4
    // and not to 3.
    QStringList withName = kPlainColumns, withPosition = kPlainColumns, withBoth = kPlainColumns;
    withName.insert(1, "condition");
    withPosition.insert(3, "test_position");
    withBoth.insert(1, "condition");
    withBoth.insert(4, "test_position");

    auto trial = [](int number, int start, const QString &condition, bool right) {
        // Each trial ends at its own size, 34 to 37, so the groups have different means.
        TrialRecord r = record("P", number, start, 33 + number);
        r.condition = condition;
        r.testOnRight = right;
        return r.line();
    };
    // No name and the test on the left: both optional columns are left out, and the group's label
    // is the bare separator.
    QTest::newRow("no design: the columns as they always were")
        << resultsHeader() + trial(1, 10, "", false) + trial(2, 60, "", false) << kPlainColumns << QStringList{"|"};
    // Both conditions have the same sizes, so a grouping by size alone would merge them. The
    // groups come in the order of their first trials.
    QTest::newRow("two names with the same sizes are two conditions")
        << resultsHeader() + trial(1, 10, "a", false) + trial(2, 10, "b", false) + trial(3, 60, "a", false) +
               trial(4, 60, "b", false)
        << withName << QStringList{"a|", "b|"};
    // The order of sides is left, right, right, left, so the two groups are mixed in the file.
    QTest::newRow("one name on either side is two conditions")
        << resultsHeader() + trial(1, 10, "a", false) + trial(2, 10, "a", true) + trial(3, 60, "a", true) +
               trial(4, 60, "a", false)
        << withBoth << QStringList{"a|left", "a|right"};
    // The position column appears as soon as a trial has the test on the right, even when all
    // trials do.
    QTest::newRow("the test on the right without a name")
        << resultsHeader() + trial(1, 10, "", true) + trial(2, 60, "", true) << withPosition << QStringList{"|right"};
}

void TestSummary::groupsByCondition()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, groups);
    const ResultsReading reading = readResults("f.csv", file);
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    const SummaryTable table = participantTable(summarise(reading.trials));
    QCOMPARE(table.columns, columns);
    QStringList read;
    // Only all lines are taken. cell() gives an empty text for a column that the table does not
    // have, which is how the bare separator comes about.
    for (qsizetype k = 0; k < table.rows.size(); ++k)
        if (table.cell(k, "start_size") == u"all")
            read << table.cell(k, "condition") + u'|' + table.cell(k, "test_position");
    QCOMPARE(read, groups);
    // Each group is its own: two trials, one per starting size, and so balanced.
    for (qsizetype k = 0; k < table.rows.size(); ++k)
        if (table.cell(k, "start_size") == u"all")
            QCOMPARE(table.cell(k, "n"), QStringLiteral("2"));

    // The table across participants keeps and drops the same two columns, by the same rule.
    const SummaryTable across = acrossTable(summariseAcross(summarise(reading.trials), 0.95).lines);
    for (const char *column : {"condition", "test_position"})
        QCOMPARE(across.columns.contains(QLatin1String(column)), columns.contains(QLatin1String(column)));
    // There is one text flag for each column, so the two lists must be equally long when optional
    // columns come and go.
    QCOMPARE(across.columns.size(), across.textColumns.size());
    QStringList acrossRead;
    for (qsizetype k = 0; k < across.rows.size(); ++k) {
        // A row has to lose its cell together with the column, or the later cells would stand
        // under the wrong names.
        QCOMPARE(across.rows[k].size(), across.columns.size());
        acrossRead << across.cell(k, "condition") + u'|' + across.cell(k, "test_position");
    }
    QCOMPARE(acrossRead, groups);
}

void TestSummary::acrossHandWorked()
{
    const QList<SummaryLine> lines = studyLines();
    // B's i120 line: the PSE is the mean of the two starting sizes' means, not of the trials.
    const SummaryTable perParticipant = participantTable(lines);
    // The row is searched by its contents, so the check does not depend on the order of
    // participants.
    for (qsizetype k = 0; k < perParticipant.rows.size(); ++k)
        if (perParticipant.cell(k, "participant") == u"B" && perParticipant.cell(k, "condition") == u"i120" &&
            perParticipant.cell(k, "start_size") == u"all") {
            // 34, 34, 35, 37 and 36 add up to 176, and 176 / 5 = 35.2. The means from 10 and 60
            // are 34 and 36, whose mean is 35: the uneven number of trials does not pull the PSE.
            QCOMPARE(perParticipant.cell(k, "mean"), QStringLiteral("35.20"));
            QCOMPARE(perParticipant.cell(k, "pse"), QStringLiteral("35.00"));
        }

    const AcrossSummary across = summariseAcross(lines, 0.95);
    QCOMPARE(across.warnings, QStringList());
    QCOMPARE(across.lines.size(), 2);
    QStringList pses;
    for (const ParticipantPse &p : across.lines[1].participants)
        pses << p.participant + u' ' + QString::number(p.pse);
    // Index 1 is i120. The participants appear in the order of the file.
    QCOMPARE(pses, (QStringList{"A 34", "B 35", "C 36"})); // A's practice trial left out

    const SummaryTable table = acrossTable(across.lines);
    QCOMPARE(table.columns, kAcrossColumns);
    // 30 px is the test side, so the error is 33 - 30 = 3, which is 10 % of it. The millimetres
    // use the one scale that all three participants share here.
    QCOMPARE(table.rows[0], (QStringList{"i60",   "30",    "60",     "3",     "33.00", "2.00",  "1.15",
                                         "0.95",  "28.03", "37.97",  "3.00",  "-1.97", "7.97",  "10.00",
                                         "2.598", "2",     "0.1217", "8.250", "0.750", "0.825", "0.075"}));
    // The last four cells are empty because C's 5 px/mm differs from the others' 4.
    QCOMPARE(table.rows[1], (QStringList{"i120",  "30",    "120",     "3",    "35.00", "1.00", "0.58",
                                         "0.95",  "32.52", "37.48",   "5.00", "2.52",  "7.48", "16.67",
                                         "8.660", "2",     "0.01307", "",     "",      "",     ""}));
    // The p value to more digits than the table shows.
    QVERIFY(std::abs(*across.lines[0].p - 0.121690) < 1e-6);
    // The p values are taken from the lines and not from the table, since the table rounds them to
    // four digits.
    QVERIFY(std::abs(*across.lines[1].p - 0.013072) < 1e-6);
}

void TestSummary::acrossCsvAndAParticipantLeftOut()
{
    // D has i60 trials from 10 px only: left out of that line, which stays as hand-worked.
    const QByteArray withD =
        studyFixture() + studyTrial("D", 1, "i60", 10, 40).line() + studyTrial("D", 2, "i60", 10, 42).line();
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("study.csv"), withD));
    // The whole tool this time, with one participant more who must not change the numbers.
    const ToolRun run = runTool({"study.csv", "--across", "--csv", "across.csv"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    // The count of trials left out comes first and the participant left out after it. They are
    // different things: D's trials count, but no balanced PSE can be made from them.
    QCOMPARE(run.err, QStringLiteral("zelqor-summary: left out 1 trial: 0 closed, 0 untouched, 1 practice, 0 no "
                                     "integer size\n"
                                     "zelqor-summary: warning: participant 'D' left out of i60 (test 30 px, inducing "
                                     "60 px): trials from one starting size only (10)\n"));

    // Worked out from the study without D. If D were counted in i60, n would be 4 and the line
    // would differ.
    const SummaryTable expected = acrossTable(summariseAcross(studyLines(), 0.95).lines);
    QCOMPARE(run.out, tableText(expected));
    QList<CsvRecord> records;
    int line = 0;
    QString error;
    QVERIFY(parseCsv(readFileBytes(dir.filePath("across.csv")), &records, &line, &error));
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[0].fields, kAcrossColumns);
    // fullRows holds the same cells as rows in full precision, and it is what goes into the CSV.
    QCOMPARE(records[1].fields, expected.fullRows[0]);
    QCOMPARE(records[2].fields, expected.fullRows[1]);
    // Plain numbers: every cell but the condition's reads whole as a number, or is empty.
    for (qsizetype r = 1; r < records.size(); ++r)
        for (qsizetype c = 1; c < records[r].fields.size(); ++c) {
            // An empty cell is allowed: i120 has no millimetres. A number must be readable as a
            // whole, with a decimal point and no unit or sign of its own.
            bool ok = records[r].fields[c].isEmpty();
            if (!ok)
                QLocale::c().toDouble(records[r].fields[c], &ok);
            QVERIFY2(ok, qPrintable(records[0].fields[c] + ": " + records[r].fields[c]));
        }
}

void TestSummary::acrossWithoutABalancedParticipant()
{
    // Only D, whose i60 trials are all from 10 px: no line, said so, and nothing written.
    const QByteArray onlyD =
        resultsHeader() + studyTrial("D", 1, "i60", 10, 40).line() + studyTrial("D", 2, "i60", 10, 42).line();
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("d.csv"), onlyD));
    // Both outputs are asked for, so that the test can see that neither is made.
    const ToolRun run = runTool({"d.csv", "--across", "--csv", "across.csv", "--plot", "across.png"}, dir.path());
    // Code 1, as for a file without trials: the input is fine but gives no line.
    QCOMPARE(run.exitCode, 1);
    // The messages go from the participant to the condition to the whole run, and then name each
    // output that will be missing, so that an older file of that name is not taken for the new
    // result.
    QCOMPARE(run.err, QStringLiteral("zelqor-summary: warning: participant 'D' left out of i60 (test 30 px, inducing "
                                     "60 px): trials from one starting size only (10)\n"
                                     "zelqor-summary: warning: i60 (test 30 px, inducing 60 px): no participant has "
                                     "trials from two starting sizes; no line\n"
                                     "zelqor-summary: no condition with a participant who has trials from two "
                                     "starting sizes: no line to show\n"
                                     "zelqor-summary: --csv across.csv is not written\n"
                                     "zelqor-summary: --plot across.png is not written\n"));
    QCOMPARE(run.out, QString());
    QVERIFY(!QFile::exists(dir.filePath("across.csv")));
    QVERIFY(!QFile::exists(dir.filePath("across.png")));
}

void TestSummary::acrossLevel()
{
    // At 90 %: u = 0.9, the df = 2 quantile 0.9 sqrt(2 / 0.19) = 2.919986.
    // i60: 33 -+ 2.919986 * 1.154701 = 33 -+ 3.371710; i120: 35 -+ 2.919986 * 0.577350 = 35 -+ 1.685855.
    // The test does not depend on the level.
    const SummaryTable table = acrossTable(summariseAcross(studyLines(), 0.90).lines);
    // The level is shown as the number and not as typed: 0.90 gives "0.9".
    QCOMPARE(table.cell(0, "level"), QStringLiteral("0.9"));
    // A lower level gives a narrower interval: 29.63 to 36.37, against 28.03 to 37.97 at 0.95.
    QCOMPARE(table.cell(0, "pse_ci_low") + ' ' + table.cell(0, "pse_ci_high"), QStringLiteral("29.63 36.37"));
    QCOMPARE(table.cell(0, "ce_ci_low") + ' ' + table.cell(0, "ce_ci_high"), QStringLiteral("-0.37 6.37"));
    QCOMPARE(table.cell(1, "pse_ci_low") + ' ' + table.cell(1, "pse_ci_high"), QStringLiteral("33.31 36.69"));
    // The same t and p as at 0.95, since they compare the mean error with 0 and use no level.
    QCOMPARE(table.cell(0, "t") + ' ' + table.cell(0, "p"), QStringLiteral("2.598 0.1217"));

    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("study.csv"), studyFixture()));
    // The option has to reach the calculation: the tool's table must equal the one computed
    // directly with 0.90.
    const ToolRun run = runTool({"study.csv", "--across", "--level", "0.90"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, tableText(table));
}

void TestSummary::acrossWithTooFewToTest_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("cells"); // of the i60 line

    // A alone: PSE 31, CE 1 = 3.33 %, 7.750 mm; nothing to spread or test.
    QByteArray onlyA = resultsHeader();
    // Splitting at the line feed leaves the carriage return on each piece, so adding the line feed
    // back restores the row byte for byte.
    for (const QByteArray &line : studyFixture().split('\n'))
        if (line.startsWith("A,"))
            onlyA += line + '\n';
    // One value has no spread, so the SD, the intervals and the test are empty. The PSE, its error
    // and the millimetres need no spread: 31 / 4 = 7.750.
    QTest::newRow("one participant: no SD, interval or test")
        << onlyA << QStringList{"i60", "30", "60",   "1", "31.00", "", "",      "0.95",  "",      "",     "1.00",
                                "",    "",   "3.33", "",  "",      "", "7.750", "0.250", "0.775", "0.025"};
    // A and E, both PSE 31: no spread, so the interval is the mean itself and t would be infinite.
    QTest::newRow("two participants with the same PSE: no test")
        << onlyA + studyTrial("E", 1, "i60", 10, 30).line() + studyTrial("E", 2, "i60", 60, 32).line()
        << QStringList{"i60",  "30",   "60",   "2", "31.00", "0.00", "0.00",  "0.95",  "31.00", "31.00", "1.00",
                       "1.00", "1.00", "3.33", "",  "",      "",     "7.750", "0.250", "0.775", "0.025"};
}

void TestSummary::acrossWithTooFewToTest()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, cells);
    const SummaryTable table = acrossTable(summariseAcross(studyLines(file), 0.95).lines);
    QCOMPARE(table.columns, kAcrossColumns);
    // Row 0 is i60: the practice trial in i120 that opens A's rows does not count, so i60 is the
    // first condition seen.
    QCOMPARE(table.rows[0], cells);
}

void TestSummary::acrossPlotPutsMarksWhereTheScaleSays_data()
{
    QTest::addColumn<int>("quantity"); // PlotQuantity
    QTest::addColumn<QList<double>>("means");
    QTest::addColumn<QList<double>>("ciHighs");
    QTest::addColumn<QList<double>>("outer"); // A's and C's values in each line
    QTest::addColumn<double>("reference");

    // The hand-worked study: PSEs and their intervals' upper ends, or the same in % of 30 px.
    QTest::newRow("mean PSE") << int(PlotQuantity::Pse) << QList<double>{33, 35} << QList<double>{37.968275, 37.484138}
                              << QList<double>{31, 35, 34, 36} << 30.0;
    // Pixels become percent of the 30 px test side when divided by 0.3: an error of 3 px is 10 %,
    // and the upper end 7.968275 px is 26.56 %. The reference is then 0, no illusion, in place of
    // 30.
    QTest::newRow("the illusion in %") << int(PlotQuantity::ConstantErrorPercent) << QList<double>{10, 50.0 / 3}
                                       << QList<double>{7.968275 / 0.3, 7.484138 / 0.3}
                                       << QList<double>{10.0 / 3, 50.0 / 3, 40.0 / 3, 20} << 0.0;
}

void TestSummary::acrossPlotPutsMarksWhereTheScaleSays()
{
    QFETCH(int, quantity);
    QFETCH(QList<double>, means);
    QFETCH(QList<double>, ciHighs);
    QFETCH(QList<double>, outer);
    QFETCH(double, reference);
    const PlotQuantity what = PlotQuantity(quantity);
    const QList<AcrossLine> lines = summariseAcross(studyLines(), 0.95).lines;
    const QSize size(800, 500);
    // The layout is asked for first, and drawAcrossPlot() is then called with the same lines,
    // quantity and size, so the marks must be where the layout says.
    const AcrossPlot plot = layoutAcrossPlot(lines, what, size);
    // A series is one test side on one side of the screen; the study has a single one.
    QCOMPARE(plot.series.size(), 1); // one test side, on the left
    QCOMPARE(plot.references, QList<double>{reference});
    const AcrossSeries &series = plot.series[0];
    QCOMPARE(series.points.size(), 2);
    const PlotScale &s = plot.scale;
    QVERIFY(plot.legend.left() > s.area.right());
    // The range of the axis has to take in the reference and the lowest participant below, and the
    // ends of the intervals above, or they would be drawn outside the plot area.
    QVERIFY(s.yMin < std::min(reference, outer[0]) && s.yMax > std::max(ciHighs[0], ciHighs[1]));

    // A new QImage holds undefined pixels until something is painted, so the plot has to fill its
    // own background.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    drawAcrossPlot(painter, lines, what, size);
    // Painting has to be finished before the pixels are read.
    painter.end();
    auto at = [&image](int x, int y) { return QColor(image.pixel(x, y)); };
    QCOMPARE(at(s.area.left() + 2, s.row(reference)), kTestSideColour);
    for (int k = 0; k < 2; ++k) {
        const AcrossLine &line = series.points[k];
        QVERIFY(std::abs(plottedValue(line, what) - means[k]) < 1e-4);
        // The second value of the interval is its upper end. It exists because each condition has
        // three participants.
        QVERIFY(std::abs(plottedInterval(line, what)->second - ciHighs[k]) < 1e-4);
        // The horizontal axis is the inducing side in pixels, 60 and 120, and not a running
        // number.
        const int x = s.column(line.condition.inducingSide);
        QCOMPARE(at(x, s.row(means[k])), series.colour);
        // Three pixels beside the centre there is no vertical bar, so the colour can only come
        // from the cap across the interval's end.
        QCOMPARE(at(x + 3, s.row(ciHighs[k])), series.colour); // the interval's cap
        // A's and C's faint points beside it (B's, in the middle, is under the interval).
        QCOMPARE(at(x + participantOffset(0, 3), s.row(outer[2 * k])), faintColour(series.colour));
        // Of three participants, index 0 is A and index 2 is C, placed on either side of the mean.
        // Their values for line k are at 2k and 2k + 1 in the list.
        QCOMPARE(at(x + participantOffset(2, 3), s.row(outer[2 * k + 1])), faintColour(series.colour));
    }
    // The points run from the smaller to the larger inducing side, as the line between them needs.
    QVERIFY(series.points[0].condition.inducingSide < series.points[1].condition.inducingSide);
}

void TestSummary::plotFormats_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("format"); // png, svg, or none: refused
    QTest::addColumn<QSize>("size");

    QTest::newRow("per participant, PNG") << QStringList{"--plot", "out.png"} << "png" << QSize(900, 560);
    QTest::newRow("per participant, SVG")
        << QStringList{"--plot", "out.svg", "--plot-size", "1000x400"} << "svg" << QSize(1000, 400);
    QTest::newRow("across, PNG") << QStringList{"--across", "--plot", "out.png"} << "png" << QSize(900, 560);
    // Capital letters in the ending are accepted, and the file keeps the name as typed.
    QTest::newRow("across, the illusion in %, SVG named in capitals")
        << QStringList{"--across", "--plot", "out.SVG", "--plot-y", "ce-pct"} << "svg" << QSize(900, 560);
    QTest::newRow("JPEG is refused") << QStringList{"--plot", "out.jpg"} << "none" << QSize();
}

void TestSummary::plotFormats()
{
    QFETCH(QStringList, options);
    QFETCH(QString, format);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("study.csv"), studyFixture()));
    const ToolRun run = runTool(QStringList{"study.csv"} + options, dir.path());
    // The output's name is the argument after --plot.
    const QString out = dir.filePath(options[options.indexOf("--plot") + 1]);
    if (format == "none") {
        QCOMPARE(run.exitCode, 2);
        // Only the beginning is compared, so text after the first line does not matter to this
        // test.
        QVERIFY2(run.err.startsWith("zelqor-summary: --plot: 'out.jpg' ends neither in .png nor in .svg\n"),
                 qPrintable(run.err));
        // The refusal comes before any writing: no file with the wrong ending is left behind.
        QVERIFY(!QFile::exists(out));
        return;
    }
    QCOMPARE(run.exitCode, 0);
    const QByteArray bytes = readFileBytes(out);
    QImage image;
    if (format == "png") {
        // The first bytes of the PNG signature. Both the signature and the decoder are checked, so
        // that the content matches the name.
        QVERIFY(bytes.startsWith("\x89PNG"));
        QVERIFY(image.loadFromData(bytes, "PNG"));
    } else {
        QVERIFY(bytes.startsWith("<?xml"));
        QSvgRenderer svg(bytes);
        QVERIFY(svg.isValid());
        // The size asked for is the SVG's own coordinate range, so positions from the layout apply
        // without scaling.
        QCOMPARE(svg.viewBox().size(), size);
        // Text stays text, in the program's fonts with a fallback.
        QVERIFY(bytes.contains(options.contains("--across") ? ">inducing side (px)<" : ">adjusted size (px)<"));
        // The axis title must be present as text between tags, not as drawn outlines, and the list
        // of fonts must end in a general family for machines without the named ones.
        QVERIFY(bytes.contains(
            QStringLiteral("font-family=\"'ＭＳ Ｐゴシック', 'MS PGothic', 'IPAPGothic', sans-serif\"").toUtf8()));
        image = QImage(size, QImage::Format_RGB32);
        // Black first, so that white in the corner at the end can only come from a background that
        // the SVG paints itself.
        image.fill(Qt::black);
        QPainter painter(&image);
        svg.render(&painter);
    }
    QCOMPARE(image.size(), size);
    // The first mark where the layout puts it, in either format.
    QPoint mark;
    QColor colour;
    // The expected place is worked out from the same study and size with the functions tested
    // above. studyLines() selects trials as the tool does by default, so the two layouts agree.
    if (options.contains("--across")) {
        const PlotQuantity what = options.contains("ce-pct") ? PlotQuantity::ConstantErrorPercent : PlotQuantity::Pse;
        const AcrossPlot plot = layoutAcrossPlot(summariseAcross(studyLines(), 0.95).lines, what, size);
        const AcrossLine &first = plot.series[0].points[0];
        mark = QPoint(plot.scale.column(first.condition.inducingSide), plot.scale.row(plottedValue(first, what)));
        colour = plot.series[0].colour;
    } else {
        // summarise() keeps the single trials for the plot, unlike the GroupedTrials test above,
        // where they were not asked for.
        const PlotPanel panel = layoutPlot(studyLines(), size).first();
        const GroupTrial &first = panel.all.trials.first();
        mark = QPoint(panel.scale.column(first.trial), panel.scale.row(first.adjustedSize));
        // The colour goes by the starting size's place in the panel's list, as in the drawing.
        colour = markerColour(int(panel.startSizes.indexOf(first.startSize)));
    }
    // The exact colour is expected in the middle of the mark, where smoothing at its edge does not
    // reach.
    QCOMPARE(QColor(image.pixel(mark)), colour);
    QCOMPARE(QColor(image.pixel(2, 2)), QColor(Qt::white)); // the background is painted, not left empty
}

// Drawing text needs the GUI application object, so this test uses the full main function and not
// the one without a GUI.
QTEST_MAIN(TestSummary)
#include "tst_summary.moc"

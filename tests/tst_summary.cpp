// The summary: a small session worked by hand against the table and the CSV, the visual angle,
// where the plot puts its marks, results files read back (both headers, bad cells, bad files, rows
// cut short, large files read in pieces), the command line, and the tool's answers to bad input
// and to outputs it must not write.
#include "testsupport.h"

#include "analysis/summary.h"
#include "analysis/summaryoptions.h"
#include "analysis/summaryplot.h"
#include "session/csv.h"
#include "session/results.h"
#include "session/resultsreader.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A results row with the cells the summary reads; the rest as the program writes them.
TrialRecord record(const QString &participant, int trial, int start, int adjusted, const QString &pxPerMm = {},
                   const QString &distance = {}, int testSide = 30)
{
    TrialRecord r;
    r.participant = participant;
    r.session = 1;
    r.runStarted = QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::OffsetFromUTC, 9 * 3600);
    r.trial = trial;
    r.trialStarted = r.runStarted.addSecs(10 * trial);
    r.startField = start == 10 ? 1 : 2;
    r.startSize = start;
    r.testSide = testSide;
    r.inducingSide = 120;
    r.adjustedSize = adjusted;
    r.trialMs = 5000;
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
    return record(participant, trial, start, adjusted, pxPerMm, distance, testSide).line();
}

// The row with cells replaced, each found by its column's name.
QByteArray rowWith(const TrialRecord &r, const QList<std::pair<QString, QString>> &cells)
{
    QStringList fields = r.fields();
    for (const auto &[name, value] : cells) {
        const qsizetype k = resultsColumns().indexOf(name);
        Q_ASSERT(k >= 0);
        fields[k] = value;
    }
    return csvRecord(fields);
}

// A file of the program's earlier version: its header, and rows without the columns it lacked.
QByteArray previousHeader()
{
    return csvRecord(previousResultsColumns());
}

QByteArray previousRow(const TrialRecord &r)
{
    return csvRecord(r.fields().mid(0, previousResultsColumns().size()));
}

// P1 at 4 px/mm and 573 mm: from 10 px it ends at 33 and 31, from 60 px at 37, 35 and 39.
// 被験者Ｂ, uncalibrated: one trial from 10 px ending at 29.
QByteArray fixture()
{
    return resultsHeader() + row("P1", 1, 10, 33, "4", "573") + row("P1", 2, 60, 37, "4", "573") +
           row("P1", 3, 10, 31, "4", "573") + row("P1", 4, 60, 35, "4", "573") + row("P1", 5, 60, 39, "4", "573") +
           row(QStringLiteral("被験者Ｂ"), 1, 10, 29);
}

QString fixed(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

// A summary line's cell by its column's name.
QString cell(const SummaryLine &line, const char *name)
{
    return summaryCells(line).value(summaryColumns().indexOf(QLatin1String(name)));
}

// A trial read back, in one line, so that a table row can say what it expects.
QString describe(const RecordedTrial &t)
{
    auto optional = [](const auto &value) { return value ? QString::number(*value) : QStringLiteral("-"); };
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
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

struct ToolRun
{
    int exitCode = -1;
    QString out, err;
};

// The guard against a tool that hangs: a run that has not ended by then fails the test.
constexpr int kToolGuardMs = 30000;

ToolRun runTool(const QStringList &args, const QString &workDir)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(ZELQOR_SUMMARY), args);
    ToolRun run;
    if (!p.waitForFinished(kToolGuardMs)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

} // namespace

class TestSummary : public QObject
{
    Q_OBJECT
private slots:
    void handWorkedSession();
    void tableAndCsvSayTheSame();
    void visualAngle_data();
    void visualAngle();
    void missingCalibrationGivesEmptyCells();
    void plotPutsMarksWhereTheScaleSays();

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
    const QList<SummaryLine> lines = summarise(reading.trials);
    QCOMPARE(lines.size(), 5); // P1: 10, 60, all; 被験者Ｂ: 10, all

    // From 10 px: (33 + 31) / 2 = 32; SD sqrt((1 + 1) / 1) = 1.41; CE 32 - 30 = 2; 2 / 30 = 6.67 %;
    // 32 px / 4 = 8 mm, 2 * atan(8 / 1146) = 0.800 degrees.
    const QStringList from10 = summaryCells(lines[0]);
    QCOMPARE(from10, (QStringList{"P1", "30", "120", "10", "2", "32.00", fixed(std::sqrt(2.0), 2), "32.00", "2.00",
                                  "6.67", "8.000", "0.500", "0.800", "0.050"}));
    // From 60 px: (37 + 35 + 39) / 3 = 37; SD sqrt((0 + 4 + 4) / 2) = 2; CE 7; 23.33 %; 9.25 mm.
    QCOMPARE(summaryCells(lines[1]), (QStringList{"P1", "30", "120", "60", "3", "37.00", "2.00", "37.00", "7.00",
                                                  "23.33", "9.250", "1.750", "0.925", "0.175"}));
    // All: mean 175 / 5 = 35 and SD sqrt((4 + 4 + 16 + 0 + 16) / 4) = 3.16, but the PSE is the
    // mean of the two means, (32 + 37) / 2 = 34.5: CE 4.5, 15 %, 8.625 mm.
    QCOMPARE(summaryCells(lines[2]), (QStringList{"P1", "30", "120", "all", "5", "35.00", "3.16", "34.50", "4.50",
                                                  "15.00", "8.625", "1.125", "0.862", "0.112"}));
    // One trial: no SD (an empty cell, not 0); no calibration: no mm, no degrees.
    QCOMPARE(summaryCells(lines[3]), (QStringList{QStringLiteral("被験者Ｂ"), "30", "120", "10", "1", "29.00", "",
                                                  "29.00", "-1.00", "-3.33", "", "", "", ""}));
    QCOMPARE(cell(lines[4], "start_size"), QStringLiteral("all"));
    QCOMPARE(cell(lines[4], "pse"), QStringLiteral("29.00"));
}

void TestSummary::tableAndCsvSayTheSame()
{
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("session.csv"), fixture()));
    const ToolRun run = runTool({"session.csv", "--csv", "summary.csv"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());

    // The text table: a header and five lines, the numbers right-aligned under their names.
    const QStringList table = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(table.size(), 6);
    QVERIFY(table[0].startsWith("participant"));
    QCOMPARE(table[3].simplified(),
             QStringLiteral("P1 30 120 all 5 35.00 3.16 34.50 4.50 15.00 8.625 1.125 0.862 0.112"));
    QCOMPARE(table[4].simplified(), QStringLiteral("被験者Ｂ 30 120 10 1 29.00 29.00 -1.00 -3.33"));
    // Numbers end where their column's name ends.
    const int pseEnd = int(table[0].indexOf(" pse ") + 4);
    QVERIFY2(table[3].left(pseEnd).endsWith(" 34.50"), qPrintable(table[3]));
    QVERIFY2(table[1].left(pseEnd).endsWith(" 32.00"), qPrintable(table[1]));

    // The CSV holds the same cells.
    QList<CsvRecord> records;
    int line = 0;
    QString error;
    QVERIFY(parseCsv(readFileBytes(dir.filePath("summary.csv")), &records, &line, &error));
    QCOMPARE(records.size(), 6);
    QCOMPARE(records[0].fields, summaryColumns());
    QCOMPARE(records[3].fields, (QStringList{"P1", "30", "120", "all", "5", "35.00", "3.16", "34.50", "4.50", "15.00",
                                             "8.625", "1.125", "0.862", "0.112"}));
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
    QTest::newRow("size equal to distance") << 573.0 << 573.0 << "53.13";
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

void TestSummary::missingCalibrationGivesEmptyCells()
{
    // Only px_per_mm: millimetres, no degrees. Mixed calibrations in one group: neither.
    const QByteArray onlyPx = resultsHeader() + row("P", 1, 10, 40, "4") + row("P", 2, 60, 44, "4");
    const QByteArray mixed = resultsHeader() + row("P", 1, 10, 40, "4", "573") + row("P", 2, 60, 44, "5", "573");
    for (const auto &[data, mm] : {std::pair{onlyPx, true}, std::pair{mixed, false}}) {
        const ResultsReading reading = readResults("f.csv", data);
        QVERIFY(reading.ok());
        const SummaryLine all = summarise(reading.trials).last();
        QCOMPARE(cell(all, "pse_mm").isEmpty(), !mm);
        QCOMPARE(cell(all, "ce_mm").isEmpty(), !mm);
        QCOMPARE(cell(all, "pse_deg"), QString());
        QCOMPARE(cell(all, "ce_deg"), QString());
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
    const QList<PlotPanel> panels = layoutPlot(lines, size);
    QCOMPARE(panels.size(), 1);
    const PlotScale &s = panels[0].scale;
    QCOMPARE(s.xMin, 0.5);
    QCOMPARE(s.xMax, 3.5);
    // The sizes from 30 (test side) to 44, padded by 8 % of the span on each side.
    QCOMPARE(s.yMin, 30 - 14 * 0.08);
    QCOMPARE(s.yMax, 44 + 14 * 0.08);
    // Trial 2 is in the middle of the plot area; 37 px the middle of the size axis.
    QVERIFY(std::abs(s.column(2) - (s.area.left() + s.area.right()) / 2) <= 1);
    QVERIFY(std::abs((s.column(2) - s.column(1)) - (s.column(3) - s.column(2))) <= 1);
    QVERIFY(std::abs(s.row(37) - (s.area.top() + s.area.bottom()) / 2) <= 1);

    const QImage image = drawPlot(lines, size);
    QCOMPARE(image.size(), size);
    auto at = [&image](int x, int y) { return QColor(image.pixel(x, y)); };
    QCOMPARE(at(s.column(1), s.row(36)), markerColour(0));
    QCOMPARE(at(s.column(2), s.row(40)), markerColour(1));
    QCOMPARE(at(s.column(3), s.row(44)), markerColour(1));
    // Nothing is marked where no trial is.
    QCOMPARE(at(s.column(1), s.row(44)), QColor(Qt::white));
    // The two lines run across the plot area at their rows, clear of the markers.
    for (int x : {s.area.left() + 2, s.column(1.5), s.column(2.5)}) {
        QCOMPARE(at(x, s.row(30)), kTestSideColour);
        QCOMPARE(at(x, s.row(39)), kPseColour);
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
    practice.firstChangeMs.reset();
    practice.lastChangeMs.reset();
    QTest::newRow("current header: a practice trial never changed")
        << resultsHeader() + practice.line()
        << "P2 #1 start 10 test 30 inducing 120 adjusted 12 first - next px - mm - condition '' block 0 practice left";

    TrialRecord old = record("P3", 7, 10, 31, "4", "600");
    old.endedBy = EndedBy::Close;
    QTest::newRow("previous header: the columns it lacks read as their defaults")
        << previousHeader() + previousRow(old)
        << "P3 #7 start 10 test 30 inducing 120 adjusted 31 first 800 close px 4 mm 600 condition '' block 1 test left";

    // decimalText writes 100000 as 1e+05.
    QTest::newRow("calibration at the ends of its ranges, as the program writes them")
        << resultsHeader() + row("P4", 1, 10, 30, "0.5", "100000")
        << "P4 #1 start 10 test 30 inducing 120 adjusted 30 first 800 next px 0.5 mm 100000 condition '' block 1 "
           "test left";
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
    auto bad = [&](const char *name, const QString &column, const QString &value, const QString &message) {
        QTest::newRow(name) << "bytes" << resultsHeader() + rowWith(good, {{column, value}}) << message;
    };
    const QString nul(QChar(u'\0'));

    QTest::newRow("a FIFO made with mkfifo") << "fifo" << QByteArray() << "0: not a regular file";
    QTest::newRow("/dev/zero, which never ends") << "/dev/zero" << QByteArray() << "0: not a regular file";
    QTest::newRow("a folder") << "folder" << QByteArray() << "0: not a regular file";
    QTest::newRow("a 70 KiB line") << "bytes"
                                   << resultsHeader() + rowWith(good, {{"participant", QString(70 * 1024, u'x')}})
                                   << "2: line longer than 65536 bytes";
    // Far more than any memory: a reader that read the file before checking it would fail.
    QTest::newRow("a 1 TiB file without a line end (sparse)")
        << "sparse" << QByteArray() << "1: line longer than 65536 bytes";

    bad("NUL inside adjusted_size", "adjusted_size", "3" + nul, "2: adjusted_size '3\\x00' is not an integer");
    bad("NUL inside trial", "trial", "1" + nul, "2: trial '1\\x00' is not a trial number");
    bad("NUL inside px_per_mm", "px_per_mm", "4" + nul, "2: px_per_mm '4\\x00' is not a positive number");
    bad("NUL inside start_size", "start_size", "10" + nul,
        "2: start_size, test_side and inducing_side must be integers");
    bad("a space after a number", "adjusted_size", "33 ", "2: adjusted_size '33 ' is not an integer");
    bad("a plus sign", "test_side", "+30", "2: start_size, test_side and inducing_side must be integers");
    bad("an escape sequence is shown, not sent to the terminal", "adjusted_size", "\x1b[2J",
        "2: adjusted_size '\\x1B[2J' is not an integer");
    bad("px_per_mm below 0.5", "px_per_mm", "0.49", "2: px_per_mm '0.49' is outside the range 0.5 to 100");
    bad("px_per_mm above 100", "px_per_mm", "100.5", "2: px_per_mm '100.5' is outside the range 0.5 to 100");
    bad("px_per_mm zero", "px_per_mm", "0", "2: px_per_mm '0' is not a positive number");
    bad("viewing_distance_mm below 50", "viewing_distance_mm", "49.9",
        "2: viewing_distance_mm '49.9' is outside the range 50 to 100000");
    bad("viewing_distance_mm above 100000", "viewing_distance_mm", "1e+06",
        "2: viewing_distance_mm '1e+06' is outside the range 50 to 100000");
    bad("viewing_distance_mm not a number", "viewing_distance_mm", "far",
        "2: viewing_distance_mm 'far' is not a positive number");
    bad("first_change_ms negative", "first_change_ms", "-5", "2: first_change_ms '-5' is not a number of milliseconds");
    bad("ended_by neither next nor close", "ended_by", "quit", "2: ended_by 'quit' is neither next nor close");
    bad("block negative", "block", "-1", "2: block '-1' is not a block number");
    bad("practice neither 0 nor 1", "practice", "2", "2: practice '2' is neither 0 nor 1");
    bad("test_position neither left nor right", "test_position", "up",
        "2: test_position 'up' is neither left nor right");

    QTest::newRow("a row with more fields than the header")
        << "bytes" << resultsHeader() + good.line() + good.line().chopped(2) + ",extra\r\n"
        << "3: 30 fields, expected 29";
    QTest::newRow("a current row under the previous header")
        << "bytes" << previousHeader() + good.line() << "2: 29 fields, expected 24";
    QStringList swapped = resultsColumns();
    swapped.swapItemsAt(6, 7);
    QTest::newRow("the right columns in another order")
        << "bytes" << csvRecord(swapped) + good.line() << "1: not a results file of this program (the header differs)";
    QTest::newRow("the previous header and one more column")
        << "bytes" << csvRecord(previousResultsColumns() + QStringList{"display"})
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
        QCOMPARE(inMemory.error, path + u':' + message);
        QVERIFY(inMemory.trials.isEmpty());
    } else if (kind == "fifo") {
        QVERIFY(makeFifo(path));
    } else if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("bad.csv"));
    } else if (kind == "sparse") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY2(file.resize(qint64(1) << 40), qPrintable(file.errorString()));
    } else {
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
    const qsizetype rest = r.line().size() - 2 - r.participant.size();
    for (const qsizetype length : {kMaxResultsLineBytes, kMaxResultsLineBytes + 1}) {
        const QByteArray line = rowWith(r, {{"participant", QString(length - rest, u'x')}});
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

    const QByteArray one = row("P", 1, 10, 33), two = row("P", 2, 60, 37);
    const QString warning = QStringLiteral("f.csv:%1: warning: %2; a row cut short, left out");
    QTest::newRow("the last row cut short by a crash, no line end")
        << resultsHeader() + one + two + "P,1,2" << QStringList{warning.arg(4).arg("3 fields, expected 29")}
        << QList<int>{1, 2};
    QTest::newRow("a row cut short and closed, then the next run's rows")
        << resultsHeader() + one + "P,1,2\r\n" + two << QStringList{warning.arg(3).arg("3 fields, expected 29")}
        << QList<int>{1, 2};
    QTest::newRow("cut inside the last cell")
        << resultsHeader() + one + two.chopped(4) + "\r\n" + row("P", 3, 10, 30)
        << QStringList{warning.arg(3).arg("test_position 'le' is cut short")} << QList<int>{1, 3};
    QTest::newRow("cut just after the last comma")
        << resultsHeader() + one + two.chopped(6) << QStringList{warning.arg(3).arg("test_position '' is cut short")}
        << QList<int>{1};
    QTest::newRow("an empty line") << resultsHeader() + one + "\r\n" + two
                                   << QStringList{warning.arg(3).arg("1 fields, expected 29")} << QList<int>{1, 2};
    QTest::newRow("previous header: a row cut short")
        << previousHeader() + previousRow(record("P", 1, 10, 33)) + "P,1"
        << QStringList{warning.arg(3).arg("2 fields, expected 24")} << QList<int>{1};

    QByteArray many = resultsHeader() + one;
    QStringList first10;
    for (int k = 0; k < 12; ++k) {
        many += "P,9\r\n";
        if (k < kMaxLeftOutWarnings)
            first10 << warning.arg(k + 3).arg("2 fields, expected 29");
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
    // are quoted, holding a line break or quote marks; line numbers must still be the file's.
    const QStringList participants{QStringLiteral("\uFEFFP"), QStringLiteral("two\r\nlines"), QStringLiteral("\uFEFFP"),
                                   "\"q\",x"};
    QByteArray data = resultsHeader();
    QStringList expected;
    for (int k = 1; k <= 10000; ++k) {
        const QString participant = participants[k % participants.size()] + QString::number(k);
        data += row(participant, k, 10, 30 + k % 7);
        expected << participant;
    }
    QVERIFY(data.size() > 1024 * 1024);
    QTemporaryDir dir;
    const QString path = dir.filePath("large.csv");
    QVERIFY(writeFileBytes(path, data));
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
    QCOMPARE(readResultsFile(path).error, message);
    QCOMPARE(readResults(path, faulty).error, message);
}

void TestSummary::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program's path
    QTest::addColumn<int>("action");            // SummaryAction
    QTest::addColumn<QString>("expected");      // the options read, the error, or the text's first line

    const int run = int(SummaryAction::Run), error = int(SummaryAction::Error), help = int(SummaryAction::Help),
              version = int(SummaryAction::Version);
    QTest::newRow("files and every option")
        << QStringList{"a.csv", "--participant", "P01",   "--csv",       "s.csv",
                       "b.csv", "--plot",        "p.png", "--plot-size", "1200x800"}
        << run << "files a.csv,b.csv participant P01 csv s.csv plot p.png size 1200x800";
    QTest::newRow("one file and the defaults")
        << QStringList{"a.csv"} << run << "files a.csv participant - csv - plot - size 900x560";
    QTest::newRow("an empty participant is one too")
        << QStringList{"--participant", "", "a.csv"} << run << "files a.csv participant  csv - plot - size 900x560";
    QTest::newRow("-- ends the options") << QStringList{"--", "--csv"} << run
                                         << "files --csv participant - csv - plot - size 900x560";
    QTest::newRow("smallest plot size") << QStringList{"--plot-size", "200x150", "a.csv"} << run
                                        << "files a.csv participant - csv - plot - size 200x150";
    QTest::newRow("largest plot size") << QStringList{"--plot-size", "10000x10000", "a.csv"} << run
                                       << "files a.csv participant - csv - plot - size 10000x10000";

    QTest::newRow("-h: the usage names zelqor-summary, not the path")
        << QStringList{"-h"} << help << "Usage: zelqor-summary [options] FILE...";
    QTest::newRow("--help with files") << QStringList{"a.csv", "--help"} << help
                                       << "Usage: zelqor-summary [options] FILE...";
    QTest::newRow("--version") << QStringList{"--version"} << version << "zelqor-summary " ZELQOR_VERSION;

    QTest::newRow("--help-all is not offered") << QStringList{"--help-all"} << error << "Unknown option 'help-all'.";
    QTest::newRow("Qt's -platform is not read")
        << QStringList{"-platform", "xcb", "a.csv"} << error << "Unknown options: p, l, a, t, f, o, r, m.";
    QTest::newRow("a repeated option") << QStringList{"--csv", "a.csv", "--csv", "b.csv", "c.csv"} << error
                                       << "option --csv is given more than once";
    QTest::newRow("a repeated option with the same value")
        << QStringList{"--participant", "P", "--participant", "P", "c.csv"} << error
        << "option --participant is given more than once";
    QTest::newRow("no file") << QStringList{"--csv", "s.csv"} << error << "no results file given";
    QTest::newRow("a missing value") << QStringList{"a.csv", "--plot"} << error << "Missing value after '--plot'.";
    QTest::newRow("an empty output name") << QStringList{"--csv", "", "a.csv"} << error << "--csv: not a file name";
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
        QCOMPARE(QStringLiteral("files %1 participant %2 csv %3 plot %4 size %5x%6")
                     .arg(o.files.join(u','), o.participant.value_or("-"), o.csvPath.isEmpty() ? "-" : o.csvPath,
                          o.plotPath.isEmpty() ? "-" : o.plotPath, QString::number(o.plotSize.width()),
                          QString::number(o.plotSize.height())),
                 expected);
        break;
    }
    case SummaryAction::Error:
        QCOMPARE(line.text, expected);
        break;
    case SummaryAction::Help:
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
    const QString otherHeader = QStringLiteral("not a results file of this program (the header differs)");
    QTest::newRow("another header") << "bytes"
                                    << "bad.csv" << QByteArray("a,b\r\n1,2\r\n") << "bad.csv:1: " + otherHeader;
    QTest::newRow("empty file") << "bytes"
                                << "bad.csv" << QByteArray() << "bad.csv:1: " + otherHeader;
    QTest::newRow("row with more fields than the header")
        << "bytes"
        << "bad.csv" << resultsHeader() + good + good.chopped(2) + ",x\r\n"
        << "bad.csv:3: 30 fields, expected 29";
    QTest::newRow("adjusted size not an integer")
        << "bytes"
        << "bad.csv" << resultsHeader() + rowWith(record("P", 1, 10, 33), {{"adjusted_size", "3x"}})
        << "bad.csv:2: adjusted_size '3x' is not an integer";
    QTest::newRow("quote left open") << "bytes"
                                     << "bad.csv" << resultsHeader() + good + "\"P,1\r\n"
                                     << "bad.csv:3: a quoted field is not closed";
    QTest::newRow("not UTF-8") << "bytes"
                               << "bad.csv" << resultsHeader() + QByteArray("\xff") + good
                               << "bad.csv:2: not UTF-8 text";
    QTest::newRow("trial 0") << "bytes"
                             << "bad.csv" << resultsHeader() + rowWith(record("P", 1, 10, 33), {{"trial", "0"}})
                             << "bad.csv:2: trial '0' is not a trial number";
    QTest::newRow("missing file") << "missing"
                                  << "missing.csv" << QByteArray() << "missing.csv:0: no such file";
    QTest::newRow("name that looks like a placeholder")
        << "bytes"
        << "%2.csv" << QByteArray("a,b\r\n") << "%2.csv:1: " + otherHeader;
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
    QVERIFY(writeFileBytes(dir.filePath("good.csv"), fixture()));
    if (kind == "bytes")
        QVERIFY(writeFileBytes(dir.filePath(name), text));
    else if (kind == "fifo")
        QVERIFY(makeFifo(dir.filePath(name)));
    const ToolRun run = runTool({"good.csv", name, "--csv", "out.csv", "--plot", "out.png"}, dir.path());
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, message + u'\n');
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
    const ToolRun whole = runTool({"whole.csv"}, dir.path());
    const ToolRun cut = runTool({"cut.csv", "--csv", "out.csv"}, dir.path());
    QCOMPARE(cut.exitCode, 0);
    QCOMPARE(cut.err, QStringLiteral("cut.csv:8: warning: 3 fields, expected 29; a row cut short, left out\n"));
    QCOMPARE(whole.exitCode, 0);
    QCOMPARE(cut.out, whole.out);
    QVERIFY(QFile::exists(dir.filePath("out.csv")));
}

void TestSummary::refusedOutputs_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("--csv is an input") << QStringList{"a.csv", "--csv", "a.csv"}
                                       << "--csv a.csv: the same file as the input a.csv";
    QTest::newRow("--plot is an input through a link") << QStringList{"a.csv", "b.csv", "--plot", "link-to-b.csv"}
                                                       << "--plot link-to-b.csv: the same file as the input b.csv";
    QTest::newRow("--csv and --plot name one new file")
        << QStringList{"a.csv", "--csv", "out", "--plot", "./out"} << "--plot ./out: the same file as --csv out";
    QTest::newRow("--csv and --plot name one file that exists")
        << QStringList{"a.csv", "--csv", "old.txt", "--plot", "folder/../old.txt"}
        << "--plot folder/../old.txt: the same file as --csv old.txt";
    QTest::newRow("--csv is a FIFO") << QStringList{"a.csv", "--csv", "pipe"} << "--csv pipe: not a regular file";
    QTest::newRow("--plot is a folder") << QStringList{"a.csv", "--plot", "folder"}
                                        << "--plot folder: not a regular file";
    QTest::newRow("refused before the inputs are read")
        << QStringList{"bad.csv", "--csv", "pipe"} << "--csv pipe: not a regular file";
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
    QVERIFY(writeFileBytes(dir.filePath("old.txt"), "old"));
    QVERIFY(QFile::link("b.csv", dir.filePath("link-to-b.csv")));
    QVERIFY(makeFifo(dir.filePath("pipe")));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QStringList before = dirEntries(dir.path());

    const ToolRun run = runTool(arguments, dir.path());

    struct stat nullStat
    {
    };
    const bool nullIsDevice = ::stat("/dev/null", &nullStat) == 0 && S_ISCHR(nullStat.st_mode);
    if (!nullIsDevice && ::geteuid() == 0) {
        // Put back what every program on this machine needs before failing.
        ::unlink("/dev/null");
        ::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3));
        ::chmod("/dev/null", 0666);
    }
    QVERIFY(nullIsDevice);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, "zelqor-summary: " + message + u'\n');
    QCOMPARE(run.out, QString());
    QCOMPARE(dirEntries(dir.path()), before);
    QCOMPARE(readFileBytes(dir.filePath("a.csv")), fixture());
    QCOMPARE(readFileBytes(dir.filePath("b.csv")), fixture());
    QCOMPARE(readFileBytes(dir.filePath("old.txt")), QByteArray("old"));
    QVERIFY(QFileInfo(dir.filePath("link-to-b.csv")).isSymLink());
    struct stat fifoStat
    {
    };
    QVERIFY(::stat(QFile::encodeName(dir.filePath("pipe")).constData(), &fifoStat) == 0 && S_ISFIFO(fifoStat.st_mode));
}

void TestSummary::sameFileTwiceIsReadOnce_data()
{
    QTest::addColumn<QString>("again"); // the second name of a.csv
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
    QCOMPARE(::link(QFile::encodeName(dir.filePath("a.csv")).constData(),
                    QFile::encodeName(dir.filePath("hard.csv")).constData()),
             0);
    QVERIFY(QFile::link("a.csv", dir.filePath("soft.csv")));
    const ToolRun once = runTool({"a.csv"}, dir.path());
    const ToolRun twice = runTool({"a.csv", again}, dir.path());
    QCOMPARE(twice.exitCode, 0);
    QCOMPARE(twice.err,
             QStringLiteral("zelqor-summary: warning: %1 is the same file as a.csv; it is read once\n").arg(again));
    QCOMPARE(twice.out, once.out); // n and every mean as from one copy
}

void TestSummary::headerOnlyHasNoTrials()
{
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("empty.csv"), resultsHeader()));
    const ToolRun run = runTool({"empty.csv"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("no trials\n"));
}

void TestSummary::participantFilter()
{
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("session.csv"), fixture()));
    const ToolRun run =
        runTool({"--participant", QStringLiteral("被験者Ｂ"), "session.csv", "--plot", "p.png"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.split(u'\n', Qt::SkipEmptyParts).size(), 3);
    QVERIFY(!run.out.contains("P1"));
    const QImage plot(dir.filePath("p.png"));
    QCOMPARE(plot.size(), QSize(900, 560));
}

QTEST_MAIN(TestSummary)
#include "tst_summary.moc"

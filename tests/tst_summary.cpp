// The summary: a small session worked by hand against the table and the CSV, the visual angle,
// where the plot puts its marks, and the tool's answers to bad input.
#include "testsupport.h"

#include "analysis/summary.h"
#include "analysis/summaryplot.h"
#include "session/csv.h"
#include "session/results.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A results row with the cells the summary reads; the rest as the program writes them.
QByteArray row(const QString &participant, int trial, int start, int adjusted, const QString &pxPerMm = {},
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
    r.seed = 1;
    if (!pxPerMm.isEmpty())
        r.pxPerMm = pxPerMm.toDouble();
    if (!distance.isEmpty())
        r.viewingDistanceMm = distance.toDouble();
    r.version = QStringLiteral("1.1.0");
    return r.line();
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

struct ToolRun
{
    int exitCode = -1;
    QString out, err;
};

ToolRun runTool(const QStringList &args, const QString &workDir)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(ZELQOR_SUMMARY), args);
    ToolRun run;
    if (!p.waitForFinished(30000))
        return run;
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
    void badInput_data();
    void badInput();
    void headerOnlyHasNoTrials();
    void participantFilter();
};

void TestSummary::handWorkedSession()
{
    QList<TrialResult> rows;
    QString error;
    QVERIFY2(readResults("fixture.csv", fixture(), &rows, &error), qPrintable(error));
    const QList<SummaryLine> lines = summarise(rows);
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
    QCOMPARE(summaryCells(lines[4])[3], QStringLiteral("all"));
    QCOMPARE(summaryCells(lines[4])[7], QStringLiteral("29.00"));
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
    QCOMPARE(records[4].fields[6], QString()); // the single trial's SD
    QCOMPARE(records[4].fields[0], QStringLiteral("被験者Ｂ"));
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
        QList<TrialResult> rows;
        QString error;
        QVERIFY(readResults("f.csv", data, &rows, &error));
        const QStringList all = summaryCells(summarise(rows).last());
        QCOMPARE(all[10].isEmpty(), !mm);
        QCOMPARE(all[11].isEmpty(), !mm);
        QCOMPARE(all[12], QString());
        QCOMPARE(all[13], QString());
    }
}

void TestSummary::plotPutsMarksWhereTheScaleSays()
{
    // Three trials: from 10 px ending at 36, from 60 px at 40 and 44. PSE (36 + 42) / 2 = 39.
    const QByteArray data = resultsHeader() + row("P", 1, 10, 36) + row("P", 2, 60, 40) + row("P", 3, 60, 44);
    QList<TrialResult> rows;
    QString error;
    QVERIFY(readResults("f.csv", data, &rows, &error));
    const QList<SummaryLine> lines = summarise(rows);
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

void TestSummary::badInput_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("exitCode");
    const QByteArray good = row("P", 1, 10, 33);
    QTest::newRow("another header") << QByteArray("a,b\r\n1,2\r\n")
                                    << "bad.csv:1: not a results file of this "
                                       "program (the header differs)"
                                    << 2;
    QTest::newRow("empty file") << QByteArray()
                                << "bad.csv:1: not a results file of this program (the header "
                                   "differs)"
                                << 2;
    QTest::newRow("row with too few fields") << resultsHeader() + good + "P,1,2\r\n"
                                             << "bad.csv:3: 3 fields, "
                                                "expected 29"
                                             << 2;
    QByteArray notInteger = good;
    notInteger.replace(",33,3,", ",3x,3,");
    QTest::newRow("adjusted size not an integer")
        << resultsHeader() + notInteger << "bad.csv:2: adjusted_size '3x' is not an integer" << 2;
    QTest::newRow("quote left open") << resultsHeader() + good + "\"P,1\r\n"
                                     << "bad.csv:3: a quoted field is not closed" << 2;
    QTest::newRow("not UTF-8") << resultsHeader() + QByteArray("\xff") + good << "bad.csv:2: not UTF-8 text" << 2;
    QByteArray badTrial = good;
    badTrial.replace(",1,2026-12-16T09:00:10", ",0,2026-12-16T09:00:10");
    QTest::newRow("trial 0") << resultsHeader() + badTrial << "bad.csv:2: trial '0' is not a trial number" << 2;
    QTest::newRow("missing file") << QByteArray("(none)") << "missing.csv:0: no such file" << 2;
    QTest::newRow("name that looks like a placeholder") << QByteArray("(named %2.csv)")
                                                        << "%2.csv:1: not a results "
                                                           "file of this program (the "
                                                           "header differs)"
                                                        << 2;
}

void TestSummary::badInput()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("good.csv"), fixture()));
    const bool missing = text == "(none)";
    const QString name = text == "(named %2.csv)" ? QStringLiteral("%2.csv") : QStringLiteral("bad.csv");
    if (!missing)
        QVERIFY(writeFileBytes(dir.filePath(name), text == "(named %2.csv)" ? QByteArray("a,b\r\n") : text));
    const ToolRun run =
        runTool({"good.csv", missing ? "missing.csv" : name, "--csv", "out.csv", "--plot", "out.png"}, dir.path());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, message + u'\n');
    QCOMPARE(run.out, QString());
    // Nothing written.
    QVERIFY(!QFile::exists(dir.filePath("out.csv")));
    QVERIFY(!QFile::exists(dir.filePath("out.png")));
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

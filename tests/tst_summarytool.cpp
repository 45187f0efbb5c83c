// zelqor-summary run on files: the text table and the CSV, what it left out, the table across
// participants, the plot's formats, bad input, outputs it must not write, a file named twice, a
// file with a header only, the participant filter, plots on paper, the axis in degrees and the
// forced-choice figures beside the plot, and the same output for any number of threads.
#include "summaryfixtures.h"
#include "toolrun.h"

#include "analysis/summaryplot.h"

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Runs the summary tool on small result files written on the spot and holds its answers against
// worked figures or against the library's own functions. Each test fills a fresh temporary folder,
// passes it to runTool as the place where relative names are looked up, then compares the exit
// code, both output streams and the files left behind. The tests share no state, so they can run
// alone or in any order. The exit codes seen here are 0 for a summary, 1 when there is no line to
// show, and 2 for input or options that are refused.
class TestSummaryTool : public QObject
{
    Q_OBJECT
private slots:
    void tableAndCsvSayTheSame();
    // Qt Test finds a data slot by its name alone: the test's name with _data added. It runs once
    // before its test, and the test body then runs once per row, with QFETCH reading that row's
    // columns. Rename one of the pair without the other and the QFETCH calls find no data.
    void sessions_data();
    void sessions();
    void exclusionsAreSaid();
    void toolSaysWhatItLeftOut_data();
    void toolSaysWhatItLeftOut();
    void acrossCsvAndAParticipantLeftOut();
    void acrossWithoutABalancedParticipant();
    void acrossLevel();
    void plotFormats_data();
    void plotFormats();
    void badInput_data();
    void badInput();
    void rowCutShortIsReportedAndTheRestSummarised();
    void refusedOutputs_data();
    void refusedOutputs();
    void sameFileTwiceIsReadOnce_data();
    void sameFileTwiceIsReadOnce();
    void headerOnlyHasNoTrials();
    void participantFilter();
    void plotOnPaper();
    void plotInDegrees();
    void forcedChoiceFigures();
    void sameOutputForAnyJobs_data();
    void sameOutputForAnyJobs();
};

// Works from one run that produces both forms, so a difference between table and CSV can't come
// from different input. Standard error is compared whole, which means that any further warning
// also fails the test.
void TestSummaryTool::tableAndCsvSayTheSame()
{
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("session.csv"), fixture()));
    const ToolRun run = runTool({"session.csv", "--csv", "summary.csv"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QStringLiteral("zelqor-summary: warning: participant '被験者Ｂ', test 30 px, inducing 120 px: "
                                     "trials from one starting size only (10); its all line is not balanced over the "
                                     "directions of approach (balanced 0)\n"));

    // The text table: a header and five lines, the numbers right-aligned under their names.
    const QStringList table = run.out.split(u'\n', Qt::SkipEmptyParts);
    // The header, then P1 from 10, P1 from 60, P1's all line, the second participant from 10 and
    // that participant's all line. The indexes used below rest on this order.
    QCOMPARE(table.size(), 6);
    QVERIFY(table[0].startsWith("participant"));
    // The PSE isn't the mean of the five trials, which is 35. It is the mean of the two starting
    // sizes' means: 32 from the one and 37 from the other give 34.5. The constant error is then
    // 34.5 - 30 = 4.5, or 15 % of the 30 px test side, and at 4 px/mm 4.5 px become 1.125 mm.
    QCOMPARE(table[3].simplified(),
             QStringLiteral("P1 30 120 all 5 35.00 3.16 34.50 4.50 15.00 8.625 1.125 0.862 0.112 1"));
    // A single trial has no SD, so that cell is blank, and simplified() folds the gap away. That
    // is why 29.00 is followed directly by the PSE. The error of -1 on 30 px gives -3.33 %.
    QCOMPARE(table[4].simplified(), QStringLiteral("被験者Ｂ 30 120 10 1 29.00 29.00 -1.00 -3.33 0"));
    // Numbers end where their column's name ends.
    const int pseEnd = int(table[0].indexOf(" pse ") + 4);
    QVERIFY2(table[3].left(pseEnd).endsWith(" 34.50"), qPrintable(table[3]));
    QVERIFY2(table[1].left(pseEnd).endsWith(" 32.00"), qPrintable(table[1]));

    // The CSV holds the same cells, its numbers in full precision (P1's all line: SD of 33, 37,
    // 31, 35, 39 is sqrt(10); the PSE 34.5 at 4 px/mm is 8.625 mm, 2 atan(8.625 / 1146) degrees).
    QList<CsvRecord> records;
    int line = 0;
    QString error;
    QVERIFY(parseCsv(readFileBytes(dir.filePath("summary.csv")), &records, &line, &error));
    QCOMPARE(records.size(), 6);
    QCOMPARE(records[0].fields, kParticipantCsvColumns);
    QStringList cells;
    // Record 3 is the same line as table[3], since both have their header at index 0. The CSV
    // keeps start_size and direction apart: on an all line the first is empty and the second says
    // all, where the text table prints all in one column.
    for (const char *column : {"participant", "test_side", "inducing_side", "start_size", "direction", "n", "mean",
                               "sd", "pse", "ce", "magnitude_pct", "pse_mm"})
        cells << cellOf(records, 3, column);
    QCOMPARE(cells, (QStringList{"P1", "30", "120", "", "all", "5", "35", "3.1622776601683795", "34.5", "4.5", "15",
                                 "8.625"}));
    // The fixture's distance is 573 mm, which doubled is the 1146 in the formula above. QCOMPARE
    // on doubles allows a tiny relative difference, so the text form of the number needn't match
    // digit for digit.
    QCOMPARE(cellOf(records, 3, "pse_deg").toDouble(), visualAngleDegrees(8.625, 573));
    QCOMPARE(cellOf(records, 3, "balanced"), QStringLiteral("1"));
    QCOMPARE(cellOf(records, 4, "sd"), QString()); // the single trial's SD
    QCOMPARE(cellOf(records, 4, "participant"), QStringLiteral("被験者Ｂ"));
}

void TestSummaryTool::sessions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("session"); // the all line's cells in the CSV
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("n");

    QTest::newRow("two sessions and two displays pooled, and said")
        << QStringList{} << 0
        << "zelqor-summary: warning: participant 'P', test 30 px, inducing 120 px: trials of 2 sessions pooled in one "
           "line (session 1;2)\n"
           "zelqor-summary: warning: participant 'P', test 30 px, inducing 120 px: trials of 2 displays pooled in one "
           "line (display observer;window)\n"
        << "1;2"
        << "observer;window"
        << "4";
    QTest::newRow("--session chooses one") << QStringList{"--session", "2"} << 0 << ""
                                           << "2"
                                           << "observer"
                                           << "2";
    // Naming a session that isn't there is not a usage error: the exit code is 1, and the message
    // counts the trials that were read. An output that was asked for but can't be made is named
    // too, so that a script doesn't go looking for it.
    QTest::newRow("--session of none of the files")
        << QStringList{"--session", "3"} << 1
        << "zelqor-summary: no trial to count with --session 3: none of the 4 trials read is of that session\n"
           "zelqor-summary: --csv out.csv is not written\n"
        << ""
        << ""
        << "";
}

void TestSummaryTool::sessions()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(QString, session);
    QFETCH(QString, display);
    QFETCH(QString, n);
    // Session 1 in the window, session 2 on the observer's display.
    QByteArray file = resultsHeader() + row("P", 1, 10, 33) + row("P", 2, 60, 37);
    for (int k = 1; k <= 2; ++k) {
        // Trials 1 and 2 again, now in session 2, one from each starting size. Each session is
        // therefore balanced by itself, and no warning about starting sizes gets into the expected
        // text, whether the sessions are pooled or one is chosen.
        TrialRecord r = record("P", k, k == 1 ? 10 : 60, 30 + k);
        r.session = 2;
        r.display = DisplayKind::Observer;
        file += r.line();
    }
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("r.csv"), file));
    const ToolRun run = runTool(QStringList{"r.csv", "--csv", "out.csv"} + options, dir.path());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, err);
    // Without a summary there is no out.csv to read, so the rest applies only to the rows that
    // succeed.
    if (exitCode != 0)
        return;
    QList<CsvRecord> records;
    int line = 0;
    QString error;
    QVERIFY(parseCsv(readFileBytes(dir.filePath("out.csv")), &records, &line, &error));
    // The header, from 10, from 60 and all. Pooling adds trials to these lines and makes no new
    // ones, so the count is the same with one session as with two.
    QCOMPARE(records.size(), 4);
    QCOMPARE(cellOf(records, 3, "session"), session);
    // The pooled names come as observer;window although the window's trials stand first in the
    // file, so the list doesn't follow the order of reading.
    QCOMPARE(cellOf(records, 3, "display"), display);
    QCOMPARE(cellOf(records, 3, "n"), n);
    // The printed table shows the session where the lines come from more than one.
    QCOMPARE(run.out.startsWith(QLatin1String("participant  session")), session.contains(u';'));
}

void TestSummaryTool::exclusionsAreSaid()
{
    // P and Q; Q and a mistyped ID excluded: Q's trials in no table, each said on standard error.
    const QByteArray file =
        resultsHeader() + row("P", 1, 10, 33) + row("P", 2, 60, 37) + row("Q", 1, 10, 31) + row("Q", 2, 60, 35);
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("r.csv"), file));
    const ToolRun run = runTool({"r.csv", "--exclude", "Q,Z", "--quality", "--csv", "out.csv"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    // The two IDs get different treatment: Q was read, so the message counts the trials dropped,
    // while Z matched nothing and gives a warning, as a typing error would. Neither changes the
    // exit code.
    QCOMPARE(run.err, QStringLiteral("zelqor-summary: excluded participant Q (--exclude): their 2 trials are not "
                                     "counted\n"
                                     "zelqor-summary: warning: --exclude Z: no trial of that participant was read\n"));
    QList<CsvRecord> records;
    int line = 0;
    QString error;
    QVERIFY(parseCsv(readFileBytes(dir.filePath("out.csv")), &records, &line, &error));
    QCOMPARE(records.size(), 4); // P's two starting sizes and all
    for (qsizetype r = 1; r < records.size(); ++r)
        QCOMPARE(cellOf(records, r, "participant"), QStringLiteral("P"));
    // The quality table still lists Q, marked, with its trials.
    QVERIFY(parseCsv(readFileBytes(dir.filePath("out-quality.csv")), &records, &line, &error));
    // The header, P and Q. The same list is passed to parseCsv again, and the size of 3 shows that
    // the second parse replaces the first one's four records.
    QCOMPARE(records.size(), 3);
    QCOMPARE(cellOf(records, 2, "participant"), QStringLiteral("Q"));
    QCOMPARE(cellOf(records, 2, "excluded"), QStringLiteral("1"));
    // Q's two trials still read as counted here. That column is about the state of the trials
    // themselves, and the excluded column alone carries the decision to drop the participant.
    QCOMPARE(cellOf(records, 2, "counted"), QStringLiteral("2"));
    QCOMPARE(cellOf(records, 1, "excluded"), QStringLiteral("0"));
}

void TestSummaryTool::toolSaysWhatItLeftOut_data()
{
    QTest::addColumn<bool>("mixed"); // the file with trials of every kind, or only ones that count
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("n"); // of the all line

    // The mixed file holds eight trials, of which 1 and 2 always count. Six are left out by
    // default: 2 + 6 = 8.
    QTest::newRow("by default") << true << QStringList{}
                                << "left out 6 trials: 2 closed, 1 untouched, 2 practice, 1 no integer size"
                                << "2";
    // Adding two closed and two practice trials to the basic two gives 6. The kinds no longer left
    // out stay in the message with a 0, so its shape doesn't change with the options.
    QTest::newRow("closed and practice included")
        << true << QStringList{"--include", "closed,practice"}
        << "left out 2 trials: 0 closed, 1 untouched, 0 practice, 1 no integer size"
        << "6";
    // Seven of eight is the most that can count: a trial without an adjusted size has nothing to
    // average, and no --include value brings it in. The message also turns to the singular, 1
    // trial.
    QTest::newRow("everything included") << true << QStringList{"--include", "closed,untouched,practice"}
                                         << "left out 1 trial: 0 closed, 0 untouched, 0 practice, 1 no integer size"
                                         << "7";
    QTest::newRow("nothing to leave out: nothing said") << false << QStringList{} << ""
                                                        << "2";
}

void TestSummaryTool::toolSaysWhatItLeftOut()
{
    QFETCH(bool, mixed);
    QFETCH(QStringList, options);
    QFETCH(QString, err);
    QFETCH(QString, n);
    TrialRecord closedLow = record("P", 3, 10, 20), closedHigh = record("P", 4, 60, 50);
    closedLow.endedBy = closedHigh.endedBy = EndedBy::Close;
    // Untouched means that no time of a first or last change was recorded. The adjusted size of 10
    // equals the starting size, as it would if nobody had moved it.
    TrialRecord untouched = record("P", 5, 10, 10);
    untouched.firstChangeMs.reset();
    untouched.lastChangeMs.reset();
    TrialRecord practiceLow = record("P", 6, 10, 31), practiceHigh = record("P", 7, 60, 35);
    // Practice trials are given block 0, the same pairing that the large study further down uses.
    practiceLow.practice = practiceHigh.practice = true;
    practiceLow.block = practiceHigh.block = 0;
    QByteArray file = resultsHeader() + row("P", 1, 10, 33) + row("P", 2, 60, 37);
    if (mixed)
        file += closedLow.line() + closedHigh.line() + untouched.line() + practiceLow.line() + practiceHigh.line() +
                rowWith(record("P", 8, 10, 0), {{"adjusted_size", ""}, {"difference", ""}});
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("r.csv"), file));
    const ToolRun run = runTool(QStringList{"r.csv", "--csv", "out.csv"} + options, dir.path());
    QCOMPARE(run.exitCode, 0);
    // An empty expectation stands for complete silence, not for the program's name followed by
    // nothing, so the prefix is added only when there is a message.
    QCOMPARE(run.err, err.isEmpty() ? QString() : "zelqor-summary: " + err + u'\n');
    QList<CsvRecord> records;
    int line = 0;
    QString error;
    QVERIFY(parseCsv(readFileBytes(dir.filePath("out.csv")), &records, &line, &error));
    QCOMPARE(records.size(), 4); // the header; from 10, from 60, all
    QCOMPARE(cellOf(records, 3, "start_size"), QString());
    QCOMPARE(cellOf(records, 3, "direction"), QStringLiteral("all"));
    QCOMPARE(cellOf(records, 3, "n"), n);
}

void TestSummaryTool::acrossCsvAndAParticipantLeftOut()
{
    // D has i60 trials from 10 px only: left out of that line, which stays as hand-worked.
    const QByteArray withD =
        studyFixture() + studyTrial("D", 1, "i60", 10, 40).line() + studyTrial("D", 2, "i60", 10, 42).line();
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("study.csv"), withD));
    // No --level is given, yet the expected table below is worked out at 0.95, so this run also
    // pins the default level.
    const ToolRun run = runTool({"study.csv", "--across", "--csv", "across.csv"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QStringLiteral("zelqor-summary: left out 1 trial: 0 closed, 0 untouched, 1 practice, 0 no "
                                     "integer size\n"
                                     "zelqor-summary: warning: participant 'D' left out of i60 (test 30 px, inducing "
                                     "60 px): trials from one starting size only (10)\n"));

    // The expected lines come from studyLines(), which knows nothing of D. If D's two i60 trials
    // leaked into the line, the mean, the interval and n would move away from it.
    const SummaryTable expected = acrossTable(summariseAcross(studyLines(), 0.95).lines);
    QCOMPARE(run.out, tableText(expected));
    QList<CsvRecord> records;
    int line = 0;
    QString error;
    QVERIFY(parseCsv(readFileBytes(dir.filePath("across.csv")), &records, &line, &error));
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[0].fields, kAcrossCsvColumns);
    QCOMPARE(records[1].fields, expected.fullRows[0]);
    QCOMPARE(records[2].fields, expected.fullRows[1]);
    // Plain numbers: every cell but the text columns' reads whole as a number, or is empty.
    for (qsizetype r = 1; r < records.size(); ++r)
        for (qsizetype c = 1; c < records[r].fields.size(); ++c) {
            if (QStringList{"display", "test_position", "method"}.contains(records[0].fields[c]))
                continue;
            bool ok = records[r].fields[c].isEmpty();
            if (!ok)
                QLocale::c().toDouble(records[r].fields[c], &ok);
            QVERIFY2(ok, qPrintable(records[0].fields[c] + ": " + records[r].fields[c]));
        }
}

void TestSummaryTool::acrossWithoutABalancedParticipant()
{
    // Only D, whose i60 trials are all from 10 px: no line, said so, and nothing written.
    const QByteArray onlyD =
        resultsHeader() + studyTrial("D", 1, "i60", 10, 40).line() + studyTrial("D", 2, "i60", 10, 42).line();
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("d.csv"), onlyD));
    // Both kinds of output are asked for, to show that neither is begun when there is no line. The
    // messages go from the cause to the effect: the participant left out, the condition without a
    // line, no line at all, then each output not written.
    const ToolRun run = runTool({"d.csv", "--across", "--csv", "across.csv", "--plot", "across.png"}, dir.path());
    QCOMPARE(run.exitCode, 1);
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

void TestSummaryTool::acrossLevel()
{
    // At 90 %: u = 0.9, the df = 2 quantile 0.9 sqrt(2 / 0.19) = 2.919986.
    // i60: 33 -+ 2.919986 * 1.154701 = 33 -+ 3.371710; i120: 35 -+ 2.919986 * 0.577350 = 35 -+ 1.685855.
    // The test does not depend on the level.
    const SummaryTable table = acrossTable(summariseAcross(studyLines(), 0.90).lines);
    // The level is printed as a number, not as it was typed: the run below passes 0.90 and must
    // give the same table, with 0.9 in it.
    QCOMPARE(table.cell(0, "level"), QStringLiteral("0.9"));
    QCOMPARE(table.cell(0, "pse_ci_low") + ' ' + table.cell(0, "pse_ci_high"), QStringLiteral("29.63 36.37"));
    // The interval of the constant error is that of the PSE moved by the 30 px test side: 29.63 -
    // 30 = -0.37 and 36.37 - 30 = 6.37.
    QCOMPARE(table.cell(0, "ce_ci_low") + ' ' + table.cell(0, "ce_ci_high"), QStringLiteral("-0.37 6.37"));
    QCOMPARE(table.cell(1, "pse_ci_low") + ' ' + table.cell(1, "pse_ci_high"), QStringLiteral("33.31 36.69"));
    // t is the mean error over its standard error, 3 / 1.154701 = 2.598. Neither of these holds
    // the level, so the figures are those of a 95 % table too.
    QCOMPARE(table.cell(0, "t") + ' ' + table.cell(0, "p"), QStringLiteral("2.598 0.1217"));

    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("study.csv"), studyFixture()));
    const ToolRun run = runTool({"study.csv", "--across", "--level", "0.90"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, tableText(table));
}

void TestSummaryTool::plotFormats_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("format"); // png, svg, or none: refused
    QTest::addColumn<QSize>("size");

    // No --plot-size here, so 900 by 560 pins the default size. The SVG row below sets its own.
    QTest::newRow("per participant, PNG") << QStringList{"--plot", "out.png"} << "png" << QSize(900, 560);
    QTest::newRow("per participant, SVG")
        << QStringList{"--plot", "out.svg", "--plot-size", "1000x400"} << "svg" << QSize(1000, 400);
    QTest::newRow("across, PNG") << QStringList{"--across", "--plot", "out.png"} << "png" << QSize(900, 560);
    // The capitals in the name check that the ending is compared without regard to case. ce-pct
    // also changes the height of the mark, which the test works out again from the same quantity.
    QTest::newRow("across, the illusion in %, SVG named in capitals")
        << QStringList{"--across", "--plot", "out.SVG", "--plot-y", "ce-pct"} << "svg" << QSize(900, 560);
    QTest::newRow("JPEG is refused") << QStringList{"--plot", "out.jpg"} << "none" << QSize();
}

void TestSummaryTool::plotFormats()
{
    QFETCH(QStringList, options);
    QFETCH(QString, format);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("study.csv"), studyFixture()));
    const ToolRun run = runTool(QStringList{"study.csv"} + options, dir.path());
    // indexOf on a list compares whole entries, so --plot-size or --plot-y isn't taken for --plot.
    // The entry that follows is the output's name.
    const QString out = dir.filePath(options[options.indexOf("--plot") + 1]);
    if (format == "none") {
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith("zelqor-summary: --plot: 'out.jpg' ends neither in .png nor in .svg\n"),
                 qPrintable(run.err));
        QVERIFY(!QFile::exists(out));
        return;
    }
    QCOMPARE(run.exitCode, 0);
    const QByteArray bytes = readFileBytes(out);
    QImage image;
    if (format == "png") {
        // P is no hexadecimal digit, so the escape ends after 89 and the literal is the four bytes
        // with which a PNG file begins.
        QVERIFY(bytes.startsWith("\x89PNG"));
        QVERIFY(image.loadFromData(bytes, "PNG"));
    } else {
        QVERIFY(bytes.startsWith("<?xml"));
        QSvgRenderer svg(bytes);
        QVERIFY(svg.isValid());
        QCOMPARE(svg.viewBox().size(), size);
        // Text stays text, in the program's fonts with a fallback.
        QVERIFY(bytes.contains(options.contains("--across") ? ">inducing side (px)<" : ">adjusted size (px)<"));
        QVERIFY(bytes.contains(
            QStringLiteral("font-family=\"'ＭＳ Ｐゴシック', 'MS PGothic', 'IPAPGothic', sans-serif\"").toUtf8()));
        // The SVG is drawn onto black so that its own background has to show: without a painted
        // one, the corner pixel checked at the end would stay black. From here on the picture is
        // checked in the same way as a PNG.
        image = QImage(size, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        svg.render(&painter);
    }
    QCOMPARE(image.size(), size);
    // The first mark where the layout puts it, in either format.
    QPoint mark;
    QColor colour;
    if (options.contains("--across")) {
        // The layout is computed here with the functions the library offers, from the fixture's
        // lines and the size asked for, and gives the pixel where the first mark should be. Size,
        // quantity and level must match the run's, or the point lands elsewhere.
        const PlotQuantity what = options.contains("ce-pct") ? PlotQuantity::ConstantErrorPercent : PlotQuantity::Pse;
        const AcrossPlot plot = layoutAcrossPlot(summariseAcross(studyLines(), 0.95).lines, what, size);
        const AcrossLine &first = plot.series[0].points[0];
        mark = QPoint(plot.scale.column(first.condition.inducingSide), plot.scale.row(plottedValue(first, what)));
        colour = plot.series[0].colour;
    } else {
        const PlotPanel panel = layoutPlot(studyLines(), size).first();
        const GroupTrial &first = panel.all.trials.first();
        mark = QPoint(panel.scale.column(first.trial), panel.scale.row(first.adjustedSize));
        // A mark's colour goes by the place of its starting size in the panel's list, not by the
        // size in pixels.
        colour = markerColour(int(panel.startSizes.indexOf(first.startSize)));
    }
    QCOMPARE(QColor(image.pixel(mark)), colour);
    QCOMPARE(QColor(image.pixel(2, 2)), QColor(Qt::white)); // the background is painted, not left empty
}

void TestSummaryTool::badInput_data()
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
        << "bad.csv:3: 40 fields, expected 39";
    QTest::newRow("adjusted size not an integer")
        << "bytes"
        << "bad.csv" << resultsHeader() + rowWith(record("P", 1, 10, 33), {{"adjusted_size", "3x"}})
        << "bad.csv:2: adjusted_size '3x' is not an integer";
    // The byte 0xff can't occur anywhere in UTF-8, so the text is invalid whatever follows it.
    QTest::newRow("not UTF-8") << "bytes"
                               << "bad.csv" << resultsHeader() + QByteArray("\xff") + good
                               << "bad.csv:2: not UTF-8 text";
    QTest::newRow("trial 0") << "bytes"
                             << "bad.csv" << resultsHeader() + rowWith(record("P", 1, 10, 33), {{"trial", "0"}})
                             << "bad.csv:2: trial '0' is not a trial number";
    QTest::newRow("missing file") << "missing"
                                  << "missing.csv" << QByteArray() << "missing.csv: no such file";
    // QString::arg replaces markers like %2 in the text built so far. If the file's name went in
    // before other arguments, a later one would be written into the name. The message has to give
    // the name back unchanged.
    QTest::newRow("name that looks like a placeholder")
        << "bytes"
        << "%2.csv" << QByteArray("a,b\r\n") << "%2.csv:1: " + otherHeader;
    // Opening a FIFO for reading waits until someone opens it for writing. The tool has to look at
    // the kind of file first, or this row would hang instead of failing.
    QTest::newRow("a FIFO no one writes to") << "fifo"
                                             << "pipe.csv" << QByteArray() << "pipe.csv: not a regular file";
}

void TestSummaryTool::badInput()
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
    // The good file comes first, so there is something to summarise when the bad one is reached.
    // The run must still give nothing: one bad input stops the whole summary, not just its own
    // share.
    const ToolRun run = runTool({"good.csv", name, "--csv", "out.csv", "--plot", "out.png"}, dir.path());
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, message + u'\n');
    QCOMPARE(run.out, QString());
    // Nothing written.
    QVERIFY(!QFile::exists(dir.filePath("out.csv")));
    QVERIFY(!QFile::exists(dir.filePath("out.png")));
}

void TestSummaryTool::rowCutShortIsReportedAndTheRestSummarised()
{
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("whole.csv"), fixture()));
    QVERIFY(writeFileBytes(dir.filePath("cut.csv"), fixture() + "P1,6,2026-12-16T09:0"));
    const ToolRun whole = runTool({"whole.csv"}, dir.path());
    const ToolRun cut = runTool({"cut.csv", "--csv", "out.csv"}, dir.path());
    QCOMPARE(cut.exitCode, 0);
    QCOMPARE(whole.exitCode, 0);
    // The summary's own warnings (被験者Ｂ's one starting size) follow the reader's.
    QCOMPARE(cut.err, "cut.csv:8: warning: 3 fields, expected 39; a row cut short, left out\n" + whole.err);
    QCOMPARE(cut.out, whole.out);
    QVERIFY(QFile::exists(dir.filePath("out.csv")));
}

void TestSummaryTool::refusedOutputs_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("--csv is an input") << QStringList{"a.csv", "--csv", "a.csv"}
                                       << "--csv a.csv: the same file as the input a.csv";
    // A plot's name ends in .png or .svg, whatever it leads to.
    QTest::newRow("--plot is an input through a link") << QStringList{"a.csv", "b.csv", "--plot", "link-to-b.png"}
                                                       << "--plot link-to-b.png: the same file as the input b.csv";
    // The file doesn't exist yet, so there is no file identity to compare. The two spellings, with
    // and without ./, have to be recognised as one path.
    QTest::newRow("--csv and --plot name one new file")
        << QStringList{"a.csv", "--csv", "out.png", "--plot", "./out.png"}
        << "--plot ./out.png: the same file as --csv out.png";
    QTest::newRow("--csv and --plot name one file that exists")
        << QStringList{"a.csv", "--csv", "old.svg", "--plot", "folder/../old.svg"}
        << "--plot folder/../old.svg: the same file as --csv old.svg";
    QTest::newRow("--csv is a FIFO") << QStringList{"a.csv", "--csv", "pipe"} << "--csv pipe: not a regular file";
    QTest::newRow("--plot is a folder") << QStringList{"a.csv", "--plot", "plots.svg"}
                                        << "--plot plots.svg: not a regular file";
    // bad.csv would give a message about its header if it were read. Only the message about the
    // output may appear, so outputs are looked at first.
    QTest::newRow("refused before the inputs are read")
        << QStringList{"bad.csv", "--csv", "pipe"} << "--csv pipe: not a regular file";
    QTest::newRow("--csv /dev/null, as root")
        << QStringList{"a.csv", "--csv", "/dev/null"} << "--csv /dev/null: not a regular file";
}

void TestSummaryTool::refusedOutputs()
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
    // The link's target is relative, so it is looked up from the folder that holds the link, and
    // the tool meets an existing file behind a name ending in .png.
    QVERIFY(QFile::link("b.csv", dir.filePath("link-to-b.png")));
    QVERIFY(makeFifo(dir.filePath("pipe")));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QVERIFY(QDir(dir.path()).mkdir("plots.svg"));
    // Taken once everything is set up and just before the run, so that a file the tool adds or
    // removes shows up as a difference in the listing.
    const QStringList before = dirEntries(dir.path());

    const ToolRun run = runTool(arguments, dir.path());

    struct stat nullStat
    {
    };
    const bool nullIsDevice = ::stat("/dev/null", &nullStat) == 0 && S_ISCHR(nullStat.st_mode);
    // Runs before the first check, because a failing QVERIFY or QCOMPARE leaves the function at
    // once and the machine would be left without its null device. The mode given to mknod is cut
    // down by the umask, so chmod sets it again in full. Device 1, 3 is the null device on Linux.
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
    QCOMPARE(readFileBytes(dir.filePath("old.svg")), QByteArray("old"));
    // Replacing a file by renaming a new one over it would turn the link into a plain file with
    // the same name. The type is therefore checked for the link here and for the FIFO below,
    // besides the names and the contents.
    QVERIFY(QFileInfo(dir.filePath("link-to-b.png")).isSymLink());
    struct stat fifoStat
    {
    };
    QVERIFY(::stat(QFile::encodeName(dir.filePath("pipe")).constData(), &fifoStat) == 0 && S_ISFIFO(fifoStat.st_mode));
}

void TestSummaryTool::sameFileTwiceIsReadOnce_data()
{
    QTest::addColumn<QString>("again"); // the second name of a.csv
    QTest::newRow("the same name twice") << "a.csv";
    QTest::newRow("the name with ./") << "./a.csv";
    // A hard link has a name of its own and nothing to follow, so no tidying of paths shows that
    // it is a.csv. Only the device and inode numbers do.
    QTest::newRow("a hard link") << "hard.csv";
    QTest::newRow("a symbolic link") << "soft.csv";
}

void TestSummaryTool::sameFileTwiceIsReadOnce()
{
    QFETCH(QString, again);
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("a.csv"), fixture()));
    // Both links are made for each row, though a row uses one of them at most. The folder's
    // contents are thus the same in all four rows.
    QCOMPARE(::link(QFile::encodeName(dir.filePath("a.csv")).constData(),
                    QFile::encodeName(dir.filePath("hard.csv")).constData()),
             0);
    QVERIFY(QFile::link("a.csv", dir.filePath("soft.csv")));
    const ToolRun once = runTool({"a.csv"}, dir.path());
    const ToolRun twice = runTool({"a.csv", again}, dir.path());
    QCOMPARE(twice.exitCode, 0);
    QCOMPARE(twice.err,
             QStringLiteral("zelqor-summary: warning: %1 is the same file as a.csv; it is read once\n").arg(again) +
                 once.err);
    QCOMPARE(twice.out, once.out); // n and every mean as from one copy
}

void TestSummaryTool::headerOnlyHasNoTrials()
{
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("empty.csv"), resultsHeader()));
    const ToolRun run = runTool({"empty.csv"}, dir.path());
    // A file with its header but no rows is well formed, so the exit code is 1. A file without
    // even the header is refused with 2, as among the bad inputs.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("zelqor-summary: no trial to count: the files hold no trial\n"));
    QCOMPARE(run.out, QString());
}

void TestSummaryTool::participantFilter()
{
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("session.csv"), fixture()));
    const ToolRun run =
        runTool({"--participant", QStringLiteral("被験者Ｂ"), "session.csv", "--plot", "p.png"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    // The header, the line from 10 and the all line, since this participant has trials from one
    // starting size only.
    QCOMPARE(run.out.split(u'\n', Qt::SkipEmptyParts).size(), 3);
    QVERIFY(!run.out.contains("P1"));
    const QImage plot(dir.filePath("p.png"));
    QCOMPARE(plot.size(), QSize(900, 560));
}

void TestSummaryTool::plotOnPaper()
{
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("study.csv"), studyFixture()));
    // A column's width at 300 dpi: its pixels and its resolution.
    ToolRun run = runTool({"study.csv", "--across", "--plot", "a.png", "--plot-size", "85x60mm"}, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QImage across(dir.filePath("a.png"));
    // 85 / 25.4 * 300 = 1003.9 and 60 / 25.4 * 300 = 708.7, rounded to whole pixels. 300 dots per
    // inch are 300 / 0.0254 = 11811 per metre. No --plot-dpi is given, so 300 is the default.
    QCOMPARE(across.size(), QSize(1004, 709));
    QCOMPARE(across.dotsPerMeterX(), 11811);
    // Six panels do not fit in it: refused, with a size on paper that fits, which then draws.
    run = runTool({"study.csv", "--plot", "p.svg", "--plot-size", "85x60mm", "--plot-dpi", "600"}, dir.path());
    QCOMPARE(run.exitCode, 2);
    static const QRegularExpression refused(QStringLiteral(
        "\\nzelqor-summary: --plot-size 85x60mm is too small for 6 panels to be readable: ([0-9]+)x([0-9]+)mm "
        "fits\n$"));
    const auto m = refused.match(run.err);
    QVERIFY2(m.hasMatch(), qPrintable(run.err));
    QVERIFY(!QFile::exists(dir.filePath("p.svg")));
    // The size named in the refusal is fed straight back to the tool. The advice is tested by
    // following it, so a change to the layout needs no new number here.
    const QString fits = m.captured(1) + u'x' + m.captured(2) + QStringLiteral("mm");
    run = runTool({"study.csv", "--plot", "p.svg", "--plot-size", fits, "--plot-dpi", "600"}, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QByteArray svg = readFileBytes(dir.filePath("p.svg"));
    // The SVG gives its size in millimetres even with --plot-dpi 600, so it prints at the size
    // asked for.
    QVERIFY(svg.contains(QStringLiteral("width=\"%1mm\" height=\"%2mm\"").arg(m.captured(1), m.captured(2)).toUtf8()));
}

void TestSummaryTool::plotInDegrees()
{
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("study.csv"), studyFixture()));
    // C's trials of i120 are at another calibration: no one axis in degrees for all of them.
    ToolRun run = runTool({"study.csv", "--plot", "p.png", "--plot-units", "deg"}, dir.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("\nzelqor-summary: --plot-units deg: the trials drawn do not all carry one calibration"),
             qPrintable(run.err));
    QVERIFY(!QFile::exists(dir.filePath("p.png")));
    // A's are all at one.
    run = runTool({"study.csv", "--participant", "A", "--plot", "p.png", "--plot-units", "deg"}, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QImage withDegrees(dir.filePath("p.png"));
    run = runTool({"study.csv", "--participant", "A", "--plot", "q.png"}, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The axis takes its room: the picture grows, or the same picture holds more ink.
    const QImage without(dir.filePath("q.png"));
    // QImage compares the size first and then the pixels, so either way of making room for the
    // axis counts as a difference. Participant and file are the same in both runs, which leaves
    // the axis as the only cause.
    QVERIFY(withDegrees != without);
}

void TestSummaryTool::forcedChoiceFigures()
{
    // A constant-stimuli group and a staircase of two tracks, and no adjustment trial.
    QByteArray rows = resultsHeader();
    int trial = 0;
    // Writes one forced-choice trial. It starts from an ordinary record, fills in the answer and
    // then empties the adjusted size and the change times, so that the row can't pass for an
    // adjustment. The counter captured by reference gives each row its own trial number across
    // both groups.
    auto answer = [&](const QString &condition, Method method, int side, bool larger, std::optional<int> track) {
        TrialRecord r = record("P1", ++trial, side, side);
        r.condition = condition;
        r.method = method;
        r.comparisonSize = side;
        r.respondedRight = larger;
        r.comparisonLarger = larger;
        r.responseMs = 700;
        r.exposureMs = 200;
        r.track = track;
        r.firstChangeMs.reset();
        r.lastChangeMs.reset();
        r.adjustedSize.reset();
        rows += r.line();
    };
    // Ten trials at each size, the first yes[k] of them answered larger: 0, 20, 40, 60, 80 and 100
    // %. The share passes one half midway between 30 and 32, so there is a clear rising curve to
    // fit.
    const QList<int> sides{26, 28, 30, 32, 34, 36};
    const QList<int> yes{0, 2, 4, 6, 8, 10};
    for (qsizetype k = 0; k < sides.size(); ++k)
        for (int t = 0; t < 10; ++t)
            answer("constant120", Method::Constant, sides[k], t < yes[k], std::nullopt);
    // Two interleaved tracks of 12 trials. Track 1 goes 34, 33, 32 and starts over, with larger
    // answered except at 32. Track 2 goes 28, 29, 30, with larger only at 30. The answers thus
    // change within every round of three.
    for (int k = 0; k < 12; ++k) {
        answer("stairs120", Method::Staircase, 34 - (k % 3), k % 3 != 2, 1);
        answer("stairs120", Method::Staircase, 28 + (k % 3), k % 3 == 2, 2);
    }
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("f.csv"), rows));
    // The figures beside the plot; the plot itself has no adjustment trials to draw.
    ToolRun run = runTool({"f.csv", "--bootstrap", "0", "--plot", "out.png"}, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // A plot with nothing to draw is a message and not a failure: the exit code stays 0 because
    // the two figures beside it were made. Their names are the plot's with -fits and -tracks set
    // before the ending.
    QVERIFY2(run.err.contains("--plot: no adjustment trials to draw; out.png is not written"), qPrintable(run.err));
    QVERIFY(!QFile::exists(dir.filePath("out.png")));
    const QImage fits(dir.filePath("out-fits.png"));
    const QImage tracks(dir.filePath("out-tracks.png"));
    QCOMPARE(fits.size(), QSize(900, 560));
    QCOMPARE(tracks.size(), QSize(900, 560));
    // Both drawn: each holds the fitted blue of its first panel somewhere.
    for (const QImage &image : {fits, tracks}) {
        // The colour must match exactly, so a blended pixel at the edge of a line doesn't count.
        // Every second row is enough for marks more than one pixel high, and both loops stop at
        // the first hit.
        bool blue = false;
        for (int y = 0; y < image.height() && !blue; y += 2)
            for (int x = 0; x < image.width() && !blue; ++x)
                blue = QColor(image.pixel(x, y)) == markerColour(0);
        QVERIFY(blue);
    }
    // On paper, as SVG, with the same size.
    run = runTool({"f.csv", "--bootstrap", "0", "--plot", "out.svg", "--plot-size", "170x100mm"}, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(readFileBytes(dir.filePath("out-fits.svg")).contains("width=\"170mm\" height=\"100mm\""));
    // Their names are outputs like any other: never the CSV's.
    run = runTool({"f.csv", "--plot", "out.png", "--csv", "out-tracks.png"}, dir.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith("zelqor-summary: --plot out-tracks.png: the same file as --csv out-tracks.png"),
             qPrintable(run.err));
}

namespace {

// A study large enough for several pieces of reading (2 MiB each) and of the tables (a thousand
// groups each): 1,200 participants, four conditions, two starting sizes, a second session for some,
// one starting size only for others, closed and practice trials, rows cut short, and a file that
// repeats another's rows (as a recovery file does).
QByteArray largeStudy()
{
    QByteArray data = resultsHeader();
    // Counts the whole rows written, not the participants. The study has 38,864 of them, so a row
    // cut short goes in after every 5,000th, seven in all, spread over the file and not only at
    // its end.
    int cut = 0;
    for (int p = 1; p <= 1200; ++p) {
        const QString participant = p % 97 == 0 ? QStringLiteral("被験者 %1").arg(p) : QStringLiteral("P%1").arg(p);
        // Declared outside the loop over sessions, so the numbers go on: a participant with two
        // sessions has trials 1 to 64, and the second session doesn't use the first one's numbers
        // again.
        int trial = 0;
        for (const int session : p % 50 == 0 ? QList<int>{1, 2} : QList<int>{1}) {
            for (int repeat = 0; repeat < 4; ++repeat) {
                for (const int inducing : {60, 90, 120, 150}) {
                    for (const int start : p % 61 == 0 ? QList<int>{10} : QList<int>{10, 60}) {
                        ++trial;
                        // The remainder keeps the sizes between 30 and 38 and makes them depend on
                        // participant and trial alone. The data vary but are the same each time,
                        // so a difference between runs can't come from the input.
                        TrialRecord r = record(participant, trial, start, 30 + (p * 7 + trial * 3) % 9, "3.78", "570");
                        r.session = session;
                        r.inducingSide = inducing;
                        r.condition = QStringLiteral("i%1").arg(inducing);
                        // True for the first trial of each session only: that is where repeat 0,
                        // the inducing side 60 and the start 10 meet.
                        r.practice = repeat == 0 && inducing == 60 && start == 10;
                        r.block = r.practice ? 0 : 1;
                        if ((p + trial) % 41 == 0)
                            r.endedBy = EndedBy::Close;
                        data += r.line();
                        if (++cut % 5000 == 0)
                            data += "P,1,2\r\n";
                    }
                }
            }
        }
    }
    return data;
}

} // namespace

void TestSummaryTool::sameOutputForAnyJobs_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("per participant, with the CSV") << QStringList{"--csv", "out.csv"};
    QTest::newRow("across participants, both CSVs")
        << QStringList{"--across", "--csv", "out.csv", "--csv-wide", "wide.csv", "--anova", "--contrasts"};
    // Its CSV in full precision: the within-condition SD is added up the same way whatever the run.
    QTest::newRow("the data-quality screen, one participant left out")
        << QStringList{"--quality", "--exclude", "P7", "--csv", "out.csv"};
}

void TestSummaryTool::sameOutputForAnyJobs()
{
    QFETCH(QStringList, options);
    QTemporaryDir dir;
    const QByteArray large = largeStudy();
    // Guards the test's own purpose. With more than two pieces of data the file needs at least
    // three, so there are pieces that can finish out of order. A smaller study could give equal
    // outputs without showing anything.
    QVERIFY(large.size() > 2 * kResultsPieceBytes);
    QVERIFY(writeFileBytes(dir.filePath("large.csv"), large));
    // Searching with the line feed in front finds P600 only at the start of a row, and adding 1
    // leaves that line feed out. The second file is thus a header and the rows from P600 to the
    // end, which large.csv holds as well.
    QVERIFY(writeFileBytes(dir.filePath("recovered.csv"), resultsHeader() + large.mid(large.indexOf("\nP600,") + 1)));
    QStringList files{"large.csv", "recovered.csv"};
    for (const char *name : {"P01_1.csv", "P02_1.csv", "P03_1.csv", "P04_1.csv"}) {
        QVERIFY(QFile::copy(QStringLiteral(ZELQOR_SOURCE_DIR "/docs/study/") + name, dir.filePath(name)));
        files << name;
    }
    const auto outputFiles = {"out.csv", "wide.csv", "out-quality.csv", "out-screen.csv"};
    // Gathers everything one run gives, in a fixed order: the exit code at 0, standard output at
    // 1, standard error at 2, then the files. The number in the failure message below is an index
    // into this list.
    auto outputs = [&](int jobs) {
        // A file left from the run before would be read as this run's if the tool failed to write
        // it, and the comparison would pass. Not every row makes every file, so the result of
        // remove isn't looked at.
        for (const char *name : outputFiles)
            QFile::remove(dir.filePath(name));
        const ToolRun run = runTool(files + options + QStringList{"--jobs", QString::number(jobs)}, dir.path());
        QStringList all{QString::number(run.exitCode), run.out, run.err};
        for (const char *name : outputFiles)
            all << QString::fromUtf8(readFileBytes(dir.filePath(name)));
        return all;
    };
    // The run with one job is the measure for the others. It is first checked to have succeeded
    // and to have met the repeated and the cut rows, since runs that all failed in the same way
    // would also be equal.
    const QStringList one = outputs(1);
    QCOMPARE(one[0], QStringLiteral("0"));
    QVERIFY2(one[2].contains("also in large.csv"), qPrintable(one[2])); // the repeated rows were seen
    QVERIFY2(one[2].contains("a row cut short, left out"), qPrintable(one[2]));
    // An even split and an odd one, so that the work is divided at different places. The texts are
    // compared whole, which covers the order of the warnings and the last digit of each sum.
    for (const int jobs : {2, 7}) {
        const QStringList many = outputs(jobs);
        for (qsizetype k = 0; k < one.size(); ++k)
            QVERIFY2(many[k] == one[k], qPrintable(QStringLiteral("--jobs %1 differs in output %2").arg(jobs).arg(k)));
    }
}

// The class stands in a source file and not in a header, so the code moc generates for it has to
// be included after its definition. Without that include the class's meta-object is undefined at
// link time.
QTEST_MAIN(TestSummaryTool)
#include "tst_summarytool.moc"

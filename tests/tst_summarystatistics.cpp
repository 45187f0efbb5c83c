// zelqor-summary --anova and --contrasts run on the worked study (docs/study): the sections it
// prints, the CSV files beside --csv with R's numbers in them (tests/reference/anova.Rout), the
// same columns for one participant as for four, and the options and outputs it refuses.
#include "testsupport.h"
#include "withinfixtures.h"

#include "analysis/summaryreport.h"
#include "analysis/summarytable.h"
#include "record/csv.h"

#include <QFile>
#include <QRegularExpression>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs the summary tool as a separate process on the study's result files and checks its exit
// code, its messages and the files it writes. initTestCase() runs first and collects the input
// paths in m_study, the one thing the tests share. Each test then makes its own temporary folder,
// passes options and inputs to runSummary(), and reads the tables back with csvOf() and cellOf().
// Expected numbers are either R's, written out here, or the tool's own CSV cells, against which
// the report's sentences are checked.
class TestSummaryStatistics : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void studyMatchesR();
    void approachMatchesR_data();
    void approachMatchesR();
    void sameColumnsForOneParticipant();
    void reportAgreesWithTheTables();
    void refusals_data();
    void refusals();

private:
    // Sorted by file name, so first(), the input of the one-participant run, is the same file each
    // time.
    QStringList m_study;
};

namespace {

struct ToolRun
{
    // Stays -1 unless the tool ended normally, so a crash, a timeout or a failed start matches
    // neither 0 nor the 2 of a refusal.
    int exitCode = -1;
    QString out, err;
};

ToolRun runSummary(const QStringList &args)
{
    QProcess p;
    // The arguments go to the program as a list without a shell, so paths with spaces need no
    // quoting.
    p.start(QStringLiteral(ZELQOR_SUMMARY), args);
    ToolRun run;
    // Waits at most 60 seconds. False also comes back when the program could not be started.
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Reaps the killed process before p goes out of scope; a QProcess must not be destroyed
        // while its program is running. The run returned has empty output.
        p.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit, so a crash is mapped to -1 here.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// The CSV's header and rows; empty when it does not parse.
QList<CsvRecord> csvOf(const QString &path)
{
    return readRecords(path);
}

} // namespace

void TestSummaryStatistics::initTestCase()
{
    const QDir folder(QStringLiteral(ZELQOR_STUDY));
    for (const QString &name : folder.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name))
        m_study << folder.filePath(name);
    // The reference values below hold for exactly these four participants. If the count is wrong,
    // a failure here keeps Qt Test from running the other tests.
    QCOMPARE(m_study.size(), 4);
}

void TestSummaryStatistics::studyMatchesR()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString csv = dir.filePath(QStringLiteral("study.csv"));
    // The --csv path also names the other tables: study.csv brings study-anova.csv,
    // study-trend.csv and so on in the same folder.
    const ToolRun run = runSummary(QStringList{"--across", "--anova", "--contrasts", "--csv", csv} + m_study);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    for (const char *title : {"Repeated-measures ANOVA", "Polynomial contrasts", "Paired comparisons", "Cohen's dz",
                              "slope of the CE", "mean slope"})
        QVERIFY2(run.out.contains(QLatin1String(title)), title);

    const QList<CsvRecord> anova = csvOf(dir.filePath(QStringLiteral("study-anova.csv")));
    // Record 0 is the header, so one effect makes two records and data rows count from 1. The same
    // holds for the sizes below.
    QCOMPARE(anova.size(), 2);
    QCOMPARE(cellOf(anova, 1, "effect"), QStringLiteral("inducing_side"));
    // Four participants and five inducing sides: (4 − 1) · (5 − 1) = 12.
    QCOMPARE(cellOf(anova, 1, "df_den"), QStringLiteral("12"));
    QVERIFY(agreesTo4(cellOf(anova, 1, "F").toDouble(), 54.74530271));
    QVERIFY(agreesTo4(cellOf(anova, 1, "p").toDouble(), 1.315050442e-07));
    QVERIFY(agreesTo4(cellOf(anova, 1, "ges").toDouble(), 0.8250896734));
    QCOMPARE(cellOf(anova, 1, "epsilon_gg"), QString()); // four participants, four degrees of freedom

    const QList<CsvRecord> trend = csvOf(dir.filePath(QStringLiteral("study-trend.csv")));
    // Five levels allow four orthogonal polynomial contrasts, plus the header.
    QCOMPARE(trend.size(), 5);
    // Row 2 is the quadratic contrast; its weights sum to zero: 2 − 1 − 2 − 1 + 2.
    QCOMPARE(cellOf(trend, 2, "coefficients"), QStringLiteral("2 -1 -2 -1 2"));
    QVERIFY(agreesTo4(cellOf(trend, 2, "estimate").toDouble(), -4.9166666667));

    const QList<CsvRecord> pairs = csvOf(dir.filePath(QStringLiteral("study-pairs.csv")));
    // Five levels make 5 · 4 / 2 = 10 pairs, plus the header. Sides 30 to 150 pair up in order:
    // four pairs start with 30, three with 60, so the eighth is 90 with 120.
    QCOMPARE(pairs.size(), 11);
    // 90 - 120 px: the Holm-adjusted p capped at 1, dz from effectsize.
    QCOMPARE(cellOf(pairs, 8, "first_inducing_side"), QStringLiteral("90"));
    QCOMPARE(cellOf(pairs, 8, "second_inducing_side"), QStringLiteral("120"));
    QCOMPARE(cellOf(pairs, 8, "p_holm"), QStringLiteral("1"));
    QVERIFY(agreesTo4(cellOf(pairs, 8, "dz").toDouble(), -0.3807729859));

    const QList<CsvRecord> effects = csvOf(dir.filePath(QStringLiteral("study-ce-dz.csv")));
    QCOMPARE(effects.size(), 6);
    QVERIFY(agreesTo4(cellOf(effects, 3, "dz_ci_high").toDouble(), 12.96569889));
    // One slope for each of the four participants, plus the header; the test of their mean is in a
    // table of its own.
    QCOMPARE(csvOf(dir.filePath(QStringLiteral("study-slopes.csv"))).size(), 5);
    const QList<CsvRecord> slope = csvOf(dir.filePath(QStringLiteral("study-slope-test.csv")));
    QCOMPARE(slope.size(), 2);
    QVERIFY(agreesTo4(cellOf(slope, 1, "mean_slope").toDouble(), 0.02541666667));
}

void TestSummaryStatistics::reportAgreesWithTheTables()
{
    // The report's sentences against the CSV files of the same run: every number in them is the
    // table's, rounded as APA has it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString csv = dir.filePath(QStringLiteral("study.csv")), report = dir.filePath(QStringLiteral("report.md"));
    const ToolRun run = runSummary(
        QStringList{"--across", "--anova", "--contrasts", "--quality", "--csv", csv, "--report", report} + m_study);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The CSV has the ASCII hyphen and the report U+2212, so negative cells must be converted
    // before the text is searched. The lambda takes its string by value and changes just that
    // copy.
    auto minus = [](QString t) { return t.replace(u'-', QChar(0x2212)); };

    const QList<CsvRecord> across = csvOf(csv);
    QCOMPARE(across.size(), 6);
    for (qsizetype r = 1; r < across.size(); ++r) {
        const QString sentence =
            QStringLiteral("In %1 the mean PSE was %2 px, 95% CI [%3, %4], a constant error of %5 px")
                .arg(cellOf(across, r, "condition"), fixedDecimals(cellOf(across, r, "pse").toDouble(), 2),
                     minus(fixedDecimals(cellOf(across, r, "pse_ci_low").toDouble(), 2)),
                     minus(fixedDecimals(cellOf(across, r, "pse_ci_high").toDouble(), 2)),
                     minus(fixedDecimals(cellOf(across, r, "ce").toDouble(), 2)));
        QVERIFY2(text.contains(sentence), qPrintable(sentence));
        // apaP() returns the relation along with the number, such as "p = .043", so the pattern
        // has no "p =" of its own.
        QVERIFY(
            text.contains(QStringLiteral("t(%1) = %2, %3")
                              .arg(cellOf(across, r, "df"), minus(fixedDecimals(cellOf(across, r, "t").toDouble(), 2)),
                                   apaP(cellOf(across, r, "p").toDouble()))));
    }

    const QList<CsvRecord> anova = csvOf(dir.filePath(QStringLiteral("study-anova.csv")));
    // The groups catch the two dfs, F, p and η²G as text. The fourth includes "p <" or "p =",
    // because it is compared with what apaP() returns.
    static const QRegularExpression effect(QStringLiteral(
        "showed an effect of the inducing side, F\\(([^,]+), ([^)]+)\\) = ([0-9.]+), (p [<=] \\.[0-9]+), "
        "η²G = (\\.[0-9]+)"));
    const QRegularExpressionMatch m = effect.match(text);
    QVERIFY2(m.hasMatch(), qPrintable(text.left(3000)));
    QCOMPARE(m.captured(1), apaDf(cellOf(anova, 1, "df_num").toDouble()));
    QCOMPARE(m.captured(2), apaDf(cellOf(anova, 1, "df_den").toDouble()));
    // Text is compared with text, so the number of decimals is tested as well as the value: R's F
    // of 54.7453 must read 54.75.
    QCOMPARE(m.captured(3), fixedDecimals(cellOf(anova, 1, "F").toDouble(), 2));
    QCOMPARE(m.captured(4), apaP(cellOf(anova, 1, "p").toDouble()));
    QCOMPARE(m.captured(5), apaProportion(cellOf(anova, 1, "ges").toDouble()));

    const QList<CsvRecord> trend = csvOf(dir.filePath(QStringLiteral("study-trend.csv")));
    for (qsizetype r = 1; r < trend.size(); ++r)
        QVERIFY(text.contains(
            QStringLiteral("a %1 component of %2 px")
                .arg(cellOf(trend, r, "contrast"), minus(fixedDecimals(cellOf(trend, r, "estimate").toDouble(), 2)))));

    // Each flagged PSE of the screen is named.
    const QList<CsvRecord> screen = csvOf(dir.filePath(QStringLiteral("study-screen.csv")));
    // Tested in both directions: a flagged row must appear as "participant in condition", and an
    // unflagged one must not appear in that form anywhere in the report.
    for (qsizetype r = 1; r < screen.size(); ++r)
        QCOMPARE(
            text.contains(cellOf(screen, r, "participant") + QStringLiteral(" in ") + cellOf(screen, r, "condition")),
            cellOf(screen, r, "flagged") == u"1");

    // The figure beside it, named in it.
    QVERIFY(text.contains(QLatin1String("](report-across.png)")));
    // The figure takes its name from the report: report.md gives report-across.png in the same
    // folder.
    QFile figure(dir.filePath(QStringLiteral("report-across.png")));
    QVERIFY(figure.open(QIODevice::ReadOnly));
    // The eight bytes that open each PNG file, so an empty file or another image format fails.
    QCOMPARE(figure.read(8), QByteArray("\x89PNG\r\n\x1a\n"));

    // An exclusion: said on standard error, in the quality table and in the report with why.
    const ToolRun excluded = runSummary(
        QStringList{"--across", "--exclude", "P03", "--quality", "--csv", csv, "--report", report} + m_study);
    QVERIFY2(excluded.exitCode == 0, qPrintable(excluded.err));
    QVERIFY2(excluded.err.contains(QLatin1String("zelqor-summary: excluded participant P03 (--exclude): their 62 "
                                                 "trials are not counted\n")),
             qPrintable(excluded.err));
    // This run wrote over the first one's study.csv, so the table is read again: four participants
    // less P03 leave 3.
    QCOMPARE(cellOf(csvOf(csv), 1, "n"), QStringLiteral("3"));
    const QList<CsvRecord> quality = csvOf(dir.filePath(QStringLiteral("study-quality.csv")));
    // An excluded participant is marked in the quality table: rows of P03 must hold 1, and those
    // of the others 0.
    for (qsizetype r = 1; r < quality.size(); ++r)
        QCOMPARE(cellOf(quality, r, "excluded"), cellOf(quality, r, "participant") == u"P03" ? "1" : "0");
    // The file object was read to its end before the second run replaced the report; it is closed
    // and reopened to read the new text from the start.
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString second = QString::fromUtf8(file.readAll());
    QVERIFY2(second.contains(QLatin1String("3 participants (P01, P02, P04) are counted")),
             qPrintable(second.left(800)));
    QVERIFY2(
        second.contains(QLatin1String("Excluded by the experimenter (`--exclude`), and left out of every analysis: "
                                      "P03")),
        qPrintable(second.left(800)));
}

void TestSummaryStatistics::approachMatchesR_data()
{
    // The record's index in the approach table, counted from 1 because 0 is the header.
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<double>>("expected"); // difference sd t df p ci_low ci_high dz dz_ci_low dz_ci_high
    // The values hang together: with n = 4, t = 1.9583 / (0.5507 / √4) = 7.1125, dz = 1.9583 /
    // 0.5507 = 3.5563, and df = 4 − 1. A new reference row can be checked by hand in this way.
    QTest::newRow("30 px") << 1 << QList<double>{1.958333333,   0.5506729889, 7.11250914,  3,
                                                 0.00571911174, 1.082089724,  2.834576943, 3.55625457,
                                                 0.7263363174,  6.421353465};
    QTest::newRow("60 px") << 2 << QList<double>{1.583333333,  0.7757911135, 4.081854782, 3,           0.02655863249,
                                                 0.3488765519, 2.817790115,  2.040927391, 0.187715782, 3.844424992};
    QTest::newRow("90 px") << 3 << QList<double>{2.458333333,  0.9166666667, 5.363636364, 3,          0.01268383911,
                                                 0.9997121101, 3.916954557,  2.681818182, 0.42861968, 4.922042059};
    QTest::newRow("120 px") << 4 << QList<double>{2,           0.9128709292,  4.38178046,
                                                  3,           0.02200604649, 0.5474186421,
                                                  3.452581358, 2.19089023,    0.2464420631,
                                                  4.094117456};
    QTest::newRow("150 px") << 5 << QList<double>{2.5,           1.054092553, 4.74341649,  3,
                                                  0.01777190179, 0.822703524, 4.177296476, 2.371708245,
                                                  0.3151848371,  4.397403641};
}

void TestSummaryStatistics::approachMatchesR()
{
    QFETCH(int, row);
    QFETCH(QList<double>, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ToolRun run =
        runSummary(QStringList{"--across", "--approach", "--csv", dir.filePath(QStringLiteral("s.csv"))} + m_study);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QList<CsvRecord> approach = csvOf(dir.filePath(QStringLiteral("s-approach.csv")));
    // The header and one row for each of the five inducing sides, which the data rows go through
    // one by one.
    QCOMPARE(approach.size(), 6);
    QCOMPARE(cellOf(approach, row, "low_start"), QStringLiteral("10"));
    QCOMPARE(cellOf(approach, row, "high_start"), QStringLiteral("60"));
    QCOMPARE(cellOf(approach, row, "n"), QStringLiteral("4"));
    // Must stay in the order of the expected lists, since the loop pairs the two by index; a list
    // longer than these ten names would read past the array.
    const char *columns[] = {"difference", "sd", "t", "df", "p", "ci_low", "ci_high", "dz", "dz_ci_low", "dz_ci_high"};
    for (qsizetype k = 0; k < expected.size(); ++k) {
        const QString cell = cellOf(approach, row, columns[k]);
        // The message names the column with both values, since one data row covers ten comparisons
        // and the first mismatch ends it.
        QVERIFY2(
            agreesTo4(cell.toDouble(), expected[k]),
            qPrintable(QStringLiteral("%1: %2, R gives %3").arg(QLatin1String(columns[k]), cell).arg(expected[k])));
    }
}

void TestSummaryStatistics::sameColumnsForOneParticipant()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString four = dir.filePath(QStringLiteral("four.csv")), one = dir.filePath(QStringLiteral("one.csv"));
    const ToolRun all =
        runSummary(QStringList{"--across", "--anova", "--contrasts", "--approach", "--csv", four} + m_study);
    QVERIFY2(all.exitCode == 0, qPrintable(all.err));
    // Uses the same options as the run above, so a difference between the headers can come from
    // the number of participants alone.
    const ToolRun single =
        runSummary(QStringList{"--across", "--anova", "--contrasts", "--approach", "--csv", one, m_study.first()});
    QVERIFY2(single.exitCode == 0, qPrintable(single.err));
    // Too few participants for an ANOVA is no error: the exit code is 0 and a note goes to
    // standard error.
    QVERIFY2(single.err.contains(QLatin1String("no ANOVA")), qPrintable(single.err));
    for (const char *suffix : {"anova", "trend", "pairs", "ce-dz", "slopes", "slope-test", "approach"}) {
        const auto a = csvOf(dir.filePath(QStringLiteral("four-%1.csv").arg(QLatin1String(suffix))));
        const auto b = csvOf(dir.filePath(QStringLiteral("one-%1.csv").arg(QLatin1String(suffix))));
        // Must come before first(), which may not be called on an empty list. It also requires
        // that a run without an ANOVA still writes the table's file.
        QVERIFY2(!a.isEmpty() && !b.isEmpty(), suffix);
        // Compares the headers alone; the data rows may differ in number and content.
        QCOMPARE(b.first().fields, a.first().fields);
    }
}

void TestSummaryStatistics::refusals_data()
{
    // OUT in an argument stands for the test's temporary folder, whose path is not known until the
    // row runs.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::newRow("--anova without --across") << QStringList{"--anova"} << "--anova goes with --across";
    QTest::newRow("--contrasts without --across") << QStringList{"--contrasts"} << "--contrasts goes with --across";
    QTest::newRow("--approach without --across") << QStringList{"--approach"} << "--approach goes with --across";
    // A results file named as the ANOVA's table beside --csv would be written over.
    QTest::newRow("a table where an input is")
        << QStringList{"--across", "--anova", "--csv", "OUT/s.csv", "OUT/s-anova.csv"} << "the same file as the input";
}

void TestSummaryStatistics::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // QFETCH made a local copy, so the list can be changed in place. Rows without OUT pass through
    // unchanged.
    args.replaceInStrings(QStringLiteral("OUT"), dir.path());
    // The name the ANOVA table would get beside OUT/s.csv. The file is put there for each row,
    // though just the last row passes it as an input.
    const QString input = dir.filePath(QStringLiteral("s-anova.csv"));
    // A real results file is copied, so that the last row's refusal is about the name and not
    // about unreadable contents.
    const QByteArray results = readFileBytes(m_study.first());
    QVERIFY(writeFileBytes(input, results));
    const ToolRun run = runSummary(args + m_study);
    // The exact code matters: 2 is the tool's refusal, while a crash or a timeout would show as
    // -1.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    // The input must be unchanged byte for byte; an error message after the file had been
    // overwritten would not be enough.
    QCOMPARE(readFileBytes(input), results);
    // The clash concerns the ANOVA table, yet the main table must be missing too: names have to be
    // checked before the first file is written.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("s.csv"))));
}

// Creates a QCoreApplication rather than a GUI application, so this test program needs no display;
// the figure is drawn by the tool's own process.
QTEST_GUILESS_MAIN(TestSummaryStatistics)
#include "tst_summarystatistics.moc"

// The summary tool and the results reader where a file, a study or an output is at an edge: torn
// rows, lone CR line ends, trials repeated in a recovery file, participants who all have the same
// PSE, the CSV's precision, p values too small for a double and levels too close to 1, runs with
// no trial to count, plots with many panels, and outputs that cannot be written.
#include "analysis/repeatedtrials.h"
#include "analysis/summary.h"
#include "analysis/summaryplot.h"
#include "analysis/summarytable.h"
#include "record/csv.h"
#include "record/results.h"
#include "record/resultsreader.h"
#include "testsupport.h"
#include "toolrun.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <charconv>
#include <cmath>

namespace {

TrialRecord record(const QString &participant, int trial, int start, int adjusted,
                   const QString &condition = QStringLiteral("i120, big"))
{
    TrialRecord r;
    r.participant = participant;
    r.session = 1;
    r.runStarted = QDateTime(QDate(2026, 12, 16), QTime(9, 0), QTimeZone(9 * 3600));
    r.trial = trial;
    r.trialStarted = r.runStarted.addSecs(10 * trial);
    r.startField = start == 10 ? 1 : 2;
    r.startSize = start;
    r.testSide = 30;
    r.inducingSide = 120;
    r.adjustedSize = adjusted;
    r.trialMs = 5000;
    r.firstChangeMs = 800;
    r.lastChangeMs = 4000;
    r.seed = 7;
    r.version = QStringLiteral("1.1.0");
    r.condition = condition; // with a comma, quoted in the file
    return r;
}

QByteArray row(int trial, int adjusted = 33)
{
    return record("P1", trial, trial % 2 ? 10 : 60, adjusted).line();
}

// A row torn where a file-size limit cut its write: inside the quoted condition, after "i1".
QByteArray tornRow(int trial)
{
    const QByteArray whole = row(trial);
    return whole.left(whole.indexOf("\"i120") + 3);
}

// A whole row whose adjusted size is no integer: a fault that names its line.
QByteArray rowWithBadSize()
{
    QStringList fields = record("P1", 99, 10, 33).fields();
    fields[resultsColumns().indexOf("adjusted_size")] = QStringLiteral("x");
    return csvRecord(fields);
}

// The shortest text that reads back as the double, as Python's repr() writes it.
QString shortest(double value)
{
    char text[32];
    return QString::fromLatin1(text, std::to_chars(text, text + sizeof text, value).ptr - text);
}

// A participant's "all" line of one condition with the given balanced PSE.
SummaryLine allLine(const QString &participant, double pse, std::int32_t testSide = 30)
{
    SummaryLine l;
    l.participant = participant;
    l.condition = {QStringLiteral("i120"), testSide, 120, false};
    l.n = 2;
    l.pse = pse;
    l.balanced = true;
    l.startSizes = {10, 60};
    return l;
}

QList<SummaryLine> pseLines(const QList<double> &pses)
{
    QList<SummaryLine> lines;
    for (qsizetype k = 0; k < pses.size(); ++k)
        lines << allLine(QStringLiteral("P%1").arg(k + 1), pses[k]);
    return lines;
}

// Results of `participants` participants, each in `conditions` conditions with a trial from each
// starting size.
QByteArray manyPanels(int participants, int conditions)
{
    QByteArray data = resultsHeader();
    for (int p = 1; p <= participants; ++p)
        for (int c = 0; c < conditions; ++c) {
            TrialRecord r = record(QStringLiteral("P%1").arg(p), 2 * c + 1, 10, 30 + c);
            r.condition = QStringLiteral("i%1").arg(30 * (c + 1));
            r.inducingSide = 30 * (c + 1);
            data += r.line();
            r.trial = 2 * c + 2;
            r.startSize = 60;
            r.adjustedSize = 34 + c;
            data += r.line();
        }
    return data;
}

// Whether the rectangle of the image holds a pixel that is not white.
bool inked(const QImage &image, const QRect &rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

} // namespace

class TestSummaryFaults : public QObject
{
    Q_OBJECT
private slots:
    void tornRowsAreLeftOutAlone_data();
    void tornRowsAreLeftOutAlone();
    void tornRowBeyondTheFirstPieceOfAFile();
    void tornRowInTheTool();
    void nextSessionAfterAFileSizeLimit();
    void loneCarriageReturnsEndLines_data();
    void loneCarriageReturnsEndLines();
    void repeatedTrialsByNumber_data();
    void repeatedTrialsByNumber();
    void repeatedTrialsCountOnce_data();
    void repeatedTrialsCountOnce();
    void identicalPsesGiveNoTest_data();
    void identicalPsesGiveNoTest();
    void degenerateStudiesInTheTool_data();
    void degenerateStudiesInTheTool();
    void csvCarriesFullPrecision();
    void acrossCsvCarriesFullPrecision();
    void pTooSmallForADoubleIsABound();
    void levelsThatPrintAs1AreRefused_data();
    void levelsThatPrintAs1AreRefused();
    void noTrialToCount_data();
    void noTrialToCount();
    void panelsStayReadable();
    void plotGrowsOrIsRefused_data();
    void plotGrowsOrIsRefused();
    void failedMainOutput_data();
    void failedMainOutput();
};

void TestSummaryFaults::tornRowsAreLeftOutAlone_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QList<int>>("trials");
    const QString open = QStringLiteral("f.csv:%1: warning: a quoted field is not closed at the line's end; a row cut "
                                        "short, left out");
    const QByteArray head = resultsHeader() + row(1) + row(2);
    QTest::newRow("torn inside quotes at the end of the file")
        << head + tornRow(3) << QStringList{open.arg(4)} << QList<int>{1, 2};
    QTest::newRow("closed by a later session with a line end only, rows after it")
        << head + tornRow(3) + "\r\n" + row(4) + row(5) << QStringList{open.arg(4)} << QList<int>{1, 2, 4, 5};
    QTest::newRow("its quote closed by a later session: one short row, not joined to the next")
        << head + tornRow(3) + "\"\r\n" + row(4)
        << QStringList{QStringLiteral("f.csv:4: warning: 26 fields, expected 39; a row cut short, left out")}
        << QList<int>{1, 2, 4};
    QTest::newRow("two torn rows, each left out alone") << head + tornRow(3) + "\r\n" + tornRow(4) + "\r\n" + row(5)
                                                        << QStringList{open.arg(4), open.arg(5)} << QList<int>{1, 2, 5};
    QTest::newRow("torn and ended by a lone CR")
        << head + tornRow(3) + "\r" + row(4) << QStringList{open.arg(4)} << QList<int>{1, 2, 4};
    QTest::newRow("torn inside a character, closed by a line end")
        << head + record(QStringLiteral("被験者"), 3, 10, 33).line().left(2) + "\r\n" + row(4)
        << QStringList{QStringLiteral("f.csv:4: warning: the line ends inside a character; a row cut short, left out")}
        << QList<int>{1, 2, 4};
    QTest::newRow("a row cut right after its CR is whole")
        << head + row(3).chopped(1) << QStringList{} << QList<int>{1, 2, 3};
}

void TestSummaryFaults::tornRowsAreLeftOutAlone()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, warnings);
    QFETCH(QList<int>, trials);
    QTemporaryDir dir;
    const QString path = dir.filePath("f.csv");
    QVERIFY(writeFileBytes(path, file));
    for (const bool pieces : {false, true}) {
        const ResultsReading reading = pieces ? readResultsFile(path) : readResults(path, file);
        QVERIFY2(reading.ok(), qPrintable(reading.error));
        QStringList expected;
        for (const QString &w : warnings)
            expected << dir.filePath(w);
        QCOMPARE(reading.warnings, expected);
        QList<int> read;
        for (const RecordedTrial &t : reading.trials)
            read << t.trial;
        QCOMPARE(read, trials);
    }
}

void TestSummaryFaults::tornRowBeyondTheFirstPieceOfAFile()
{
    // Far past the first batch the reader parses, a torn row among whole ones; a fault after it
    // is still named by its own line.
    QByteArray data = resultsHeader();
    int trial = 0;
    while (data.size() < 700 * 1024)
        data += row(++trial);
    const int tornLine = trial + 2;
    data += tornRow(++trial) + "\r\n";
    for (int k = 0; k < 100; ++k)
        data += row(++trial);
    QTemporaryDir dir;
    const QString path = dir.filePath("big.csv");
    QVERIFY(writeFileBytes(path, data));
    const ResultsReading reading = readResultsFile(path);
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    QCOMPARE(reading.warnings, QStringList{QStringLiteral("%1:%2: warning: a quoted field is not closed at the line's "
                                                          "end; a row cut short, left out")
                                               .arg(path)
                                               .arg(tornLine)});
    QCOMPARE(reading.trials.size(), qsizetype(trial - 1));
    QCOMPARE(reading.trials.last().trial, trial);

    const QByteArray faulty = data + "P1,x\"\r\n";
    QVERIFY(writeFileBytes(path, faulty));
    QCOMPARE(readResultsFile(path).error,
             QStringLiteral("%1:%2: a quote mark inside an unquoted field").arg(path).arg(trial + 2));
}

void TestSummaryFaults::tornRowInTheTool()
{
    // The tool reads the rest of the file and says which row it left out.
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("res.csv"),
                           resultsHeader() + row(1, 31) + row(2, 35) + tornRow(3) + "\r\n" + row(4, 37) + row(5, 33)));
    const ToolRun run = runTool({"res.csv"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QStringLiteral("res.csv:4: warning: a quoted field is not closed at the line's end; a row cut "
                                     "short, left out\n"));
    // From 10 px 31 and 33, from 60 px 35 and 37: n 4, PSE (32 + 36) / 2.
    QVERIFY2(run.out.contains(QRegularExpression(" all +4 +34\\.00 .* 34\\.00 ")), qPrintable(run.out));
}

void TestSummaryFaults::nextSessionAfterAFileSizeLimit()
{
    // A session's third row meets a file-size limit inside its quoted condition; the next session
    // opens the same file and writes two more. Every whole row is read, none joined to another.
    QTemporaryDir dir;
    const QString path = dir.filePath("res.csv");
    QString error;
    {
        ResultsFile file;
        QVERIFY2(file.open(path, &error), qPrintable(error));
        QVERIFY2(file.append(row(1), &error), qPrintable(error));
        QVERIFY2(file.append(row(2), &error), qPrintable(error));
        const qint64 whole = QFileInfo(path).size();
        FileSizeLimit limit(rlim_t(whole + row(3).indexOf("\"i1") + 3));
        QVERIFY(limit.ok());
        QVERIFY(!file.append(row(3), &error));
    }
    {
        ResultsFile next;
        QVERIFY2(next.open(path, &error), qPrintable(error));
        QVERIFY2(next.append(row(4), &error), qPrintable(error));
        QVERIFY2(next.append(row(5), &error), qPrintable(error));
    }
    const ResultsReading reading = readResultsFile(path);
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    QList<int> read;
    for (const RecordedTrial &t : reading.trials)
        read << t.trial;
    QCOMPARE(read, (QList<int>{1, 2, 4, 5}));
    // The torn row, where one was left, is named by its line.
    for (const QString &warning : reading.warnings)
        QVERIFY2(warning.startsWith(path + ":4: warning: "), qPrintable(warning));
    QVERIFY(reading.warnings.size() <= 1);
}

void TestSummaryFaults::loneCarriageReturnsEndLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("rows");
    // Each file ends in a row whose adjusted size is no integer: the fault names its line, which
    // counts every line end before it.
    auto withCr = [](int rows, QByteArray (*end)(int)) {
        QByteArray data = resultsHeader();
        for (int k = 1; k <= rows; ++k)
            data += row(k).chopped(2) + end(k);
        return data;
    };
    QTest::newRow("small, CR only") << withCr(3, [](int) { return QByteArray("\r"); }) << 3;
    QTest::newRow("over 64 KiB, CR only") << withCr(1500, [](int) { return QByteArray("\r"); }) << 1500;
    QTest::newRow("over 64 KiB, CR, LF and CRLF mixed") << withCr(1500, [](int k) {
        return QByteArray(k % 3 == 0 ? "\r" : k % 3 == 1 ? "\n" : "\r\n");
    }) << 1500;
    // The reader takes the file in pieces of 256 KiB: a CRLF and a lone CR split across two.
    for (const QByteArray &end : {QByteArray("\r\n"), QByteArray("\r")}) {
        QByteArray data = resultsHeader();
        int k = 0;
        while (data.size() < 250 * 1024)
            data += row(++k);
        // A row padded so that its CR is the piece's last byte.
        TrialRecord padded = record("P1", ++k, 10, 33);
        const qsizetype plain = padded.line().size() - 2;
        padded.participant += QString(256 * 1024 - 1 - data.size() - plain, u'p');
        data += padded.line().chopped(2) + end;
        for (int more = 0; more < 20; ++more)
            data += row(++k).chopped(2) + end;
        QTest::addRow("%s across the reader's pieces", end == "\r" ? "a lone CR" : "a CRLF") << data << k;
    }
}

void TestSummaryFaults::loneCarriageReturnsEndLines()
{
    QFETCH(QByteArray, file);
    QFETCH(int, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath("cr.csv");
    QVERIFY(writeFileBytes(path, file));
    const ResultsReading reading = readResultsFile(path);
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    QCOMPARE(reading.trials.size(), qsizetype(rows));
    QVERIFY(reading.warnings.isEmpty());

    QByteArray faulty = file;
    faulty += rowWithBadSize();
    QVERIFY(writeFileBytes(path, faulty));
    const QString message = QStringLiteral("%1:%2: adjusted_size 'x' is not an integer").arg(path).arg(rows + 2);
    QCOMPARE(readResultsFile(path).error, message);
    QCOMPARE(readResults(path, faulty).error, message);
}

void TestSummaryFaults::repeatedTrialsByNumber_data()
{
    // Trials of one run as "file:trial", each read in turn, and whether each counts.
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QString>("counts"); // one letter per read: y counts, n is a repeat
    QTest::newRow("in order, then again in a second file")
        << QStringList{"0:1", "0:2", "0:3", "1:1", "1:2", "1:3", "1:4"} << "yyynnny";
    QTest::newRow("out of order, a gap filled from both sides")
        << QStringList{"0:1", "0:3", "0:2", "0:2", "0:1", "0:3", "0:4"} << "yyynnny";
    QTest::newRow("descending") << QStringList{"0:5", "0:4", "0:3", "0:4", "0:6", "0:2", "0:6"} << "yyynyyn";
    QTest::newRow("far apart") << QStringList{"0:1", "0:1000000", "0:500000", "0:999999", "0:1000000"} << "yyyyn";
    QTest::newRow("the largest trial number") << QStringList{"0:2147483647", "0:2147483646", "1:2147483647"} << "yyn";
    QTest::newRow("two participants' runs interleaved, one repeated later")
        << QStringList{"0:1:P2", "0:1", "0:2:P2", "0:2", "0:3", "1:3", "1:2:P2", "1:4:P2", "1:5"} << "yyyyynnyy";
    QTest::newRow("a repeat within a few rows") << QStringList{"0:1", "0:2", "0:1", "0:3", "0:4", "0:3"} << "yynyyn";
}

void TestSummaryFaults::repeatedTrialsByNumber()
{
    QFETCH(QStringList, reads);
    QFETCH(QString, counts);
    auto trialOf = [](const QString &read) {
        RecordedTrial t;
        t.participant = read.section(u':', 2).isEmpty() ? QStringLiteral("P1") : read.section(u':', 2);
        t.session = QStringLiteral("1");
        t.runStarted = QStringLiteral("2026-12-16T09:00:00.000+09:00");
        t.seed = QStringLiteral("7");
        t.trial = read.section(u':', 1, 1).toInt();
        return t;
    };
    RepeatedTrials repeated;
    QString got;
    for (const QString &read : reads)
        got += repeated.firstTime(trialOf(read), read.section(u':', 0, 0).toInt()) ? u'y' : u'n';
    QCOMPARE(got, counts);
    QCOMPARE(repeated.repeatedCount(), qint64(counts.count(u'n')));

    // The same reads a few rows of one file at a time, as the summary takes a piece: its runs
    // asked at once, and the rows one by one where one of them was read before.
    for (const qsizetype pieceRows : {2, 3, 100}) {
        RepeatedTrials pieces;
        QString byPieces;
        for (qsizetype k = 0; k < reads.size();) {
            const int file = reads[k].section(u':', 0, 0).toInt();
            QList<RecordedTrial> piece;
            for (; k < reads.size() && piece.size() < pieceRows && reads[k].section(u':', 0, 0).toInt() == file; ++k)
                piece << trialOf(reads[k]);
            const auto runs = RepeatedTrials::runsOf(piece);
            if (runs && pieces.allFirstTime(*runs, file))
                byPieces += QString(piece.size(), u'y');
            else
                for (const RecordedTrial &t : piece)
                    byPieces += pieces.firstTime(t, file) ? u'y' : u'n';
        }
        QCOMPARE(byPieces, counts);
        QCOMPARE(pieces.repeatedCount(), repeated.repeatedCount());
        QCOMPARE(pieces.warnings({"a.csv", "b.csv"}), repeated.warnings({"a.csv", "b.csv"}));
    }
}

void TestSummaryFaults::repeatedTrialsCountOnce_data()
{
    QTest::addColumn<QString>("changed"); // what the second file's rows have of their own
    QTest::addColumn<bool>("repeats");
    QTest::newRow("a recovery file repeats the run's rows") << "" << true;
    QTest::newRow("another session is not a repeat") << "session" << false;
    QTest::newRow("another run is not a repeat") << "run" << false;
    QTest::newRow("another seed is not a repeat") << "seed" << false;
    QTest::newRow("another participant is not a repeat") << "participant" << false;
}

void TestSummaryFaults::repeatedTrialsCountOnce()
{
    QFETCH(QString, changed);
    QFETCH(bool, repeats);
    // The file holds trials 1 to 4 of a run; the second file trials 1 to 8 of it (a recovery
    // file), or of a run that differs in one of what makes a trial the same.
    auto trialOf = [&](int trial, bool second) {
        TrialRecord r = record("P1", trial, trial % 2 ? 10 : 60, 30 + trial);
        if (second && changed == "session")
            r.session = 2;
        if (second && changed == "run")
            r.runStarted = r.runStarted.addSecs(3600);
        if (second && changed == "seed")
            r.seed = 8;
        if (second && changed == "participant")
            r.participant = QStringLiteral("P2");
        return r.line();
    };
    QByteArray first = resultsHeader(), second = resultsHeader();
    for (int k = 1; k <= 8; ++k) {
        if (k <= 4)
            first += trialOf(k, false);
        second += trialOf(k, true);
    }
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("P1_1.csv"), first));
    QVERIFY(writeFileBytes(dir.filePath("P1_1-recovered.csv"), second));
    QVERIFY(writeFileBytes(dir.filePath("both.csv"), first + second.mid(resultsHeader().size())));
    const ToolRun run = runTool({"P1_1.csv", "P1_1-recovered.csv"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    if (repeats) {
        // As the recovery file alone: each trial once.
        const ToolRun alone = runTool({"P1_1-recovered.csv"}, dir.path());
        QCOMPARE(run.out, alone.out);
        QCOMPARE(run.err, QStringLiteral("zelqor-summary: warning: 4 trials of P1_1-recovered.csv are also in P1_1.csv "
                                         "(the same run, seed, session, participant and trial number); each is read "
                                         "once, from P1_1.csv\n"));
        // In one file too.
        const ToolRun inOne = runTool({"both.csv"}, dir.path());
        QCOMPARE(inOne.out, alone.out);
        QCOMPARE(inOne.err,
                 QStringLiteral("zelqor-summary: warning: 4 trials of both.csv are in it more than once (the "
                                "same run, seed, session, participant and trial number); each is read "
                                "once\n"));
    } else {
        // Two sessions in one line are said to be pooled; the line's session cell lists both.
        const QString pooled = changed == "session"
                                   ? QStringLiteral("zelqor-summary: warning: participant 'P1', i120, big (test 30 px, "
                                                    "inducing 120 px): trials of 2 sessions pooled in one line "
                                                    "(session 1;2)\n")
                                   : QString();
        QCOMPARE(run.err, pooled);
        const ToolRun asOne = runTool({"both.csv"}, dir.path());
        QCOMPARE(asOne.out, run.out);
        QCOMPARE(asOne.err, pooled);
        if (changed == "session")
            QVERIFY2(run.out.contains(QLatin1String(" 1;2 ")), qPrintable(run.out));
        // Every trial counts: 12 in all.
        qint64 n = 0;
        for (const QString &line : run.out.split(u'\n', Qt::SkipEmptyParts))
            if (line.contains(QLatin1String(" all ")))
                n += line.simplified().split(u' ').value(line.simplified().split(u' ').indexOf("all") + 1).toInt();
        QCOMPARE(n, 12);
    }
}

void TestSummaryFaults::identicalPsesGiveNoTest_data()
{
    QTest::addColumn<QList<double>>("pses");
    QTest::addColumn<bool>("constant");
    QTest::addColumn<double>("t"); // when not: the closed form below
    for (const int n : {2, 3, 5, 10, 11, 17})
        QTest::addRow("%d participants with PSE 30.1", n) << QList<double>(n, 30.1) << true << 0.0;
    QTest::newRow("three with PSE 100 / 3") << QList<double>(3, 100.0 / 3) << true << 0.0;
    // 30.1, 30.1, 30.6: mean 30.2667, SD sqrt(1 / 12), SEM 1 / 6, CE 0.2667 against test side 30:
    // t = 0.2667 * 6 = 1.6.
    QTest::newRow("one of three half a pixel apart") << QList<double>{30.1, 30.1, 30.6} << false << 1.6;
}

void TestSummaryFaults::identicalPsesGiveNoTest()
{
    QFETCH(QList<double>, pses);
    QFETCH(bool, constant);
    QFETCH(double, t);
    const AcrossSummary across = summariseAcross(pseLines(pses), 0.95);
    QCOMPARE(across.lines.size(), 1);
    const AcrossLine &line = across.lines.first();
    QCOMPARE(line.n, int(pses.size()));
    if (constant) {
        QCOMPARE(line.pse, pses.first());
        QCOMPARE(line.sd, std::optional<double>(0.0));
        QCOMPARE(line.sem, std::optional<double>(0.0));
        QVERIFY(!line.t && !line.df && !line.p);
        const SummaryTable table = acrossTable(across.lines);
        QCOMPARE(table.cell(0, "t"), QString());
        QCOMPARE(table.cell(0, "p"), QString());
        QCOMPARE(table.cell(0, "sd"), QStringLiteral("0.00"));
    } else {
        QVERIFY(line.t);
        QVERIFY2(std::abs(*line.t - t) < 1e-9, qPrintable(QString::number(*line.t, 'g', 17)));
        QCOMPARE(line.df, std::optional<int>(2));
        // For df = 2 the two-sided p is 1 - t / sqrt(2 + t^2).
        QVERIFY(std::abs(*line.p - (1 - t / std::sqrt(2 + t * t))) < 1e-12);
    }
}

void TestSummaryFaults::degenerateStudiesInTheTool_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("t");
    QTest::addColumn<QString>("p");
    // Each of three participants: from 10 px and from 60 px ten trials, one at 31 and nine at 30,
    // so that each mean and each PSE is 30.1, and the SD over them is 0.
    QByteArray same = resultsHeader();
    for (const char *who : {"A", "B", "C"})
        for (int trial = 1; trial <= 20; ++trial)
            same += record(who, trial, trial <= 10 ? 10 : 60, trial % 10 == 1 ? 31 : 30, "i120").line();
    QTest::newRow("three participants with PSE 30.1: no test") << same << ""
                                                               << "";
    // 299 participants with PSE 60 (60 from both sizes) and one with 60.5 (60 and 61): the SD is
    // 0.5 / sqrt(300), the SEM 0.5 / 300, the CE 30 + 0.5 / 300, so t = 30 * 600 + 1 = 18001 with
    // 299 degrees of freedom, and p about 18001^-299, far below the smallest double.
    QByteArray tiny = resultsHeader();
    for (int k = 0; k < 300; ++k) {
        tiny += record(QStringLiteral("P%1").arg(k), 1, 10, 60, "i120").line();
        tiny += record(QStringLiteral("P%1").arg(k), 2, 60, k == 0 ? 61 : 60, "i120").line();
    }
    QTest::newRow("p below the smallest double: a bound") << tiny << "18001.000"
                                                          << "<2.3e-308";
}

void TestSummaryFaults::degenerateStudiesInTheTool()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, t);
    QFETCH(QString, p);
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("study.csv"), file));
    const ToolRun run = runTool({"study.csv", "--across", "--csv", "a.csv"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    const QList<CsvRecord> records = readRecords(dir.filePath("a.csv"));
    QCOMPARE(records.size(), 2);
    QCOMPARE(cellOf(records, 1, "p"), p);
    if (t.isEmpty()) {
        QCOMPARE(cellOf(records, 1, "t"), QString());
        QCOMPARE(cellOf(records, 1, "sd"), QStringLiteral("0"));
        QCOMPARE(cellOf(records, 1, "pse"), QStringLiteral("30.1"));
    } else {
        QVERIFY(std::abs(cellOf(records, 1, "t").toDouble() - t.toDouble()) < 1e-6);
    }
    // The printed table says the same, the t rounded.
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QStringList cells = lines[1].simplified().split(u' ');
    const QStringList header = lines[0].simplified().split(u' ');
    if (t.isEmpty()) {
        QCOMPARE(cells.size(), header.indexOf("t")); // the test's cells and all after them empty
    } else {
        QCOMPARE(cells[header.indexOf("t")], t);
        QCOMPARE(cells[header.indexOf("p")], p);
    }
}

void TestSummaryFaults::csvCarriesFullPrecision()
{
    // From 10 px 33, 34, 34 (mean 101 / 3, SD sqrt(1 / 3)); from 60 px 35: PSE (101 / 3 + 35) / 2.
    // Python's repr() gives the shortest texts: 33.666666666666664, 0.5773502691896257 and
    // 34.33333333333333; CE 4.333333333333329 (the PSE - 30, exact) and 14.444444444444429 %.
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("r.csv"), resultsHeader() + record("P1", 1, 10, 33).line() +
                                                      record("P1", 2, 10, 34).line() + record("P1", 3, 10, 34).line() +
                                                      record("P1", 4, 60, 35).line()));
    const ToolRun run = runTool({"r.csv", "--csv", "s.csv"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    const QList<CsvRecord> records = readRecords(dir.filePath("s.csv"));
    QCOMPARE(records.size(), 4);
    QCOMPARE(cellOf(records, 1, "mean"), QStringLiteral("33.666666666666664"));
    QCOMPARE(cellOf(records, 1, "sd"), QStringLiteral("0.5773502691896257"));
    QCOMPARE(cellOf(records, 2, "mean"), QStringLiteral("35"));
    QCOMPARE(cellOf(records, 3, "pse"), QStringLiteral("34.33333333333333"));
    QCOMPARE(cellOf(records, 3, "ce"), QStringLiteral("4.333333333333329"));
    QCOMPARE(cellOf(records, 3, "magnitude_pct"), QStringLiteral("14.444444444444429"));
    // The text table keeps its rounding.
    QVERIFY2(run.out.contains(QRegularExpression(" all +4 +34\\.00 +0\\.82 +34\\.33 +4\\.33 +14\\.44")),
             qPrintable(run.out));
}

void TestSummaryFaults::acrossCsvCarriesFullPrecision()
{
    // Three participants with PSEs 31, 33, 35 (from 10 px and 60 px each): for df = 2 the t
    // quantile at 95 % is 0.95 sqrt(2 / (1 - 0.95^2)) = 4.302652729749464, so the CE's interval
    // is 3 -+ 4.302652729749464 * 2 / sqrt(3).
    QByteArray data = resultsHeader();
    int trial = 0;
    for (const auto &[who, low, high] : {std::tuple{"A", 30, 32}, {"B", 32, 34}, {"C", 34, 36}}) {
        data += record(who, ++trial, 10, low).line();
        data += record(who, ++trial, 60, high).line();
    }
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("r.csv"), data));
    const ToolRun run = runTool({"r.csv", "--across", "--csv", "a.csv"}, dir.path());
    QCOMPARE(run.exitCode, 0);
    const QList<CsvRecord> records = readRecords(dir.filePath("a.csv"));
    QCOMPARE(records.size(), 2);
    const double half = 0.95 * std::sqrt(2 / (1 - 0.95 * 0.95)) * 2 / std::sqrt(3.0);
    for (const auto &[column, expected] : {std::pair{"ce_ci_low", 3 - half},
                                           {"ce_ci_high", 3 + half},
                                           {"pse_ci_low", 33 - half},
                                           {"sem", 2 / std::sqrt(3.0)}}) {
        const QString cell = cellOf(records, 1, column);
        QVERIFY2(std::abs(cell.toDouble() - expected) < 1e-12, qPrintable(QStringLiteral("%1 %2").arg(column, cell)));
        // Each the shortest text of its double.
        QCOMPARE(cell, shortest(cell.toDouble()));
    }
    QCOMPARE(cellOf(records, 1, "sd"), QStringLiteral("2"));
    QCOMPARE(cellOf(records, 1, "t"), shortest(3 / (2 / std::sqrt(3.0))));
    QVERIFY2(run.out.contains(QRegularExpression(" 2\\.00 +1\\.15 +0\\.95 +28\\.03 ")), qPrintable(run.out));
}

void TestSummaryFaults::pTooSmallForADoubleIsABound()
{
    // 299 participants with PSE 60 and one with 60.5, test side 30: t is about 18000 with 299
    // degrees of freedom, and p far below the smallest double (about t^-299).
    QList<double> pses(299, 60.0);
    pses << 60.5;
    const AcrossSummary across = summariseAcross(pseLines(pses), 0.95);
    const AcrossLine &line = across.lines.first();
    QVERIFY(line.t && *line.t > 15000);
    QCOMPARE(line.df, std::optional<int>(299));
    const SummaryTable table = acrossTable(across.lines);
    QCOMPARE(table.cell(0, "p"), QStringLiteral("<2.3e-308"));
    const qsizetype p = table.columns.indexOf("p");
    QCOMPARE(table.fullRows[0][p], QStringLiteral("<2.3e-308"));
    // A small p that a double holds keeps its digits.
    QCOMPARE(pValueText(6.311e-28, false), QStringLiteral("6.311e-28"));
    QCOMPARE(pValueText(4.9406564584124654e-324, true), QStringLiteral("<2.3e-308"));
    QCOMPARE(pValueText(0.0, false), QStringLiteral("<2.3e-308"));
    QCOMPARE(pValueText(2.2250738585072014e-308, true), QStringLiteral("2.2250738585072014e-308"));
}

void TestSummaryFaults::levelsThatPrintAs1AreRefused_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("taken");
    QTest::newRow("0.9999999999999999 prints as 1") << "0.9999999999999999" << false;
    QTest::newRow("0.9999995 prints as 1 at six digits") << "0.9999995" << false;
    QTest::newRow("0.999999 prints as itself") << "0.999999" << true;
    QTest::newRow("0.5") << "0.5" << true;
}

void TestSummaryFaults::levelsThatPrintAs1AreRefused()
{
    QFETCH(QString, level);
    QFETCH(bool, taken);
    QByteArray data = resultsHeader();
    int trial = 0;
    for (const auto &[who, low, high] : {std::tuple{"A", 30, 32}, {"B", 32, 34}, {"C", 34, 37}}) {
        data += record(who, ++trial, 10, low).line();
        data += record(who, ++trial, 60, high).line();
    }
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("r.csv"), data));
    const ToolRun run = runTool({"r.csv", "--across", "--level", level, "--csv", "a.csv"}, dir.path());
    if (!taken) {
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith(QStringLiteral("zelqor-summary: --level: '%1' is too close to 1").arg(level)),
                 qPrintable(run.err));
        return;
    }
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral(" %1 ").arg(level)), qPrintable(run.out));
    const QList<CsvRecord> records = readRecords(dir.filePath("a.csv"));
    QCOMPARE(cellOf(records, 1, "level"), level);
    QVERIFY(!cellOf(records, 1, "pse_ci_low").isEmpty());
}

void TestSummaryFaults::noTrialToCount_data()
{
    QTest::addColumn<QStringList>("filter");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("why");
    const QByteArray two = resultsHeader() + record("P1", 1, 10, 33).line() + record("P1", 2, 60, 35).line();
    TrialRecord practice = record("P1", 1, 10, 33);
    practice.practice = true;
    practice.block = 0;
    QTest::newRow("a participant not in the files")
        << QStringList{"--participant", "TYPO"} << two
        << "no trial to count with --participant TYPO: none of the 2 trials read is that participant's";
    TrialRecord closed = record("P1", 2, 60, 35);
    closed.endedBy = EndedBy::Close;
    QTest::newRow("every trial left out")
        << QStringList{} << resultsHeader() + practice.line() + closed.line()
        << "no trial to count: all 2 trials read are left out (the line above says why; --include can count closed, "
           "untouched and practice trials)";
    QTest::newRow("a participant whose trials are all left out")
        << QStringList{"--participant", "P1"} << resultsHeader() + practice.line() + record("P2", 2, 10, 33).line()
        << "no trial to count: the 1 trial of participant P1 is left out (the line above says why; --include can "
           "count closed, untouched and practice trials)";
}

void TestSummaryFaults::noTrialToCount()
{
    QFETCH(QStringList, filter);
    QFETCH(QByteArray, file);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("in.csv"), file));
    // Last week's summary under the CSV's name; no plot yet.
    const QByteArray earlier("condition,n\r\nold,5\r\n");
    QVERIFY(writeFileBytes(dir.filePath("summary.csv"), earlier));
    const ToolRun run =
        runTool(QStringList{"in.csv"} + filter + QStringList{"--csv", "summary.csv", "--plot", "p.png"}, dir.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.endsWith(QStringLiteral("zelqor-summary: %1\n"
                                             "zelqor-summary: --csv summary.csv is not written: the file of that name "
                                             "is an earlier one, left as it was\n"
                                             "zelqor-summary: --plot p.png is not written\n")
                                  .arg(why)),
             qPrintable(run.err));
    QCOMPARE(readFileBytes(dir.filePath("summary.csv")), earlier);
    QCOMPARE(dirEntries(dir.path()), (QStringList{"in.csv", "summary.csv"}));
}

void TestSummaryFaults::panelsStayReadable()
{
    // However many panels, at the size the tool draws them each has a plot area of at least
    // 100 x 80 inside its frame, the frames inside the picture and apart, and each panel is drawn.
    for (const int participants : {1, 4, 9, 17, 40}) {
        for (const int conditions : {1, 2}) {
            const ResultsReading reading = readResults("m.csv", manyPanels(participants, conditions));
            QVERIFY(reading.ok());
            const QList<SummaryLine> lines = summarise(reading.trials);
            const QSize size = neededPlotSize(lines, QSize(900, 560));
            QVERIFY(size.width() >= 900 && size.height() >= 560);
            QVERIFY(size.width() <= kMaxPlotSide && size.height() <= kMaxPlotSide);
            QCOMPARE(neededPlotSize(lines, size), size);
            const QList<PlotPanel> panels = layoutPlot(lines, size);
            QCOMPARE(panels.size(), qsizetype(participants * conditions));
            const QImage image = drawPlot(lines, size);
            for (qsizetype k = 0; k < panels.size(); ++k) {
                const PlotPanel &p = panels[k];
                const QString where = QStringLiteral("%1 panels, panel %2").arg(panels.size()).arg(k);
                QVERIFY2(p.scale.area.width() >= 100 && p.scale.area.height() >= 80, qPrintable(where));
                QVERIFY2(QRect(QPoint(0, 0), size).contains(p.frame), qPrintable(where));
                QVERIFY2(p.frame.contains(p.legend), qPrintable(where));
                for (qsizetype j = 0; j < k; ++j)
                    QVERIFY2(!panels[j].frame.intersects(p.frame), qPrintable(where));
                QVERIFY2(inked(image, p.scale.area), qPrintable(where));
            }
        }
    }
}

void TestSummaryFaults::plotGrowsOrIsRefused_data()
{
    QTest::addColumn<int>("participants");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("refusal"); // the end of standard error, as a pattern, when refused
    const QString tooSmall = QStringLiteral("is too small for .* to be readable: ([0-9]+x[0-9]+) fits\n$");
    QTest::newRow("17 panels at the default size: the picture grows") << 17 << QStringList{} << 0 << "";
    QTest::newRow("17 panels at a size given too small: refused with one that fits")
        << 17 << QStringList{"--plot-size", "900x560"} << 2 << tooSmall;
    QTest::newRow("4 panels in the default size") << 4 << QStringList{} << 0 << "";
    QTest::newRow("the plot across participants at the smallest size: refused with one that fits")
        << 3 << QStringList{"--across", "--plot-size", "200x150"} << 2 << tooSmall;
    QTest::newRow("more panels than the largest picture holds")
        << 3000 << QStringList{} << 2
        << "--plot: 3000 panels need a picture of [0-9]+x[0-9]+, larger than 10000x10000; choose fewer with "
           "--participant\n$";
}

void TestSummaryFaults::plotGrowsOrIsRefused()
{
    QFETCH(int, participants);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("m.csv"), manyPanels(participants, 1)));
    const ToolRun run = runTool(QStringList{"m.csv", "--plot", "p.png", "--csv", "s.csv"} + options, dir.path());
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode == 2) {
        const auto fits = QRegularExpression(refusal).match(run.err);
        QVERIFY2(fits.hasMatch(), qPrintable(run.err));
        QVERIFY(!QFile::exists(dir.filePath("p.png")));
        QVERIFY(!QFile::exists(dir.filePath("s.csv")));
        QCOMPARE(run.out, QString());
        if (fits.lastCapturedIndex() < 1)
            return;
        // The size it names is taken.
        QStringList again = options;
        again[again.indexOf("--plot-size") + 1] = fits.captured(1);
        const ToolRun retry = runTool(QStringList{"m.csv", "--plot", "p.png"} + again, dir.path());
        QCOMPARE(retry.exitCode, 0);
    }
    if (!QFile::exists(dir.filePath("p.png")))
        return;
    QImage image(dir.filePath("p.png"));
    QVERIFY(!image.isNull());
    QVERIFY(image.width() >= 200 && image.height() >= 150);
    // Each participant's panel (or the plot across them) is drawn: its plot area holds ink.
    const ResultsReading reading = readResults("m.csv", manyPanels(participants, 1));
    if (options.contains("--across"))
        return;
    const QList<PlotPanel> panels = layoutPlot(summarise(reading.trials), image.size());
    QCOMPARE(panels.size(), qsizetype(participants));
    for (const PlotPanel &p : panels)
        QVERIFY(inked(image, p.scale.area));
}

void TestSummaryFaults::failedMainOutput_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("command"); // for sh, after the program
    QTest::addColumn<QString>("reason");
    const QString summary = QStringLiteral(ZELQOR_SUMMARY), zelqor = QStringLiteral(ZELQOR_PROGRAM);
    QTest::newRow("summary --help to a full disk") << summary << "--help >/dev/full"
                                                   << "No space left on device";
    QTest::newRow("summary --version to a closed stdout") << summary << "--version >&-"
                                                          << "Bad file descriptor";
    QTest::newRow("summary table to a full disk") << summary << "r.csv >/dev/full"
                                                  << "No space left on device";
    QTest::newRow("summary table to a closed stdout, the CSV kept whole") << summary << "r.csv --csv s.csv >&-"
                                                                          << "Bad file descriptor";
    QTest::newRow("zelqor --help to a full disk") << zelqor << "--help >/dev/full"
                                                  << "No space left on device";
    QTest::newRow("zelqor --version to a closed stdout") << zelqor << "--version >&-"
                                                         << "Bad file descriptor";
}

void TestSummaryFaults::failedMainOutput()
{
    QFETCH(QString, program);
    QFETCH(QString, command);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("r.csv"),
                           resultsHeader() + record("P1", 1, 10, 33).line() + record("P1", 2, 60, 35).line()));
    QProcess sh;
    sh.setWorkingDirectory(dir.path());
    sh.start("/bin/sh", {"-c", QStringLiteral("exec '%1' %2").arg(program, command)});
    QVERIFY(sh.waitForFinished(kToolGuardMs));
    QCOMPARE(sh.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sh.exitCode(), 1);
    const QString name =
        program.endsWith("zelqor-summary") ? QStringLiteral("zelqor-summary") : QStringLiteral("zelqor");
    QCOMPARE(QString::fromUtf8(sh.readAllStandardError()),
             QStringLiteral("%1: cannot write to standard output: %2\n").arg(name, reason));
    if (command.contains("--csv")) {
        // The CSV went to its file, whole, and none of the table with it.
        const QList<CsvRecord> records = readRecords(dir.filePath("s.csv"));
        QCOMPARE(records.size(), 4);
        QCOMPARE(cellOf(records, 3, "pse"), QStringLiteral("34"));
    }
}

QTEST_MAIN(TestSummaryFaults)
#include "tst_summaryfaults.moc"

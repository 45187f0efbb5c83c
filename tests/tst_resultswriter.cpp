// The results file always ends in whole rows: a write cut short by a real file-size limit (in a
// child process, as a session on a nearly full disk) is taken back and the row written whole
// later, a fragment left by a crash is closed into one row that the reader leaves out, and a real
// small file system filled to the last byte keeps every whole row readable, quotes in names too.
#include "proberow.h"
#include "testsupport.h"

#include "record/results.h"
#include "record/resultsreader.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

QStringList participantsOf(const ResultsReading &reading)
{
    QStringList out;
    for (const RecordedTrial &t : reading.trials)
        out << t.participant;
    return out;
}

QStringList expectedParticipants(int rows)
{
    QStringList out;
    for (int trial = 1; trial <= rows; ++trial)
        out << QStringLiteral("O\"Neil, P%1").arg(trial);
    return out;
}

} // namespace

class TestResultsWriter : public QObject
{
    Q_OBJECT
private slots:
    void cutWriteIsTakenBack_data();
    void cutWriteIsTakenBack();
    void fragmentIsClosedIntoOneRow_data();
    void fragmentIsClosedIntoOneRow();
    void smallFileSystemFilledToTheEnd();
};

void TestResultsWriter::cutWriteIsTakenBack_data()
{
    // Where in the second row the limit falls, in bytes from the row's start.
    QTest::addColumn<int>("cut");
    const QByteArray row = probeRow(2);
    QTest::newRow("inside the first field's quotes") << int(row.indexOf(',') - 2);
    QTest::newRow("right after the opening quote") << 1;
    QTest::newRow("between a doubled quote mark") << int(row.indexOf("\"\"") + 1);
    QTest::newRow("inside the condition's quotes") << int(row.indexOf("big"));
    QTest::newRow("in an unquoted number") << int(row.indexOf(",33,") + 2);
    QTest::newRow("before the CR") << int(row.size() - 2);
    QTest::newRow("between CR and LF") << int(row.size() - 1);
    QTest::newRow("nothing of the row fits") << 0;
}

void TestResultsWriter::cutWriteIsTakenBack()
{
    QFETCH(int, cut);
    QTemporaryDir dir;
    const QString path = dir.filePath("results.csv");
    const QByteArray first = resultsHeader() + probeRow(1);
    // The probe starts its run numbering at 1; its first row is already in the file, so that the
    // limit falls in its second.
    QVERIFY(writeFileBytes(path, resultsHeader()));
    QProcess probe;
    probe.start(QStringLiteral(RESULTS_FSIZE_PROBE), {QString::number(first.size() + cut), path, QStringLiteral("3")});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QVERIFY2(probe.exitCode() == 0, probe.readAllStandardError().constData());
    // One row fits whole; the second is cut by the limit and taken back, so that the file ends in
    // the first (a session ended then leaves no fragment); the third finds no room. Once the limit
    // is lifted, both wait their turn and go in whole, in order, before the fourth.
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()),
             QStringLiteral("under the limit: 1 written, 2 queued, %1 bytes\nafter: 1 written, 0 queued\n")
                 .arg(first.size()));
    const QByteArray bytes = readFileBytes(path);
    QCOMPARE(bytes, first + probeRow(2) + probeRow(3) + probeRow(4));
    const ResultsReading reading = readResults(path, bytes);
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    QCOMPARE(reading.warnings, QStringList());
    QCOMPARE(participantsOf(reading), expectedParticipants(4));
}

void TestResultsWriter::fragmentIsClosedIntoOneRow_data()
{
    // A crash (or a writer that could not take its row back) left the row's first `kept` bytes.
    QTest::addColumn<QByteArray>("fragment");
    QTest::addColumn<QByteArray>("closing"); // what opening the file for the next session adds
    QTest::addColumn<bool>("stillWhole");    // the row lacks only its LF: it is still read
    const QByteArray row = probeRow(2);
    QTest::newRow("inside a quoted field") << row.left(row.indexOf(',') - 2) << QByteArray("\"\r\n") << false;
    QTest::newRow("right after the opening quote") << row.left(1) << QByteArray("\"\r\n") << false;
    // "O""Neil, P2": cut between the doubled quote mark, the field reads as closed ("O").
    QTest::newRow("between a doubled quote mark") << row.left(row.indexOf("\"\"") + 1) << QByteArray("\r\n") << false;
    QTest::newRow("right after a doubled quote mark")
        << row.left(row.indexOf("\"\"") + 2) << QByteArray("\"\r\n") << false;
    QTest::newRow("right after a closing quote") << row.left(row.indexOf("\",") + 1) << QByteArray("\r\n") << false;
    QTest::newRow("in an unquoted field") << row.left(row.indexOf(",33,") + 2) << QByteArray("\r\n") << false;
    QTest::newRow("between CR and LF: only the LF") << row.chopped(1) << QByteArray("\n") << true;
    QTest::newRow("a quoted line end left open") << QByteArray("\"P01\r\n") << QByteArray("\"\r\n") << false;
}

void TestResultsWriter::fragmentIsClosedIntoOneRow()
{
    QFETCH(QByteArray, fragment);
    QFETCH(QByteArray, closing);
    QFETCH(bool, stillWhole);
    QTemporaryDir dir;
    const QString path = dir.filePath("results.csv");
    const QByteArray whole = resultsHeader() + probeRow(1);
    QVERIFY(writeFileBytes(path, whole + fragment));
    {
        ResultsFile file;
        QString error;
        QVERIFY2(file.open(path, &error), qPrintable(error));
        QVERIFY2(file.append(probeRow(3), &error), qPrintable(error));
    }
    const QByteArray bytes = readFileBytes(path);
    QCOMPARE(bytes, whole + fragment + closing + probeRow(3));
    // The reader reads every whole row and leaves the fragment out, by its line.
    const ResultsReading reading = readResults(QStringLiteral("r.csv"), bytes);
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    if (stillWhole) {
        QCOMPARE(participantsOf(reading), expectedParticipants(3));
        QCOMPARE(reading.warnings, QStringList());
        return;
    }
    QCOMPARE(participantsOf(reading), (QStringList{QStringLiteral("O\"Neil, P1"), QStringLiteral("O\"Neil, P3")}));
    // One warning a line of the fragment: a results row never holds a line end, so a fragment
    // with one is two torn lines, each left out alone.
    QCOMPARE(reading.warnings.size(), fragment.count('\n') + 1);
    QVERIFY2(reading.warnings.first().startsWith(QStringLiteral("r.csv:3: warning: ")),
             qPrintable(reading.warnings.first()));
}

void TestResultsWriter::smallFileSystemFilledToTheEnd()
{
    if (::geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    QTemporaryDir dir;
    QProcess mount;
    mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", dir.path()});
    if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
        QSKIP("this machine does not let a test mount a file system");
    struct Unmount
    {
        QString path;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
    } unmount{dir.path()};

    const QString path = dir.filePath("results.csv");
    int written = 0;
    {
        ResultsFile file;
        RowQueue rows(&file);
        QString error;
        QVERIFY2(file.open(path, &error), qPrintable(error));
        for (; written < 10000; ++written)
            if (!rows.write(probeRow(written + 1), &error))
                break;
        QVERIFY(written > 10);
        QCOMPARE(error, QStringLiteral("No space left on device"));
        QCOMPARE(rows.unwritten(), QList<QByteArray>{probeRow(written + 1)});
    }
    // The next session opens the full file (nothing to close) and the reader reads every row.
    ResultsFile next;
    QString error;
    QVERIFY2(next.open(path, &error), qPrintable(error));
    QByteArray expected = resultsHeader();
    for (int trial = 1; trial <= written; ++trial)
        expected += probeRow(trial);
    QCOMPARE(readFileBytes(path), expected);
    const ResultsReading reading = readResultsFile(path);
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    QCOMPARE(reading.warnings, QStringList());
    QCOMPARE(participantsOf(reading), expectedParticipants(written));
}

QTEST_GUILESS_MAIN(TestResultsWriter)
#include "tst_resultswriter.moc"

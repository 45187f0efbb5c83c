// Results files read back: both headers, bad cells and bad files, the longest line, rows cut
// short, and a large file read in pieces as a whole.
#include "resultsfixtures.h"

#include "record/resultsreader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A trial read back, in one line, so that a table row can say what it expects.
QString describe(const RecordedTrial &t)
{
    // A dash stands for a value not given, so that an empty cell and a 0 look different in the
    // expected text.
    auto optional = [](const auto &value) { return value ? QString::number(*value) : QStringLiteral("-"); };
    // The first arg() call fills %1 to %9 with its nine strings, the second the remaining %10 to
    // %14.
    return QStringLiteral("%1 #%2 start %3 test %4 inducing %5 adjusted %6 first %7 %8 px %9 mm %10 "
                          "condition '%11' block %12 %13 %14")
        .arg(t.participant, QString::number(t.trial), QString::number(t.startSize), QString::number(t.testSide),
             QString::number(t.inducingSide), optional(t.adjustedSize), optional(t.firstChangeMs),
             t.endedBy == EndedBy::Next ? QStringLiteral("next") : QStringLiteral("close"), optional(t.pxPerMm))
        .arg(optional(t.viewingDistanceMm), t.condition, QString::number(t.block),
             t.practice ? QStringLiteral("practice") : QStringLiteral("test"),
             t.testOnRight ? QStringLiteral("right") : QStringLiteral("left"));
}

} // namespace

// The reader has three ways in: readResults() on bytes in memory, readResultsFile() on a path and
// readResultsFiles() on several paths with threads. Many tests here give the same data to two of
// them and expect the same trials and messages, so a change to one must be kept in step with the
// others.
class TestResultsReader : public QObject
{
    Q_OBJECT
private slots:
    void readsBothHeaders_data();
    void readsBothHeaders();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void longestLineIsRead();
    void rowsCutShortAreLeftOut_data();
    void rowsCutShortAreLeftOut();
    void largeFileReadInPiecesAsAWhole();
    void piecesOnThreadsReadAsOneParse_data();
    void piecesOnThreadsReadAsOneParse();
};

void TestResultsReader::readsBothHeaders_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("trial");

    // The arguments are participant, trial, start size, adjusted size and the two calibration
    // texts. The sizes 30 and 120 and the first change at 800 ms in the expected lines come from
    // the fixture.
    TrialRecord design = record("P1", 3, 60, 37, "3.78", "573");
    // The comma makes the cell quoted in the file; the reader must give it back without the
    // quotes.
    design.condition = QStringLiteral("large, near");
    design.block = 2;
    design.testOnRight = true;
    design.endedBy = EndedBy::Close;
    design.firstChangeMs = 1200;
    QTest::newRow("current header: a trial of a design, ended by closing")
        << resultsHeader() + design.line()
        << "P1 #3 start 60 test 30 inducing 120 adjusted 37 first 1200 close px 3.78 mm 573 condition "
           "'large, near' block 2 test right";

    // Without the two calibration texts the cells are empty, and the reader gives no value rather
    // than 0.
    TrialRecord practice = record("P2", 1, 10, 12);
    practice.block = 0;
    practice.practice = true;
    practice.firstChangeMs.reset();
    practice.lastChangeMs.reset();
    QTest::newRow("current header: a practice trial never changed")
        << resultsHeader() + practice.line()
        << "P2 #1 start 10 test 30 inducing 120 adjusted 12 first - next px - mm - condition '' block 0 practice left";

    // Ended by closing, so that this column, which the previous header does have, is seen to be
    // read and not filled with a default.
    TrialRecord old = record("P3", 7, 10, 31, "4", "600");
    old.endedBy = EndedBy::Close;
    // Condition, block, practice and test position are not in this layout. They read as an empty
    // condition, block 1, a test trial and left.
    QTest::newRow("previous header: the columns it lacks read as their defaults")
        << previousHeader() + previousRow(old)
        << "P3 #7 start 10 test 30 inducing 120 adjusted 31 first 800 close px 4 mm 600 condition '' block 1 test left";

    // decimalText writes 100000 as 1e+05.
    QTest::newRow("calibration at the ends of its ranges, as the program writes them")
        << resultsHeader() + row("P4", 1, 10, 30, "0.5", "100000")
        << "P4 #1 start 10 test 30 inducing 120 adjusted 30 first 800 next px 0.5 mm 100000 condition '' block 1 "
           "test left";
    // The difference is emptied along with the size it is worked out from, as the program itself
    // writes such a row. The 0 given to record() must not come back.
    QTest::newRow("no adjusted size: an empty cell, read as none")
        << resultsHeader() + rowWith(record("P5", 2, 60, 0), {{"adjusted_size", ""}, {"difference", ""}})
        << "P5 #2 start 60 test 30 inducing 120 adjusted - first 800 next px - mm - condition '' block 1 test left";
}

void TestResultsReader::readsBothHeaders()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, trial);
    // The bytes are in memory, and the name serves only for messages: there is no such file.
    const ResultsReading reading = readResults("r.csv", file);
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    // A good file gives no warnings either; a row left out would show here and not as an error.
    QCOMPARE(reading.warnings, QStringList());
    QCOMPARE(reading.trials.size(), 1);
    QCOMPARE(describe(reading.trials[0]), trial);
}

void TestResultsReader::refusesBadFiles_data()
{
    QTest::addColumn<QString>("kind");     // what the file is: bytes, or another kind of file
    QTest::addColumn<QByteArray>("bytes"); // the file's bytes
    QTest::addColumn<QString>("message");  // the error after "FILE:"

    // Valid in every cell. Each bad() row changes just one of them, so the expected message can
    // come from that cell alone.
    const TrialRecord good = record("P", 1, 10, 33, "4", "573");
    auto bad = [&](const char *name, const QString &column, const QString &value, const QString &message) {
        QTest::newRow(name) << "bytes" << resultsHeader() + rowWith(good, {{column, value}}) << message;
    };
    // A string of one character, the NUL itself. Made from a plain C literal it would be empty.
    const QString nul(QChar(u'\0'));

    // The message begins with a space because the test puts the path and a colon before it. Faults
    // tied to a line have the line number there instead.
    QTest::newRow("a FIFO made with mkfifo") << "fifo" << QByteArray() << " not a regular file";
    // A kind that is none of the known words is used as the path itself.
    QTest::newRow("/dev/zero, which never ends") << "/dev/zero" << QByteArray() << " not a regular file";
    QTest::newRow("a folder") << "folder" << QByteArray() << " not a regular file";
    // 70 * 1024 is 71680 characters in one cell, more than the 65536 bytes allowed for a whole
    // line.
    QTest::newRow("a 70 KiB line") << "bytes"
                                   << resultsHeader() + rowWith(good, {{"participant", QString(70 * 1024, u'x')}})
                                   << "2: line longer than 65536 bytes";
    // Far more than any memory: a reader that read the file before checking it would fail.
    QTest::newRow("a 1 TiB file without a line end (sparse)")
        << "sparse" << QByteArray() << "1: line longer than 65536 bytes";

    // Code that treats the cell as a C string would stop at the NUL and accept 3. The message
    // shows the byte as \x00.
    bad("NUL inside adjusted_size", "adjusted_size", "3" + nul, "2: adjusted_size '3\\x00' is not an integer");
    bad("NUL inside trial", "trial", "1" + nul, "2: trial '1\\x00' is not a trial number");
    bad("NUL inside px_per_mm", "px_per_mm", "4" + nul, "2: px_per_mm '4\\x00' is not a positive number");
    bad("NUL inside start_size", "start_size", "10" + nul,
        "2: start_size, test_side and inducing_side must be integers");
    bad("a space after a number", "adjusted_size", "33 ", "2: adjusted_size '33 ' is not an integer");
    // Common conversions such as strtol() accept a leading plus sign; the reader takes only what
    // the program writes.
    bad("a plus sign", "test_side", "+30", "2: start_size, test_side and inducing_side must be integers");
    bad("an escape sequence is shown, not sent to the terminal", "adjusted_size", "\x1b[2J",
        "2: adjusted_size '\\x1B[2J' is not an integer");
    // The lower end itself, 0.5, is accepted, as readsBothHeaders() shows; 0.49 is just outside.
    bad("px_per_mm below 0.5", "px_per_mm", "0.49", "2: px_per_mm '0.49' is outside the range 0.5 to 100");
    bad("px_per_mm above 100", "px_per_mm", "100.5", "2: px_per_mm '100.5' is outside the range 0.5 to 100");
    // Zero is also below 0.5, but the check for a positive number comes first and gives its own
    // message.
    bad("px_per_mm zero", "px_per_mm", "0", "2: px_per_mm '0' is not a positive number");
    bad("viewing_distance_mm below 50", "viewing_distance_mm", "49.9",
        "2: viewing_distance_mm '49.9' is outside the range 50 to 100000");
    // The exponent form is read as a number, 1000000, and then refused for its size. It cannot be
    // refused as text, since the program writes 100000 as 1e+05.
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

    // chopped(2) takes off the CRLF so that one more cell can follow, the fortieth. Too many
    // fields is an error, while a row with too few counts as cut short and is left out with a
    // warning.
    QTest::newRow("a row with more fields than the header")
        << "bytes" << resultsHeader() + good.line() + good.line().chopped(2) + ",extra\r\n"
        << "3: 40 fields, expected 39";
    QTest::newRow("a current row under the previous header")
        << "bytes" << previousHeader() + good.line() << "2: 39 fields, expected 24";
    // Columns 6 and 7 are start_size and test_side, both integers. If only the number of columns
    // were checked, the two would be read in each other's place without a sign of it.
    QStringList swapped = resultsColumns();
    swapped.swapItemsAt(6, 7);
    QTest::newRow("the right columns in another order")
        << "bytes" << csvRecord(swapped) + good.line() << "1: not a results file of this program (the header differs)";
    // The header must match as a whole; beginning with a known one is not enough.
    QTest::newRow("the previous header and one more column")
        << "bytes" << csvRecord(resultsHeaders().first() + QStringList{"display"})
        << "1: not a results file of this program (the header differs)";
}

void TestResultsReader::refusesBadFiles()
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
        // No trials are given with an error, even where a good row comes before the bad one, as in
        // the case with 40 fields.
        QVERIFY(inMemory.trials.isEmpty());
    } else if (kind == "fifo") {
        QVERIFY(makeFifo(path));
    } else if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("bad.csv"));
    } else if (kind == "sparse") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 2^40 bytes are set as the size without being written, so the file takes up next to no
        // room on disk.
        QVERIFY2(file.resize(qint64(1) << 40), qPrintable(file.errorString()));
    } else {
        path = kind;
    }
    // Each kind ends here, through the reader that opens the path itself; only the plain bytes
    // were also tried in memory.
    const ResultsReading reading = readResultsFile(path);
    QCOMPARE(reading.error, path + u':' + message);
    QVERIFY(reading.trials.isEmpty());
}

void TestResultsReader::longestLineIsRead()
{
    // The limit is on a line's bytes without its CRLF: 65536 is read, 65537 is not.
    const TrialRecord r = record("P", 1, 10, 33);
    // What a line holds besides the participant, without its CRLF. The participant is then made
    // length - rest letters long, one byte each, which brings the line to the wanted length
    // exactly.
    const qsizetype rest = r.line().size() - 2 - r.participant.size();
    for (const qsizetype length : {kMaxResultsLineBytes, kMaxResultsLineBytes + 1}) {
        const QByteArray line = rowWith(r, {{"participant", QString(length - rest, u'x')}});
        // Confirms that the line built really sits on the limit, or one byte past it, before the
        // reader is judged by it.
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

void TestResultsReader::rowsCutShortAreLeftOut_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QList<int>>("trials"); // the trial numbers read

    const QByteArray one = row("P", 1, 10, 33), two = row("P", 2, 60, 37);
    // %1 takes the line number and %2 the reason, so the line must be given first in each use
    // below.
    const QString warning = QStringLiteral("f.csv:%1: warning: %2; a row cut short, left out");
    QTest::newRow("the last row cut short by a crash, no line end")
        << resultsHeader() + one + two + "P,1,2" << QStringList{warning.arg(4).arg("3 fields, expected 39")}
        << QList<int>{1, 2};
    // Reading goes on after the cut row: trial 2 follows it and is kept.
    QTest::newRow("a row cut short and closed, then the next run's rows")
        << resultsHeader() + one + "P,1,2\r\n" + two << QStringList{warning.arg(3).arg("3 fields, expected 39")}
        << QList<int>{1, 2};
    // Dropping four bytes takes the CRLF and "nt", which leaves "adjustme". The row still has 39
    // fields, so counting them is not enough; the value of the last column shows the cut.
    QTest::newRow("cut inside the last cell")
        << resultsHeader() + one + two.chopped(4) + "\r\n" + row("P", 3, 10, 30)
        << QStringList{warning.arg(3).arg("method 'adjustme' is cut short")} << QList<int>{1, 3};
    // Twelve bytes are "adjustment" and its CRLF. The last comma stays, so there are 39 fields
    // with an empty last one.
    QTest::newRow("cut just after the last comma")
        << resultsHeader() + one + two.chopped(12) << QStringList{warning.arg(3).arg("method '' is cut short")}
        << QList<int>{1};
    // An empty line is a record of one empty field, so it counts as a row cut short.
    QTest::newRow("an empty line") << resultsHeader() + one + "\r\n" + two
                                   << QStringList{warning.arg(3).arg("1 fields, expected 39")} << QList<int>{1, 2};
    QTest::newRow("previous header: a row cut short")
        << previousHeader() + previousRow(record("P", 1, 10, 33)) + "P,1"
        << QStringList{warning.arg(3).arg("2 fields, expected 24")} << QList<int>{1};

    QByteArray many = resultsHeader() + one;
    QStringList first10;
    for (int k = 0; k < 12; ++k) {
        many += "P,9\r\n";
        if (k < kMaxLeftOutWarnings)
            first10 << warning.arg(k + 3).arg("2 fields, expected 39");
    }
    QTest::newRow("many rows cut short: ten lines, then a count")
        << many + two << first10 + QStringList{"f.csv: warning: 2 more rows cut short, left out"} << QList<int>{1, 2};
}

void TestResultsReader::rowsCutShortAreLeftOut()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, warnings);
    QFETCH(QList<int>, trials);
    const ResultsReading reading = readResults("f.csv", file);
    // Rows left out are warnings, so the reading as a whole still succeeds.
    QVERIFY2(reading.ok(), qPrintable(reading.error));
    QCOMPARE(reading.warnings, warnings);
    QList<int> read;
    for (const RecordedTrial &t : reading.trials)
        read << t.trial;
    QCOMPARE(read, trials);
}

void TestResultsReader::largeFileReadInPiecesAsAWhole()
{
    // Far more than one piece: the file reader parses it in batches of whole records. Every other
    // row begins with a byte order mark (kept: only the file's first bytes may be one), the rest
    // are quoted, holding a comma or quote marks; line numbers must still be the file's.
    const QStringList participants{QStringLiteral("\uFEFFP"), QStringLiteral("two, three"), QStringLiteral("\uFEFFP"),
                                   "\"q\",x"};
    QByteArray data = resultsHeader();
    QStringList expected;
    for (int k = 1; k <= 10000; ++k) {
        const QString participant = participants[k % participants.size()] + QString::number(k);
        data += row(participant, k, 10, 30 + k % 7);
        expected << participant;
    }
    // Makes sure the file stays large enough to be read in several batches, should the rows become
    // shorter.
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
    // Compared as a list, so a row lost, doubled or moved where two batches meet would fail.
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

void TestResultsReader::piecesOnThreadsReadAsOneParse_data()
{
    QTest::addColumn<QList<QByteArray>>("files"); // an empty one: a file that does not exist
    QTest::addColumn<qint64>("pieceBytes");
    QTest::addColumn<int>("threads");

    // Rows with every kind of line end, a byte order mark, quoted cells with commas and quotes,
    // rows cut short by a crash (more than the warnings shown, some inside quotes), and a fault
    // far into the file, which must be named by the file's own line number.
    QByteArray mixed = "\xEF\xBB\xBF" + resultsHeader();
    // By k % 4 the rows end in LF for 1, in CR for 2 and in CRLF for 3 and 0. Every third has a
    // quoted participant with a comma and quote marks.
    for (int k = 1; k <= 300; ++k) {
        QByteArray line =
            row(k % 3 ? QStringLiteral("P%1").arg(k % 5) : QStringLiteral("\"a, b\" %1").arg(k), k, 10, 30 + k % 7);
        if (k % 4 == 1)
            line.replace("\r\n", "\n");
        else if (k % 4 == 2)
            line.replace("\r\n", "\r");
        mixed += line;
        // Every 23rd row is followed by a cut one, 13 in all, more than the ten warnings shown.
        // For odd k it opens a quote without closing it, and a piece that starts after such a
        // quote cannot tell by itself whether a line end closes a record.
        if (k % 23 == 0)
            mixed += k % 2 ? QByteArray("P,\"cut\n") : QByteArray("P,9,1\r\n");
    }
    const QByteArray plain = [] {
        QByteArray data = resultsHeader();
        for (int k = 1; k <= 200; ++k)
            data += row(QStringLiteral("Q%1").arg(k % 7), k, 60, 28 + k % 5);
        return data;
    }();
    // More rows come after the faulty one, so another thread may be done with a later piece before
    // the fault is found. The fault must still decide the result.
    const QByteArray faulty = plain + rowWith(record("P", 1, 10, 30), {{"adjusted_size", "x"}}) + plain.mid(400);
    // 65546 bytes without a line end, ten more than allowed, between good rows on both sides.
    const QByteArray longLine = plain + QByteArray(kMaxResultsLineBytes + 10, 'x') + "\r\n" + plain;
    const QByteArray torn = plain + "P,\"open"; // the last line cut inside quotes

    // Seven bytes are far less than a row, so each record is spread over many pieces; 500 hold a
    // few rows; 70000 are more than the longest line allowed; the last is the program's own size.
    for (const qint64 pieceBytes : {qint64(7), qint64(500), qint64(70000), kResultsPieceBytes}) {
        for (const int threads : {1, 4}) {
            const QString at = QStringLiteral(" (pieces of %1 bytes, %2 threads)").arg(pieceBytes).arg(threads);
            QTest::newRow(qPrintable("every kind of line end, rows cut short" + at))
                << QList<QByteArray>{mixed, plain, torn} << pieceBytes << threads;
            QTest::newRow(qPrintable("a fault in the second file" + at))
                << QList<QByteArray>{plain, faulty, mixed} << pieceBytes << threads;
            QTest::newRow(qPrintable("a line too long" + at)) << QList<QByteArray>{longLine} << pieceBytes << threads;
            // The empty entry makes no file. The first file must still be given in full before the
            // error about the second.
            QTest::newRow(qPrintable("a file missing after one read" + at))
                << QList<QByteArray>{torn, QByteArray(), plain} << pieceBytes << threads;
        }
    }
}

void TestResultsReader::piecesOnThreadsReadAsOneParse()
{
    QFETCH(QList<QByteArray>, files);
    QFETCH(qint64, pieceBytes);
    QFETCH(int, threads);
    QTemporaryDir dir;
    QStringList paths;
    for (qsizetype f = 0; f < files.size(); ++f) {
        paths << dir.filePath(QStringLiteral("f%1.csv").arg(f));
        // An empty entry keeps its path and its place in the list, but nothing is created there.
        if (!files[f].isEmpty())
            QVERIFY(writeFileBytes(paths.last(), files[f]));
    }
    // What one parser gives each file whole, one file after another up to the first fault.
    QStringList expected;
    QString expectedError;
    for (qsizetype f = 0; f < files.size() && expectedError.isEmpty(); ++f) {
        // A missing file has no bytes to parse, so its expected message is taken from the reader
        // that opens the path.
        const ResultsReading whole = files[f].isEmpty() ? readResultsFile(paths[f]) : readResults(paths[f], files[f]);
        if (!whole.ok()) {
            expectedError = whole.error;
            break;
        }
        // Trials first and then warnings, file by file: this fixes the order in which
        // readResultsFiles() must make its calls.
        for (const RecordedTrial &t : whole.trials)
            expected << QStringLiteral("%1: %2").arg(f).arg(describe(t));
        for (const QString &w : whole.warnings)
            expected << QStringLiteral("%1: %2").arg(f).arg(w);
    }
    // Guards against a comparison of nothing with nothing.
    QVERIFY(!expected.isEmpty() || !expectedError.isEmpty());

    QStringList read;
    QString error;
    // Both callbacks append to the same list without a lock, so readResultsFiles() must call them
    // one at a time and in the order of the files, however many threads parse.
    const bool ok = readResultsFiles(
        paths, ReadOptions{threads, pieceBytes},
        [&read](qsizetype f, const RecordedTrial &t) { read << QStringLiteral("%1: %2").arg(f).arg(describe(t)); },
        [&read](qsizetype f, const QStringList &warnings) {
            for (const QString &w : warnings)
                read << QStringLiteral("%1: %2").arg(f).arg(w);
        },
        &error);
    QCOMPARE(error, expectedError);
    // The return value and the error text must agree: true exactly when there is no message.
    QCOMPARE(ok, expectedError.isEmpty());
    if (ok) {
        QCOMPARE(read, expected);
    } else {
        // The rows before the fault's file were all given; none after it.
        const QString faultFile = QString::number(paths.indexOf(error.section(u':', 0, 0)));
        // These are texts, but with at most three files each number is a single digit and compares
        // as a number would. Equal is allowed, as rows of the faulty file itself may have been
        // given before the fault was met.
        for (const QString &line : read)
            QVERIFY2(line.section(u':', 0, 0) <= faultFile, qPrintable(line));
    }
}

QTEST_MAIN(TestResultsReader)
#include "tst_resultsreader.moc"

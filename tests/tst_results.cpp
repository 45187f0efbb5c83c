// The results file without a window: CSV quoting both ways, the row's cells, and the file's
// guarantees (header once, refusals, one lock per run, rows whole and in order on a full disk).
#include "testsupport.h"

#include "record/csv.h"
#include "record/results.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A row with every cell given, and one with every optional cell empty.
TrialRecord fullRecord()
{
    // Fields not set here keep TrialRecord's defaults. rowCells() shows how they print: window, an
    // empty condition, block 1, practice 0, left, eight empty cells, resumed 0 and adjustment.
    TrialRecord r;
    r.participant = QStringLiteral("P01");
    r.session = 2;
    // A fixed offset of 9 * 3600 seconds keeps the expected text +09:00 whatever the time zone of
    // the machine. The 5 ms show that milliseconds are padded to three digits, .005.
    r.runStarted = QDateTime(QDate(2026, 12, 16), QTime(9, 0, 0, 5), QTimeZone(9 * 3600));
    r.trial = 3;
    r.trialStarted = QDateTime(QDate(2026, 12, 16), QTime(9, 1, 2, 345), QTimeZone(9 * 3600));
    r.startField = 2;
    r.startSize = 60;
    r.testSide = 30;
    r.inducingSide = 120;
    r.adjustedSize = 33;
    r.trialMs = 5120;
    r.firstChangeMs = 800;
    r.lastChangeMs = 4900;
    // The steps agree with the sizes above: 60 + 2 - 29 = 33, the adjusted size.
    r.stepsUp = 2;
    r.stepsDown = 29;
    r.reversals = 1;
    r.edited = false;
    r.endedBy = EndedBy::Next;
    // 2^64 - 1, the largest unsigned 64-bit value. A signed or floating-point step on the way to
    // the cell would change its digits.
    r.seed = 18446744073709551615ull;
    r.scaleFactor = 1;
    r.pxPerMm = 3.7795;
    r.viewingDistanceMm = 573;
    r.version = QStringLiteral("1.1.0");
    return r;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named like another with _data appended
// fills the table for it, one run per row. The class has no fields, so the tests share no state;
// those that need a file make their own temporary folder.
class TestResults : public QObject
{
    Q_OBJECT
private slots:
    void fieldQuoting_data();
    void fieldQuoting();
    void parseReadsWhatWasWritten();
    void parseRefusesMalformed_data();
    void parseRefusesMalformed();
    void splitsAsRfc4180Says_data();
    void splitsAsRfc4180Says();
    void rowCells();
    void timestampsCarryTheirOffset_data();
    void timestampsCarryTheirOffset();
    void newFileGetsTheHeaderOnce();
    void refusals_data();
    void refusals();
    void secondOpenOfTheSameFileIsRefused();
    void fullDiskKeepsRowsWholeAndInOrder();
    void rowCutByACrashIsClosedBeforeAppending_data();
    void rowCutByACrashIsClosedBeforeAppending();
    void lostFileIsRecoveredBesideIt_data();
    void lostFileIsRecoveredBesideIt();
    void runIsReadBackAfterALoss_data();
    void runIsReadBackAfterALoss();
    // Skipped unless it runs as root, since it mounts a file system of its own.
    void fullDiskIsFoundBeforeAByteIsWritten();
};

void TestResults::fieldQuoting_data()
{
    // The type given to addColumn() must be the one that fieldQuoting() names in QFETCH, or the
    // fetch fails at run time.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain stays bare") << "P01"
                                      << "P01";
    QTest::newRow("empty stays empty") << ""
                                       << "";
    QTest::newRow("comma is quoted") << "a,b"
                                     << "\"a,b\"";
    // The eight characters become twelve: each of the two inner quote marks is doubled, and one
    // more goes at each end.
    QTest::newRow("quote mark is doubled") << "say \"hi\""
                                           << "\"say \"\"hi\"\"\"";
    QTest::newRow("line feed is quoted") << "a\nb"
                                         << "\"a\nb\"";
    // A lone carriage return also ends a record when read, as splitsAsRfc4180Says() has it, so
    // left bare it would split the row in two.
    QTest::newRow("carriage return is quoted") << "a\rb"
                                               << "\"a\rb\"";
    QTest::newRow("Japanese stays bare") << "被験者Ａ"
                                         << "被験者Ａ";
    // Spaces belong to the value, so they are neither trimmed nor a reason to quote.
    QTest::newRow("spaces stay as they are") << " a "
                                             << " a ";
    // Else a row read on its own, or the first line of a file, would lose it as the file's mark.
    // (Built from the character: QString::fromUtf8() drops a byte order mark at the start.)
    const QString mark(QChar(0xFEFF));
    QTest::newRow("a leading byte order mark is quoted")
        << mark + u'a' << QStringLiteral("\"") + mark + QStringLiteral("a\"");
    // Only the first character of a file can be taken for its mark, so a later one needs no
    // quotes.
    QTest::newRow("a byte order mark inside stays bare") << u'a' + mark << u'a' + mark;
}

void TestResults::fieldQuoting()
{
    QFETCH(QString, value);
    QFETCH(QString, field);
    // Writing is checked on its own first, so that a mistake made alike in writing and reading
    // cannot cancel out in the round trip below.
    QCOMPARE(csvField(value), field);
    // And it reads back as it was, even as the first thing in a file.
    QList<CsvRecord> records;
    int line = 0;
    QString error;
    // For the empty value the record is nothing but its line end, which still has to read as one
    // record with one empty field.
    QVERIFY2(parseCsv(csvRecord({value}), &records, &line, &error), qPrintable(error));
    // A failed QCOMPARE returns from the test, so the index below is not reached with an empty
    // list.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].fields, QStringList{value});
}

void TestResults::parseReadsWhatWasWritten()
{
    // The rows hold an empty cell between others, a line break and a lone quote mark inside cells,
    // and a row of empty cells only, which must still come back as three fields.
    const QList<QStringList> rows{
        {"a", "", "b,c"},
        {"line\r\nbreak", "\"", "被験者"},
        {"", "", ""},
    };
    QByteArray data;
    for (const QStringList &row : rows)
        data += csvRecord(row);
    QList<CsvRecord> records;
    int errorLine = 0;
    QString error;
    QVERIFY2(parseCsv(data, &records, &errorLine, &error), qPrintable(error));
    QCOMPARE(records.size(), rows.size());
    for (int k = 0; k < rows.size(); ++k)
        QCOMPARE(records[k].fields, rows[k]);
    // Each record starts on the line after the previous one ended; the break counts.
    QCOMPARE(records[1].line, 2);
    QCOMPARE(records[2].line, 4);
}

void TestResults::parseRefusesMalformed_data()
{
    QTest::addColumn<QByteArray>("data");
    // The line the parser must name, counted from 1.
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("error");
    QTest::newRow("quote inside unquoted field")
        << QByteArray("a,b\r\nc,d\"e\r\n") << 2 << "a quote mark inside an unquoted field";
    // After a closing quote only a comma, a line end or the end of the data can follow; here a b
    // does.
    QTest::newRow("text after closing quote") << QByteArray("\"a\"b,c\r\n") << 1 << "text after a closing quote";
    QTest::newRow("quote left open") << QByteArray("a\r\n\"b,c\r\n") << 2 << "a quoted field is not closed";
    QTest::newRow("not UTF-8") << QByteArray("a\r\nb\xff\r\n") << 2 << "not UTF-8 text";
    // UTF-8 as RFC 3629 has it, checked on the bytes: the line is the first bad byte's, even after
    // a replacement character that was in the text all along.
    QTest::newRow("a surrogate encoded") << QByteArray("a\r\n\xed\xa0\x80\r\n") << 2 << "not UTF-8 text";
    // C0 AF spells U+002F, the slash, in two bytes where one is enough. UTF-8 allows only the
    // shortest form.
    QTest::newRow("an overlong slash") << QByteArray("\xc0\xaf\r\n") << 1 << "not UTF-8 text";
    QTest::newRow("beyond U+10FFFF") << QByteArray("a\n\n\xf4\x90\x80\x80") << 3 << "not UTF-8 text";
    // E8 opens a three-byte sequence and the data ends after two, so the check must also look at
    // what is unfinished when the bytes run out.
    QTest::newRow("a sequence cut short at the end") << QByteArray("a\r\n\xe8\xa2") << 2 << "not UTF-8 text";
    QTest::newRow("after a real replacement character")
        << QByteArray("\xef\xbf\xbd\r\nok\r\n\xff\r\n") << 3 << "not UTF-8 text";
}

void TestResults::splitsAsRfc4180Says_data()
{
    QTest::addColumn<QByteArray>("data");
    // Handed to splitCsv(): whether the data begins at the first byte of a file, the one place
    // where a byte order mark is dropped.
    QTest::addColumn<bool>("fileStart");
    QTest::addColumn<QString>("records"); // each record's line and fields, "line:a|b" joined by " / "
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows: \xbf and then a would be read as one escape, \xbfa.
    QTest::newRow("a BOM at the start of a file is skipped") << QByteArray("\xef\xbb\xbf"
                                                                           "a,b\r\n")
                                                             << true << "1:a|b";
    // The same bytes as above, but not from the start of a file: the mark stays as the first
    // character of the first field.
    QTest::newRow("elsewhere it is text") << QByteArray("\xef\xbb\xbf"
                                                        "a,b\r\n")
                                          << false << QStringLiteral("1:\uFEFFa|b");
    QTest::newRow("only one BOM is skipped") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf"
                                                           "a\n")
                                             << true << QStringLiteral("1:\uFEFFa");
    QTest::newRow("LF, CRLF and a lone CR each end a record")
        << QByteArray("a\nb\r\nc\rd") << true << "1:a / 2:b / 3:c / 4:d";
    QTest::newRow("a quoted line break counts as a line")
        << QByteArray("\"x\r\ny\",z\r\nnext\r\n") << true << "1:x\r\ny|z / 3:next";
    QTest::newRow("doubled quotes and a comma inside quotes")
        << QByteArray("\"a\"\"b\",\"c,d\"") << true << "1:a\"b|c,d";
    QTest::newRow("a trailing comma leaves an empty last field") << QByteArray("a,") << true << "1:a|";
    // The line end after b closes the third record and does not open a fourth.
    QTest::newRow("an empty line is a record of one empty field")
        << QByteArray("a\r\n\r\nb\r\n") << true << "1:a / 2: / 3:b";
    QTest::newRow("wide and four-byte characters")
        << QByteArray("被験者,\xf0\x9f\x98\x80") << true << QStringLiteral("1:被験者|\U0001F600");
}

void TestResults::splitsAsRfc4180Says()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, fileStart);
    QFETCH(QString, records);
    QStringList got;
    qint64 errorLine = 0;
    QString error;
    // A string_view owns no text, so each cell is turned into a QString here and no view is kept
    // after the callback returns.
    const auto take = [&got](qint64 line, const CsvCells &cells) {
        QStringList fields;
        for (const std::string_view cell : cells)
            fields << csvText(cell);
        // The line number goes in first and the cell text last, so a percent sign in a cell is not
        // taken for a place marker.
        got << QStringLiteral("%1:%2").arg(line).arg(fields.join(u'|'));
        return true;
    };
    // The 1 is the number of the first line, from which the expected line numbers count on.
    QVERIFY2(
        splitCsv(std::string_view(data.constData(), std::size_t(data.size())), 1, fileStart, take, &errorLine, &error),
        qPrintable(error));
    QCOMPARE(got.join(QStringLiteral(" / ")), records);
    // parseCsv() splits the same way, from the start of a file.
    if (fileStart) {
        QList<CsvRecord> parsed;
        int line = 0;
        QVERIFY(parseCsv(data, &parsed, &line, &error));
        QStringList again;
        for (const CsvRecord &r : parsed)
            again << QStringLiteral("%1:%2").arg(r.line).arg(r.fields.join(u'|'));
        // Line and fields are compared in one text form, so a difference in either fails. Rows
        // with fileStart false are left out, since parseCsv() has no such switch and drops a
        // leading mark.
        QCOMPARE(again, got);
    }
}

void TestResults::parseRefusesMalformed()
{
    QFETCH(QByteArray, data);
    QFETCH(int, line);
    QFETCH(QString, error);
    QList<CsvRecord> records;
    int errorLine = 0;
    QString why;
    // The message goes to a variable of its own because error already holds the expected text.
    // What a refused parse leaves in records is not checked.
    QVERIFY(!parseCsv(data, &records, &errorLine, &why));
    QCOMPARE(errorLine, line);
    QCOMPARE(why, error);
}

void TestResults::rowCells()
{
    // Pinned byte for byte: open() refuses a file whose header differs, so a column renamed, moved
    // or added here shuts out the files recorded before.
    QCOMPARE(
        resultsHeader(),
        QByteArray("participant,session,run_started,trial,trial_started,start_field,start_size,test_side,"
                   "inducing_side,adjusted_size,difference,trial_ms,first_change_ms,last_change_ms,steps_up,"
                   "steps_down,reversals,edited,ended_by,seed,scale_factor,px_per_mm,viewing_distance_mm,"
                   "version,display,condition,block,practice,test_position,comparison_size,response,"
                   "comparison_larger,response_ms,track,exposure_ms,break_ms,counterbalance_cell,resumed,method\r\n"));
    // The same 39 columns as the header, in its order. The eleventh, difference, is not set by the
    // record but worked out: 33 - 30 = 3.
    QCOMPARE(fullRecord().line(),
             QByteArray("P01,2,2026-12-16T09:00:00.005+09:00,3,2026-12-16T09:01:02.345+09:00,2,60,30,120,33,3,5120,"
                        "800,4900,2,29,1,0,next,18446744073709551615,1,3.7795,573,1.1.0,window,,1,0,left,,,,,,,,,0,"
                        "adjustment\r\n"));

    // What was not given is an empty cell, never 0; a field that held no integer has no size.
    TrialRecord bare = fullRecord();
    bare.participant.clear();
    bare.session.reset();
    // This empties two cells, adjusted_size and the difference, which cannot be worked out without
    // it. In the expected text they are the gap between 120 and 5120.
    bare.adjustedSize.reset();
    bare.firstChangeMs.reset();
    bare.lastChangeMs.reset();
    bare.pxPerMm.reset();
    bare.viewingDistanceMm.reset();
    bare.endedBy = EndedBy::Close;
    bare.edited = true;
    bare.scaleFactor = 1.25;
    bare.display = DisplayKind::Observer;
    // The comma makes this cell quoted within the row, so line() has to pass its cells through the
    // CSV quoting.
    bare.condition = QStringLiteral("i120, big");
    bare.block = 0;
    bare.practice = true;
    bare.testOnRight = true;
    QCOMPARE(bare.line(), QByteArray(",,2026-12-16T09:00:00.005+09:00,3,2026-12-16T09:01:02.345+09:00,2,60,30,120,,,"
                                     "5120,,,2,29,1,1,close,18446744073709551615,1.25,,,1.1.0,observer,\"i120, big\",0,"
                                     "1,right,,,,,,,,,0,adjustment\r\n"));

    // A forced-choice trial: the side shown, the key, its meaning, the times, the track.
    TrialRecord chosen = fullRecord();
    chosen.method = Method::Staircase;
    chosen.comparisonSize = 27;
    // Given as false, these two print as left and 0. Left unset, as in fullRecord(), they print as
    // empty cells, so false and not given stay apart.
    chosen.respondedRight = false;
    chosen.comparisonLarger = false;
    chosen.responseMs = 812;
    chosen.track = 2;
    chosen.exposureMs = 200;
    chosen.breakMs = 61000;
    // The empty cell after 61000 is counterbalance_cell, which is not set here; the 0 after it is
    // resumed.
    QVERIFY(chosen.line().endsWith(",left,27,left,0,812,2,200,61000,,0,staircase\r\n"));

    // The difference is taken in 64 bits: no overflow at the limits.
    TrialRecord extreme = fullRecord();
    // 2147483647 - (-2147483648) = 4294967295, about twice what 32 signed bits can hold.
    extreme.adjustedSize = INT32_MAX;
    extreme.testSide = INT32_MIN;
    // Index 10 is the eleventh column, difference, counted from zero.
    QCOMPARE(extreme.fields()[10], QStringLiteral("4294967295"));
}

void TestResults::timestampsCarryTheirOffset_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    const QDate d(2026, 1, 2);
    QTest::newRow("east of UTC") << QDateTime(d, QTime(3, 4, 5, 6), QTimeZone(9 * 3600))
                                 << "2026-01-02T03:04:05.006+09:00";
    // -(3 * 3600 + 1800) is -12600 seconds. The sign is written once, and hours and minutes both
    // come from the magnitude: -03:30.
    QTest::newRow("west of UTC, half hour")
        << QDateTime(d, QTime(23, 59, 59, 999), QTimeZone(-(3 * 3600 + 1800))) << "2026-01-02T23:59:59.999-03:30";
    // UTC is written as +00:00 and not as Z, and zero milliseconds as .000, so the three texts in
    // this table have the same 29 characters.
    QTest::newRow("UTC") << QDateTime(d, QTime(0, 0), QTimeZone::utc()) << "2026-01-02T00:00:00.000+00:00";
}

void TestResults::timestampsCarryTheirOffset()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(isoTimestamp(time), text);
}

void TestResults::newFileGetsTheHeaderOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("results.csv");
    const QByteArray row = fullRecord().line();
    {
        // The block ends the first ResultsFile and with it the lock on the path; while it lived,
        // the second open below would be refused.
        ResultsFile file;
        QString error;
        QVERIFY2(file.open(path, &error), qPrintable(error));
        QVERIFY(file.append(row, &error));
    }
    {
        // Reopened: appended to, no second header.
        ResultsFile file;
        QString error;
        QVERIFY2(file.open(path, &error), qPrintable(error));
        QVERIFY(file.append(row, &error));
    }
    QCOMPARE(readFileBytes(path), resultsHeader() + row + row);

    // An empty file counts as new.
    const QString empty = dir.filePath("empty.csv");
    // The file exists with no bytes in it, unlike the first case, where open() creates it.
    QVERIFY(writeFileBytes(empty, {}));
    ResultsFile file;
    QString error;
    QVERIFY(file.open(empty, &error));
    // Read while file is still open and before any append(): open() itself writes the header, and
    // it is already visible to other readers of the path.
    QCOMPARE(readFileBytes(empty), resultsHeader());
}

void TestResults::refusals_data()
{
    QTest::addColumn<QString>("setup"); // what the path holds before the open
    // Compared with the end of the message only, so a reason may be the last part of a longer
    // sentence.
    QTest::addColumn<QString>("reason");
    QTest::newRow("another header") << "other"
                                    << "the file's header is not this program's results header";
    // The columns left are all known ones, so this checks that the whole header is compared and
    // not just names it contains.
    QTest::newRow("header of an older layout") << "shorter"
                                               << "the file's header is not this program's results header";
    QTest::newRow("the previous version's file, kept as it is")
        << "previous"
        << "whose rows have 10 columns less; it is kept as it is: record to a new file";
    QTest::newRow("missing folder") << "nofolder"
                                    << "No such file or directory";
    QTest::newRow("a folder") << "folder"
                              << "Is a directory";
    // Opening a FIFO can wait until someone opens its other end. If open() did that, the test
    // would hang here and not fail.
    QTest::newRow("a FIFO, without blocking") << "fifo"
                                              << "not a regular file";
}

void TestResults::refusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath("results.csv");
    // Stays empty where the path holds no regular file; the comparison at the end is then left
    // out.
    QByteArray before;
    if (setup == "other") {
        before = "a,b,c\r\n1,2,3\r\n";
        QVERIFY(writeFileBytes(path, before));
    } else if (setup == "shorter") {
        before = resultsHeader();
        // replace() changes every match, and ",version" occurs once in the header, so exactly one
        // column goes.
        before.replace(",version", "");
        QVERIFY(writeFileBytes(path, before));
    } else if (setup == "previous") {
        // The header alone decides: the row under it is too short, yet the reason expected is
        // about the header.
        before = csvRecord(previousResultsColumns()) + "P,1\r\n";
        QVERIFY(writeFileBytes(path, before));
    } else if (setup == "nofolder") {
        // open() does not create the missing folders on the way to a file.
        path = dir.filePath("no/such/results.csv");
    } else if (setup == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("results.csv"));
    } else if (setup == "fifo") {
        // encodeName() gives the bytes of the path as the system calls take them.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    ResultsFile file;
    QString error;
    QVERIFY(!file.open(path, &error));
    // The message is the path, a colon and a space, then the reason.
    QVERIFY2(error.startsWith(path + ": ") && error.endsWith(reason), qPrintable(error));
    if (!before.isEmpty())
        QCOMPARE(readFileBytes(path), before); // never rewritten
}

void TestResults::secondOpenOfTheSameFileIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("results.csv");
    QString error;
    // On the heap, so that the test can end it at a chosen point and not only at the closing
    // brace.
    auto first = std::make_unique<ResultsFile>();
    QVERIFY(first->open(path, &error));
    {
        // Both objects live in this one process, so the lock has to belong to the open file. A
        // classic fcntl() lock belongs to the process and would let the second open through.
        ResultsFile second;
        QVERIFY(!second.open(path, &error));
        QCOMPARE(error, path + QStringLiteral(": in use by another running program"));
    }
    first.reset(); // the lock goes with the file
    ResultsFile third;
    QVERIFY2(third.open(path, &error), qPrintable(error));
}

void TestResults::fullDiskKeepsRowsWholeAndInOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("results.csv");
    ResultsFile file;
    // RowQueue keeps using the file it is given, so file is declared first and outlives it.
    RowQueue rows(&file);
    QString error;
    QVERIFY(file.open(path, &error));
    TrialRecord r = fullRecord();
    QVERIFY(rows.write(r.line(), &error));
    // The header and the first row, the state the file must return to when a later row does not
    // fit.
    const QByteArray earlier = readFileBytes(path);

    // The disk fills in the middle of the next row, and the one after finds it full.
    r.trial = 4;
    const QByteArray fourth = r.line();
    r.trial = 5;
    const QByteArray fifth = r.line();
    {
        // Room for 20 bytes more, far less than a row, so the write of the fourth row stops
        // partway. The limit lasts until the end of this block.
        FileSizeLimit limit(static_cast<rlim_t>(earlier.size() + 20));
        QVERIFY(limit.ok());
        QVERIFY(!rows.write(fourth, &error));
        // The system's text for a file size limit. A disk that is really full gives another one,
        // tested in fullDiskIsFoundBeforeAByteIsWritten().
        QCOMPARE(error, QStringLiteral("File too large"));
        // The fifth row must wait behind the fourth: written ahead of it, the rows would be out of
        // order.
        QVERIFY(!rows.write(fifth, &error));
        QCOMPARE(rows.unwritten(), (QList<QByteArray>{fourth, fifth}));
    }
    QCOMPARE(readFileBytes(path), earlier); // the part that fitted is taken back

    // Space returns: the cut row whole, then the next, in order; nothing earlier changed.
    r.trial = 6;
    const QByteArray sixth = r.line();
    // One call writes three rows, the two that waited and then its own.
    QVERIFY2(rows.write(sixth, &error), qPrintable(error));
    QVERIFY(rows.unwritten().isEmpty());
    QCOMPARE(readFileBytes(path), earlier + fourth + fifth + sixth);
}

void TestResults::rowCutByACrashIsClosedBeforeAppending_data()
{
    QTest::addColumn<int>("kept"); // bytes of the row that reached the file
    QTest::addColumn<QByteArray>("closing");
    // Counts the CRLF too, so row - 1 bytes keep the CR and lose only the LF.
    const int row = int(fullRecord().line().size());
    // Thirty bytes are "P01,2," and the first 24 characters of run_started, up to the plus sign of
    // its offset.
    QTest::newRow("cut inside the row") << 30 << QByteArray("\r\n");
    // A full CRLF after the CR already there would read as an extra, empty record, since a lone CR
    // ends a line as well.
    QTest::newRow("cut between CR and LF: only the LF is added") << row - 1 << QByteArray("\n");
}

void TestResults::rowCutByACrashIsClosedBeforeAppending()
{
    QFETCH(int, kept);
    QFETCH(QByteArray, closing);
    QTemporaryDir dir;
    const QString path = dir.filePath("results.csv");
    const QByteArray cut = resultsHeader() + fullRecord().line().left(kept);
    QVERIFY(writeFileBytes(path, cut));
    ResultsFile file;
    QString error;
    QVERIFY2(file.open(path, &error), qPrintable(error));
    QVERIFY(file.append(fullRecord().line(), &error));
    // The cut row is neither removed nor mended, only ended, so the next row starts on a line of
    // its own. Whether open() or append() adds the closing is left open by this test.
    QCOMPARE(readFileBytes(path), cut + closing + fullRecord().line());
}

void TestResults::lostFileIsRecoveredBesideIt_data()
{
    QTest::addColumn<QString>("what"); // what happens to the file between two rows
    QTest::addColumn<int>("loss");     // ResultsFile::Loss
    QTest::newRow("deleted") << "rm" << int(ResultsFile::Loss::Deleted);
    // The bytes are the same as before, so comparing contents or size would miss it: what changed
    // is which file the path leads to.
    QTest::newRow("a copy moved over it, as a spreadsheet saves") << "copy over" << int(ResultsFile::Loss::Replaced);
    QTest::newRow("another file moved over it") << "other over" << int(ResultsFile::Loss::Replaced);
    QTest::newRow("truncated to nothing") << "truncate" << int(ResultsFile::Loss::Truncated);
    QTest::newRow("cut by a few bytes") << "shorten" << int(ResultsFile::Loss::Truncated);
}

void TestResults::lostFileIsRecoveredBesideIt()
{
    QFETCH(QString, what);
    QFETCH(int, loss);
    QTemporaryDir dir;
    const QString path = dir.filePath("r.csv");
    ResultsFile file;
    RowQueue rows(&file);
    QString error;
    QVERIFY(file.open(path, &error));
    TrialRecord r = fullRecord();
    QList<QByteArray> lines;
    for (int trial = 1; trial <= 2; ++trial) {
        r.trial = trial;
        lines << r.line();
        QVERIFY(rows.write(lines.last(), &error));
    }
    // While no file has been lost there is nothing to report.
    QVERIFY(!rows.takeRecovery());

    const QByteArray bytes = readFileBytes(path);
    const QString aside = dir.filePath("aside.csv");
    if (what == u"rm") {
        QVERIFY(QFile::remove(path));
    } else if (what == u"copy over" || what == u"other over") {
        QVERIFY(writeFileBytes(aside, what == u"copy over" ? bytes : QByteArray("x\r\n")));
        // rename() puts the other file in place of the existing one in a single step, which
        // QFile::rename() refuses to do. The file that ResultsFile holds open lives on without a
        // name.
        QVERIFY(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()) == 0);
    } else {
        // Here the file itself stays and only its bytes go. Three fewer take the CRLF and the last
        // letter of the last cell.
        QVERIFY(::truncate(QFile::encodeName(path).constData(), what == u"truncate" ? 0 : bytes.size() - 3) == 0);
    }
    // What the path holds after the damage. The end of the test compares with this, so recovery
    // must not write to the old path.
    const QByteArray leftThere = readFileBytes(path);

    r.trial = 3;
    lines << r.line();
    // The loss does not make the write fail: it returns true, and takeRecovery() is how the caller
    // learns that the rows are now in another file.
    QVERIFY2(rows.write(lines.last(), &error), qPrintable(error));
    const std::optional<RowQueue::Recovery> recovery = rows.takeRecovery();
    QVERIFY(recovery);
    QCOMPARE(int(recovery->loss), loss);
    QCOMPARE(recovery->lostPath, path);
    // r.csv gives r-recovered-, eight digits, a dash, six digits and .csv. escape() keeps the dots
    // and other signs of the temporary path from acting as a pattern.
    QVERIFY2(QRegularExpression(QRegularExpression::escape(dir.filePath("r-recovered-")) + "\\d{8}-\\d{6}\\.csv$")
                 .match(recovery->newPath)
                 .hasMatch(),
             qPrintable(recovery->newPath));
    QCOMPARE(rows.file()->path(), recovery->newPath);
    // Every row of the run, with the header, in the new file; the old path left as it was made.
    QCOMPARE(readFileBytes(recovery->newPath), resultsHeader() + lines.join());
    QCOMPARE(readFileBytes(path), leftThere);

    // From then on the new file takes the rows, and once only.
    r.trial = 4;
    lines << r.line();
    QVERIFY(rows.write(lines.last(), &error));
    // takeRecovery() hands a recovery over once. The earlier call took it, and a plain write to
    // the new file makes no new one.
    QVERIFY(!rows.takeRecovery());
    QCOMPARE(readFileBytes(recovery->newPath), resultsHeader() + lines.join());
    QVERIFY(rows.unwritten().isEmpty());
}

void TestResults::runIsReadBackAfterALoss_data()
{
    QTest::addColumn<QString>("what");  // what happens to the file after the run's rows
    QTest::addColumn<bool>("fullDisk"); // the disk is then full, so that no new file can be made
    QTest::newRow("deleted: read back from the file held open") << "rm" << false;
    QTest::newRow("another file moved over it: read back from the file held open") << "other over" << false;
    // Truncating empties the very file that is held open, so unlike after a deletion nothing can
    // be read from it.
    QTest::newRow("truncated to nothing: read back from the run's copy") << "truncate" << false;
    QTest::newRow("cut inside the run's rows: read back from the run's copy") << "cut" << false;
    QTest::newRow("deleted on a full disk") << "rm" << true;
    QTest::newRow("another file moved over it on a full disk") << "other over" << true;
    QTest::newRow("cut on a full disk") << "cut" << true;
}

void TestResults::runIsReadBackAfterALoss()
{
    QFETCH(QString, what);
    QFETCH(bool, fullDisk);
    QTemporaryDir dir;
    // The destructor also runs when a failed check or a skip returns early. Being declared after
    // dir, it unmounts before dir removes the folder.
    struct Unmount
    {
        QString path;
        ~Unmount()
        {
            if (!path.isEmpty())
                QProcess::execute(QStringLiteral("umount"), {path});
        }
    } unmount;
    if (fullDisk) {
        if (::geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        QProcess mount;
        // Mounted over the temporary folder itself, so the paths made from dir lie on the small
        // file system.
        mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=2m", "tmpfs", dir.path()});
        if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
            QSKIP("this machine does not let a test mount a file system");
        // Set only once the mount has worked; an empty path tells the destructor that there is
        // nothing to unmount.
        unmount.path = dir.path();
    }
    const QString path = dir.filePath("r.csv");
    // Declared after unmount and so closed before it: a file system with an open file on it cannot
    // be unmounted.
    ResultsFile file;
    RowQueue rows(&file);
    QString error;
    QVERIFY2(file.open(path, &error), qPrintable(error));
    // More rows than one piece of reading back holds, with quoted cells, some holding a line end
    // inside their quotes, which must not split a row where the rows are read back.
    TrialRecord r = fullRecord();
    // Written as "O""Neil, P1", with the quote mark doubled and the comma inside the quotes.
    r.participant = QStringLiteral("O\"Neil, P1");
    QList<QByteArray> lines;
    // At roughly 200 bytes a row this makes about 300 KB, well within the 2 MiB of the small file
    // system.
    for (int trial = 1; trial <= 1500; ++trial) {
        r.trial = trial;
        // Every seventh row, 214 of the 1500, holds a CRLF inside its quotes, so cutting the file
        // at line ends would give broken rows.
        r.condition = trial % 7 == 0 ? QStringLiteral("two\r\nlines, \"quoted\"") : QStringLiteral("c");
        lines << r.line();
        QVERIFY2(rows.write(lines.last(), &error), qPrintable(error));
    }
    const qint64 written = QFileInfo(path).size();
    if (what == u"rm") {
        QVERIFY(QFile::remove(path));
    } else if (what == u"other over") {
        const QString aside = dir.filePath("aside.csv");
        QVERIFY(writeFileBytes(aside, "x\r\n"));
        QVERIFY(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()) == 0);
    } else {
        // Half of the bytes is far inside the run's rows, so the header and the earlier rows
        // survive while the later ones are gone.
        QVERIFY(::truncate(QFile::encodeName(path).constData(), what == u"truncate" ? 0 : written / 2) == 0);
    }
    const QString filler = dir.filePath("filler");
    if (fullDisk) {
        QFile fill(filler);
        QVERIFY(fill.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // flush() after each block brings a full disk to light at once; without it QFile could
        // hold the bytes in its buffer and report success.
        while (fill.write(block) == block.size() && fill.flush()) {
        }
    }

    r.trial = 1501;
    lines << r.line();
    if (fullDisk) {
        // No new file: the run's every row is still given, read back, and the new one queued.
        QVERIFY(!rows.write(lines.last(), &error));
        // No recovery is reported as long as there is no new file to name.
        QVERIFY(!rows.takeRecovery());
        // All 1501 rows and not just the refused one: those written before no longer have a file
        // at their path, so the queue answers for the whole run.
        QCOMPARE(rows.unwritten(), lines);
        // With room again the next write makes the new file.
        QVERIFY(QFile::remove(filler));
        // Two rows are now new since the loss: 1501, still waiting, and 1502, which the write
        // below brings.
        r.trial = 1502;
        lines << r.line();
    }
    QVERIFY2(rows.write(lines.last(), &error), qPrintable(error));
    const std::optional<RowQueue::Recovery> recovery = rows.takeRecovery();
    QVERIFY(recovery);
    // The same bytes whichever way the rows were read back: one header, then the run in order,
    // each row once.
    QCOMPARE(readFileBytes(recovery->newPath), resultsHeader() + lines.join());
    QVERIFY(rows.unwritten().isEmpty());
    // The new file is read back in turn when it is lost.
    QVERIFY(QFile::remove(recovery->newPath));
    // The next trial number is 1502 or 1503, depending on whether the full-disk branch added a
    // row.
    r.trial = int(lines.size()) + 1;
    lines << r.line();
    QVERIFY2(rows.write(lines.last(), &error), qPrintable(error));
    const std::optional<RowQueue::Recovery> again = rows.takeRecovery();
    QVERIFY(again);
    // The second recovery also holds the rows that had already been moved once.
    QCOMPARE(readFileBytes(again->newPath), resultsHeader() + lines.join());
}

void TestResults::fullDiskIsFoundBeforeAByteIsWritten()
{
    // A real full disk: a small memory file system, which only root may mount.
    if (::geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    QProcess mount;
    mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", dir.path()});
    if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
        QSKIP("this machine does not let a test mount a file system");
    // Declared after dir and before file, so at the end the file closes first, then the file
    // system is unmounted, then the folder is removed.
    struct Unmount
    {
        QString path;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
    } unmount{dir.path()};

    const QString path = dir.filePath("results.csv");
    ResultsFile file;
    RowQueue rows(&file);
    QString error;
    QVERIFY(file.open(path, &error));
    TrialRecord r = fullRecord();
    int written = 0;
    // The bound only ends the loop should the disk never fill. At about 190 bytes a row, 64 KiB
    // hold fewer than 350.
    for (; written < 10000; ++written) {
        r.trial = written + 1;
        if (!rows.write(r.line(), &error))
            break;
    }
    // Shows that the disk took a fair number of rows first, so that the failure below is not one
    // from the start.
    QVERIFY(written > 10);
    QCOMPARE(error, QStringLiteral("No space left on device"));
    // The file ends in a whole row: nothing of the refused one is in it.
    const QByteArray bytes = readFileBytes(path);
    QVERIFY(bytes.endsWith("\r\n"));
    // One line end for the header and one for each written row; these rows have no CRLF inside a
    // cell.
    QCOMPARE(bytes.count("\r\n"), written + 1);
    // Only the refused row waits. The loop stopped at the first refusal, and the rows before it
    // are in the file.
    QCOMPARE(rows.unwritten().size(), 1);
}

// The guiless main creates no GUI application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestResults)
#include "tst_results.moc"

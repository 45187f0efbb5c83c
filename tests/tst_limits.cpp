// What one input may cost: a CSV field is at most 64 KiB, a results record that a quoted field
// stretches over many lines is refused once it passes a line's limit, and a design is at most
// 1 MiB and 10,000 conditions. Each limit is tested on both sides of it.
#include "testsupport.h"

#include "record/csv.h"
#include "record/design.h"
#include "record/results.h"
#include "record/resultsreader.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kDesignHeader = "condition,test_side,inducing_side,start_1,start_2,repeats\r\n";

QByteArray conditions(int count)
{
    QByteArray out = kDesignHeader;
    for (int k = 0; k < count; ++k)
        out += "c" + QByteArray::number(k) + ",30,60,10,60,1\r\n";
    return out;
}

// `bytes` of text broken by a line feed after every 1000, so that no line is long.
QByteArray manyLines(qsizetype bytes)
{
    QByteArray out;
    while (out.size() < bytes)
        out += out.size() % 1001 == 1000 ? '\n' : 'x';
    return out;
}

} // namespace

class TestLimits : public QObject
{
    Q_OBJECT
private slots:
    void csvFieldIsCapped_data();
    void csvFieldIsCapped();
    void resultsRecordOverManyLinesIsRefused();
    void designSize_data();
    void designSize();
};

void TestLimits::csvFieldIsCapped_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("errorLine"); // 0: the data parses
    const qsizetype cap = kMaxCsvFieldBytes;
    QTest::newRow("quoted, at the cap") << "a\r\n\"" + QByteArray(cap, 'x') + "\"\r\n" << 0;
    QTest::newRow("quoted, one byte over") << "a\r\n\"" + QByteArray(cap + 1, 'x') + "\"\r\n" << 2;
    QTest::newRow("quoted over many short lines, named by its first line")
        << "a\r\nb\r\n\"" + manyLines(cap + 1) + "\"\r\n"
        << 3;
    QTest::newRow("doubled quote marks count once: at the cap") << "\"" + QByteArray(2 * cap, '"') + "\"\r\n" << 0;
    QTest::newRow("doubled quote marks count once: over") << "\"" + QByteArray(2 * cap + 2, '"') + "\"\r\n" << 1;
    QTest::newRow("unquoted, at the cap") << "a," + QByteArray(cap, 'x') + "\r\n" << 0;
    QTest::newRow("unquoted, one byte over") << "a\r\nb," + QByteArray(cap + 1, 'x') + "\r\n" << 2;
    QTest::newRow("a quote left open past the cap") << "a\r\n\"" + QByteArray(cap + 10, 'x') << 2;
}

void TestLimits::csvFieldIsCapped()
{
    QFETCH(QByteArray, data);
    QFETCH(int, errorLine);
    QList<CsvRecord> records;
    int line = 0;
    QString error;
    const bool ok = parseCsv(data, &records, &line, &error);
    if (errorLine == 0) {
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(records.last().fields.last().size(), kMaxCsvFieldBytes);
    } else {
        QVERIFY(!ok);
        QCOMPARE(line, errorLine);
        QCOMPARE(error, QStringLiteral("a field longer than 65536 bytes"));
    }
}

void TestLimits::resultsRecordOverManyLinesIsRefused()
{
    // A quoted participant of 4 MiB in lines of 1000 bytes, then a row that is not a row at all.
    // A results row never holds a line end: each line is read alone, the quote left open on the
    // first is a row torn there, each line after it is a row cut short, and the line with the
    // closing quote is no row at all: the file is refused there, read line by line, never held.
    QTemporaryDir dir;
    const QString path = dir.filePath("r.csv");
    const QByteArray bytes = resultsHeader() + "\"" + manyLines(4 * 1024 * 1024) + "\"\r\nnot,a,row\r\n";
    QVERIFY(writeFileBytes(path, bytes));
    for (const ResultsReading &reading : {readResultsFile(path), readResults(path, bytes)}) {
        const qsizetype closingLine = bytes.left(bytes.lastIndexOf("\"\r\n")).count('\n') + 1;
        QCOMPARE(reading.error, path + QStringLiteral(":%1: a quote mark inside an unquoted field").arg(closingLine));
        QVERIFY(reading.trials.isEmpty());
    }
    // However short, a quoted field over several lines is no results row: the program never
    // writes a line end into a cell, so the file is refused at the closing quote.
    const QByteArray shorter = resultsHeader() + "\"" + manyLines(60000) + "\"\r\n";
    const ResultsReading reading = readResults(path, shorter);
    QVERIFY(!reading.ok());
    QVERIFY(reading.trials.isEmpty());
}

void TestLimits::designSize_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error"); // empty: read
    QTest::newRow("10,000 conditions") << conditions(10000) << QString();
    QTest::newRow("10,001 conditions") << conditions(10001) << "d.csv:10002: more than 10000 conditions";
    QByteArray big = kDesignHeader + "a,30,60,10,60,1\r\n";
    big += QByteArray(1024 * 1024 - big.size(), '\n');
    QTest::newRow("1 MiB with blank lines") << big << QString();
    QTest::newRow("one byte more") << big + '\n' << "d.csv: larger than 1 MiB";
}

void TestLimits::designSize()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(writeFileBytes(dir.filePath("d.csv"), content));
    QVERIFY(QDir::setCurrent(dir.path()));
    QList<Condition> read;
    QString why;
    const bool ok = readDesignFile(QStringLiteral("d.csv"), &read, &why);
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    if (error.isEmpty()) {
        QVERIFY2(ok, qPrintable(why));
        QVERIFY(!read.isEmpty());
    } else {
        QVERIFY(!ok);
        QCOMPARE(why, error);
    }
}

QTEST_GUILESS_MAIN(TestLimits)
#include "tst_limits.moc"

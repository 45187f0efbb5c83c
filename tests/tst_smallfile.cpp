// Reading a small file whole, as the design, the study, the calibration store and the observer's
// instructions are read: the bytes, or one form of error ("PATH: reason") for each way it fails.
#include "common/smallfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns true when the file opened and took the full byte count; a failed write returns -1 and so
// compares unequal. The QFile closes as it leaves scope, which flushes its buffer before the
// caller reads the path.
bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Creates one kind of path per case in a fresh temporary folder, reads it with a limit of 1024
// bytes, and compares the bytes or the exact message.
class TestSmallFile : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void unreadable();
    void pathAsAMessageShowsIt();
};

void TestSmallFile::read_data()
{
    QTest::addColumn<QString>("kind"); // "file", "missing", "folder", "fifo"
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QString>("error"); // after "PATH: "; empty: read
    // Set apart from the error text so that a caller can tell an absent file from one that exists
    // but cannot be used.
    QTest::addColumn<bool>("missing");

    QTest::newRow("bytes") << "file" << QByteArray("a,b\r\n") << false << QString() << false;
    // An empty file is valid even where text is asked for.
    QTest::newRow("empty") << "file" << QByteArray() << true << QString() << false;
    // The limit is inclusive: 1024 bytes pass and 1025 do not.
    QTest::newRow("exactly the limit") << "file" << QByteArray(1024, 'a') << false << QString() << false;
    QTest::newRow("one byte over") << "file" << QByteArray(1025, 'a') << false << "larger than 1 KiB" << false;
    QTest::newRow("Latin-1 where any bytes do") << "file" << QByteArray("caf\xe9") << false << QString() << false;
    // The byte E9 opens a three-byte UTF-8 sequence, and here nothing follows it.
    QTest::newRow("Latin-1 where text is asked")
        << "file" << QByteArray("caf\xe9") << true << "not UTF-8 text" << false;
    // The length is given because the literal would otherwise end at its NUL and the row would
    // test a plain "a".
    QTest::newRow("a NUL where text is asked") << "file" << QByteArray("a\0b", 3) << true << "not UTF-8 text" << false;
    QTest::newRow("UTF-8 text") << "file" << QByteArray("\xe8\xa9\xa6\xe8\xa1\x8c\n") << true << QString() << false;
    QTest::newRow("missing") << "missing" << QByteArray() << false << "no such file" << true;
    QTest::newRow("a folder") << "folder" << QByteArray() << false << "not a regular file" << false;
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here.
    QTest::newRow("a FIFO does not hang") << "fifo" << QByteArray() << false << "not a regular file" << false;
}

void TestSmallFile::read()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(bool, utf8);
    QFETCH(QString, error);
    QFETCH(bool, missing);
    QTemporaryDir dir;
    const QString path = dir.filePath("f.txt");
    // The kind "missing" matches no branch, so nothing is created at the path.
    if (kind == u"file")
        QVERIFY(writeFileBytes(path, content));
    else if (kind == u"folder")
        QVERIFY(QDir(dir.path()).mkdir("f.txt"));
    else if (kind == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const SmallFile file = readSmallFile(path, 1024, utf8 ? SmallFileText::Utf8 : SmallFileText::Any);
    QCOMPARE(file.missing, missing);
    if (error.isEmpty()) {
        QVERIFY2(file.ok(), qPrintable(file.error));
        QCOMPARE(file.bytes, content);
    } else {
        QVERIFY(!file.ok());
        QCOMPARE(file.error, path + ": " + error);
        // A failed read must not hand over partial content, for instance the first 1024 bytes of a
        // file that is too large.
        QVERIFY(file.bytes.isEmpty());
    }
}

void TestSmallFile::unreadable()
{
    if (::geteuid() == 0)
        QSKIP("root reads a file without read permission");
    QTemporaryDir dir;
    const QString path = dir.filePath("f.txt");
    QVERIFY(writeFileBytes(path, "a"));
    // Write permission alone leaves the file visible but impossible to open for reading.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const SmallFile file = readSmallFile(path, 1024);
    QCOMPARE(file.error, path + ": Permission denied");
    // The file exists, so a refusal must not be reported as absence.
    QVERIFY(!file.missing);
}

// A control character in the path is escaped, as every message escapes what it quotes.
void TestSmallFile::pathAsAMessageShowsIt()
{
    QTemporaryDir dir;
    // The file is not created: the name alone matters, and the "no such file" message quotes it.
    const QString path = dir.filePath(QStringLiteral("a\x1b[2J.csv"));
    const SmallFile file = readSmallFile(path, 1024);
    // The doubled backslash is one in the string, so the single escape byte is expected as the
    // four visible characters \x1B.
    QCOMPARE(file.error, dir.filePath(QStringLiteral("a\\x1B[2J.csv: no such file")));
}

QTEST_GUILESS_MAIN(TestSmallFile)
#include "tst_smallfile.moc"

// The BMP file: its bytes, checked field by field against the format, and how saving fails.
#include "testsupport.h"

#include "stimulus/bmpwriter.h"
#include "stimulus/canvas.h"
#include "stimulus/figures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// The figure with test side 30 and inducing side 120 on 400 by 400 pixels. As a BMP it takes 54 +
// 3 * 400 * 400 = 480054 bytes, the size the tests below count on. Its rows of 1200 bytes are
// already a multiple of four, so padding needs a raster of its own.
QImage defaultTestRaster()
{
    Canvas canvas(QSize(400, 400));
    drawTestFigure(
        canvas, [] { return 30; }, [] { return 120; });
    return canvas.raster();
}

// Reads byte by byte order, not by the machine's own, and from unaligned offsets such as 2 and 10.
// The caller must make sure that four bytes are there.
quint32 le32(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint16 le16(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

} // namespace

// The first four tests look at the bytes writeBmp sends to a device; the others call saveBmpFile
// on real paths, directly or through the probe program. The saving tests also list the folder
// afterwards, hidden entries included, wherever a leftover temporary file would matter.
class TestBmpWriter : public QObject
{
    Q_OBJECT
private slots:
    void headersOfTheTestRaster();
    void pixelRowsBottomUpInBlueGreenRed();
    void rowsArePaddedToFourBytes();
    void failingDeviceIsReported();
    void savingReplacesAndRepeatsIdentically();
    void savingKeepsPermissions();
    void savesUnderJapaneseNames();
    void cannotCreate_data();
    void cannotCreate();
    void fullDiskKeepsTheEarlierFile();
    void refusedAndOddTargets_data();
    void refusedAndOddTargets();
    void staleTemporariesOfOursAreRemoved();
};

void TestBmpWriter::headersOfTheTestRaster()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(writeBmp(defaultTestRaster(), buffer));
    const QByteArray bytes = buffer.data();

    // The size comes first because the field reads below do not check their bounds. The 54 bytes
    // are the 14-byte file header and the 40-byte info header.
    QCOMPARE(bytes.size(), 54 + 3 * 400 * 400);
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    QCOMPARE(le32(bytes, 2), quint32{480054});
    QCOMPARE(le16(bytes, 6), quint16{0});
    QCOMPARE(le16(bytes, 8), quint16{0});
    QCOMPARE(le32(bytes, 10), quint32{54});
    QCOMPARE(le32(bytes, 14), quint32{40});
    QCOMPARE(le32(bytes, 18), quint32{400});
    // The height is positive, which in this format means that the rows run from the bottom up.
    QCOMPARE(le32(bytes, 22), quint32{400});
    QCOMPARE(le16(bytes, 26), quint16{1});
    QCOMPARE(le16(bytes, 28), quint16{24});
    QCOMPARE(le32(bytes, 30), quint32{0});
    QCOMPARE(le32(bytes, 34), quint32{480000});
    for (int offset : {38, 42, 46, 50})
        QCOMPARE(le32(bytes, offset), quint32{0});
}

void TestBmpWriter::pixelRowsBottomUpInBlueGreenRed()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(writeBmp(defaultTestRaster(), buffer));
    const QByteArray bytes = buffer.data();
    // Picture row y counted from the top, found in the bottom-up file: row 399 starts at byte 54,
    // row 200 at 54 + 199 * 1200 = 238854.
    auto rowOf = [&](int y) { return bytes.mid(54 + (399 - y) * 1200, 1200); };
    // The columns of a row's black pixels. A pixel of another colour adds -1, which no expected
    // list holds, so a stray colour fails the comparison. Black and white read the same in either
    // channel order; the order itself shows in the 5-pixel raster of the next test.
    auto blackColumns = [](const QByteArray &row) {
        QList<int> columns;
        for (int x = 0; x < 400; ++x) {
            const QByteArray px = row.mid(3 * x, 3);
            if (px == QByteArray(3, '\0'))
                columns << x;
            else if (px != QByteArray(3, '\xFF'))
                columns << -1; // neither white nor black
        }
        return columns;
    };

    // The first row in the file is the bottom one, which the figure does not reach.
    QCOMPARE(blackColumns(rowOf(399)), QList<int>{});
    QCOMPARE(bytes.mid(54, 1200), QByteArray(1200, '\xFF'));
    // Row 200 crosses the test square's sides only.
    QCOMPARE(blackColumns(rowOf(200)), (QList<int>{184, 214}));
    // Row 100 crosses the upper inducing squares' sides.
    QCOMPARE(blackColumns(rowOf(100)), (QList<int>{64, 184, 214, 334}));
    // Row 184: the upper squares' bottom sides and the test square's top side in one line.
    QList<int> full;
    // The upper squares span columns 64 to 184 and 214 to 334, and the test square's top closes
    // the gap from 184 to 214, so the line has no break.
    for (int x = 64; x <= 334; ++x)
        full << x;
    QCOMPARE(blackColumns(rowOf(184)), full);
    // The top sides of the two upper squares: a side of 120 covers 121 pixels, both corners
    // included.
    QCOMPARE(blackColumns(rowOf(64)).size(), 2 * 121);
}

void TestBmpWriter::rowsArePaddedToFourBytes()
{
    // 5 pixels make 15 bytes, padded to 16.
    QImage raster(5, 3, QImage::Format_RGB888);
    // Red varies with the column, green with the row, and blue is fixed, so a swapped channel, row
    // or column changes the bytes.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            raster.setPixel(x, y, qRgb(10 + x, 100 + y, 200));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(writeBmp(raster, buffer));
    const QByteArray bytes = buffer.data();

    QCOMPARE(bytes.size(), 54 + 16 * 3);
    QCOMPARE(le32(bytes, 2), quint32{54 + 48});
    QCOMPARE(le32(bytes, 18), quint32{5});
    QCOMPARE(le32(bytes, 22), quint32{3});
    QCOMPARE(le32(bytes, 34), quint32{48});
    for (int fileRow = 0; fileRow < 3; ++fileRow) {
        const int y = 2 - fileRow;
        // The first file row is y = 2 and starts 200, 102, 10, then 200, 102, 11. After five
        // pixels one zero byte fills it to 16.
        QByteArray expected;
        for (int x = 0; x < 5; ++x)
            expected.append(char(200)).append(char(100 + y)).append(char(10 + x));
        expected += '\0';
        QCOMPARE(bytes.mid(54 + 16 * fileRow, 16), expected);
    }
}

void TestBmpWriter::failingDeviceIsReported()
{
    // The device runs full at once, inside the headers, right after them, inside the first pixel
    // row, and one byte before the end. FillingBuffer may accept part of a write and return the
    // smaller count, so checking for -1 alone would not catch every short write.
    for (qint64 capacity : {0, 10, 54, 1000, 480053}) {
        FillingBuffer device(capacity);
        device.open(QIODevice::WriteOnly);
        QVERIFY2(!writeBmp(defaultTestRaster(), device), qPrintable(QString::number(capacity)));
    }
}

void TestBmpWriter::savingReplacesAndRepeatsIdentically()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("stimulus.bmp");
    // The earlier file is longer than the new one, so writing over it without cutting it off would
    // leave a tail of x bytes.
    QVERIFY(writeFileBytes(path, QByteArray(1000000, 'x')));

    QCOMPARE(saveBmpFile(defaultTestRaster(), path), SaveResult::Saved);
    const QByteArray first = readFileBytes(path);
    QCOMPARE(first.size(), 480054);
    QBuffer expected;
    expected.open(QIODevice::WriteOnly);
    writeBmp(defaultTestRaster(), expected);
    QCOMPARE(first, expected.data());

    QCOMPARE(saveBmpFile(defaultTestRaster(), path), SaveResult::Saved);
    QCOMPARE(readFileBytes(path), first);
    // Two saves must leave one entry; a temporary file left by either would be listed here.
    QCOMPARE(dirEntries(dir.path()), QStringList{"stimulus.bmp"});
}

void TestBmpWriter::savingKeepsPermissions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.bmp");
    QVERIFY(writeFileBytes(path, "old"));
    // Readable by the group but not by others: neither a private 0600 file nor a common 0644 one
    // would pass as having kept this mode.
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, perms));
    QCOMPARE(saveBmpFile(defaultTestRaster(), path), SaveResult::Saved);
    // Qt also reports what the current user may do, in the User flags. They are masked off because
    // they were not part of what was set.
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), perms);
}

// Both the folder and the file name are outside ASCII, so the whole path has to survive the
// conversion to the file system's encoding.
void TestBmpWriter::savesUnderJapaneseNames()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("刺激")));
    const QString path = dir.filePath(QStringLiteral("刺激/テスト刺激.bmp"));
    QCOMPARE(saveBmpFile(defaultTestRaster(), path), SaveResult::Saved);
    QCOMPARE(readFileBytes(path).size(), 480054);
}

void TestBmpWriter::cannotCreate_data()
{
    QTest::addColumn<QString>("name"); // relative to a fresh directory; empty: the empty path
    QTest::addColumn<bool>("readOnlyFile");
    QTest::newRow("missing directory") << "missing/stimulus.bmp" << false;
    QTest::newRow("path names a directory") << "sub" << false;
    QTest::newRow("empty path") << "" << false;
    // The folder itself stays writable, so a rename over the file would succeed; the refusal has
    // to come from the file's own mode.
    QTest::newRow("read-only existing file") << "locked.bmp" << true;
}

void TestBmpWriter::cannotCreate()
{
    QFETCH(QString, name);
    QFETCH(bool, readOnlyFile);
    // Permission bits do not stop root, so the refusal expected here would not come.
    if (readOnlyFile && geteuid() == 0)
        QSKIP("root may write read-only files");

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    const QString lockedPath = dir.filePath("locked.bmp");
    if (readOnlyFile) {
        QVERIFY(writeFileBytes(lockedPath, "earlier"));
        QVERIFY(QFile::setPermissions(lockedPath, QFile::ReadOwner));
    }
    const QStringList before = dirEntries(dir.path());

    // filePath with an empty name would give the folder, which is another case, so the empty path
    // is passed as it is.
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);
    QCOMPARE(saveBmpFile(defaultTestRaster(), path), SaveResult::CannotCreate);
    // A refused save must leave no trace, neither beside the target nor inside the folder that the
    // path names.
    QCOMPARE(dirEntries(dir.path()), before);
    QCOMPARE(dirEntries(dir.filePath("sub")), QStringList{});
    if (readOnlyFile)
        QCOMPARE(readFileBytes(lockedPath), QByteArray("earlier"));
}

// The probe lowers the hard limit too, which an ordinary process cannot raise again, so each save
// runs in a process of its own.
void TestBmpWriter::fullDiskKeepsTheEarlierFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("stimulus.bmp");
    const QByteArray earlier(5000, 'e');
    QVERIFY(writeFileBytes(path, earlier));

    // The limits stop the save before the first byte, inside the headers, inside the pixels, and
    // one byte short of the full 480054.
    for (int limit : {0, 40, 20000, 480053}) {
        QProcess probe;
        probe.start(QStringLiteral(FSIZE_PROBE), {QString::number(limit), path});
        QVERIFY(probe.waitForFinished(30000));
        // Death by a signal would show here; the probe's own start errors, 100 and 101, fail the
        // exit code check below.
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QVERIFY2(probe.exitCode() == int(SaveResult::WriteFailed),
                 qPrintable(QStringLiteral("limit %1: exit code %2").arg(limit).arg(probe.exitCode())));
        QCOMPARE(readFileBytes(path), earlier);
        QCOMPARE(dirEntries(dir.path()), QStringList{"stimulus.bmp"});
    }

    // A limit of exactly the file's size is enough, which shows that the failures above came from
    // the limit.
    QProcess probe;
    probe.start(QStringLiteral(FSIZE_PROBE), {QString::number(480054), path});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), int(SaveResult::Saved));
    QCOMPARE(readFileBytes(path).size(), 480054);
}

void TestBmpWriter::refusedAndOddTargets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("result");
    const int saved = int(SaveResult::Saved), refused = int(SaveResult::CannotCreate);
    QTest::newRow("FIFO") << "fifo" << refused;
    QTest::newRow("character device") << "device" << refused;
    QTest::newRow("dangling link") << "dangling" << refused;
    QTest::newRow("link loop") << "loop" << refused;
    QTest::newRow("link to a regular file") << "link" << saved;
    QTest::newRow("embedded NUL") << "nul" << refused;
    QTest::newRow("5000-character path") << "long path" << refused;
    // 251 letters and ".bmp" make 255 bytes, the usual longest name on Linux file systems. A
    // temporary name made by adding to the target's name would be too long.
    QTest::newRow("255-byte name, saved twice") << "long name" << saved;
    QTest::newRow("read-only file") << "0444" << (geteuid() == 0 ? saved : refused);
}

void TestBmpWriter::refusedAndOddTargets()
{
    QFETCH(QString, kind);
    QFETCH(int, result);
    QTemporaryDir dir;
    QString path = dir.filePath("target.bmp");
    const QByteArray native = QFile::encodeName(path);
    const QByteArray earlier("earlier");
    struct stat before
    {
    };
    // False where there is no node to look at beforehand: the path cannot exist, or the file is
    // yet to be made.
    bool statBefore = true;

    if (kind == "fifo") {
        QCOMPARE(mkfifo(native.constData(), 0644), 0);
    } else if (kind == "device") {
        // A null device of our own where we may make one; else the system's, which only root
        // could ever replace.
        if (geteuid() == 0)
            QCOMPARE(mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
        else
            path = QStringLiteral("/dev/null");
    } else if (kind == "dangling") {
        // The refused save must not create nowhere.bmp through the link either; the listing at the
        // end would show it.
        QCOMPARE(symlink("nowhere.bmp", native.constData()), 0);
    } else if (kind == "loop") {
        QCOMPARE(symlink("target.bmp", native.constData()), 0);
    } else if (kind == "link") {
        QVERIFY(writeFileBytes(dir.filePath("real.bmp"), earlier));
        QCOMPARE(symlink("real.bmp", native.constData()), 0);
    } else if (kind == "nul") {
        // A C call would end this path at the NUL and write to "a", which is looked for after the
        // save.
        path = dir.filePath(QStringLiteral("a")) + QChar(u'\0') + QStringLiteral("b.bmp");
        statBefore = false;
    } else if (kind == "long path") {
        path = dir.filePath(QString(5000, u'p'));
        statBefore = false;
    } else if (kind == "long name") {
        path = dir.filePath(QString(251, u'n') + QStringLiteral(".bmp"));
        statBefore = false;
    } else if (kind == "0444") {
        QVERIFY(writeFileBytes(path, earlier));
        QCOMPARE(chmod(native.constData(), 0444), 0);
    }
    // lstat looks at the link itself. Following it would fail for the dangling link and the loop.
    if (statBefore)
        QCOMPARE(lstat(QFile::encodeName(path).constData(), &before), 0);

    QCOMPARE(int(saveBmpFile(defaultTestRaster(), path)), result);
    // The second save meets an existing file with the longest name, where the first one created
    // it.
    if (kind == "long name")
        QCOMPARE(int(saveBmpFile(defaultTestRaster(), path)), result);

    struct stat after
    {
    };
    if (statBefore) {
        QCOMPARE(lstat(QFile::encodeName(path).constData(), &after), 0);
        // The node or link itself is the same one, of the same kind and mode.
        QCOMPARE(after.st_mode, before.st_mode);
        // A successful save may put a new file in the target's place, so the inode is compared
        // only after a refusal, or for a link, which must stay while the file behind it changes.
        if (result == int(SaveResult::CannotCreate) || kind == "link") {
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_rdev, before.st_rdev);
        }
    }
    if (kind == "link") {
        QCOMPARE(readFileBytes(dir.filePath("real.bmp")).size(), 480054);
        char target[64] = {};
        // readlink returns the length, 8 for "real.bmp", and adds no terminator; the zeroed array
        // and the byte held back supply it.
        QCOMPARE(readlink(native.constData(), target, sizeof target - 1), qsizetype(8));
        QCOMPARE(QByteArray(target), QByteArray("real.bmp"));
    }
    if (kind == "0444")
        QCOMPARE(readFileBytes(path).size(), result == int(SaveResult::Saved) ? 480054 : earlier.size());
    if (kind == "long name")
        QCOMPARE(readFileBytes(path).size(), 480054);
    if (kind == "nul") {
        QVERIFY(!QFile::exists(dir.filePath("a")));
    }
    // Nothing else is left in the folder: no temporary file, no file under another name.
    QStringList expected;
    // The list stays empty for the NUL and the overlong path, and for the system's null device,
    // which lies outside this folder.
    if (kind == "link")
        expected = QStringList{"real.bmp", "target.bmp"};
    else if (kind == "long name")
        expected = QStringList{QString(251, u'n') + QStringLiteral(".bmp")};
    else if (kind != "nul" && kind != "long path" && !(kind == "device" && geteuid() != 0))
        expected = QStringList{"target.bmp"};
    QCOMPARE(dirEntries(dir.path()), expected);
}

void TestBmpWriter::staleTemporariesOfOursAreRemoved()
{
    QTemporaryDir dir;
    // The time is set after the write, because writing would make the file new again.
    auto make = [&](const char *name, qint64 ageSeconds) {
        const QString file = dir.filePath(QLatin1String(name));
        writeFileBytes(file, "partial");
        const timeval times[2] = {{time(nullptr) - ageSeconds, 0}, {time(nullptr) - ageSeconds, 0}};
        utimes(QFile::encodeName(file).constData(), times);
    };
    make(".zelqor-save-AAAAAA.tmp", 3600);  // left by a save that was killed: removed
    make(".zelqor-save-BBBBBB.tmp", 0);     // new: perhaps a save in progress, kept
    make(".zelqor-save-CCCCCC.tmp", 3600);  // old but locked by a save in progress: kept
    make(".zelqor-other-DDDDDD.tmp", 3600); // not ours: kept
    // A flock lock belongs to this opening of the file, so it also blocks a lock tried through
    // another opening in the same process. The save below therefore meets it as if another program
    // held it.
    const int held = open(QFile::encodeName(dir.filePath(".zelqor-save-CCCCCC.tmp")).constData(), O_RDONLY);
    QVERIFY(held >= 0);
    QCOMPARE(flock(held, LOCK_EX | LOCK_NB), 0);

    QCOMPARE(saveBmpFile(defaultTestRaster(), dir.filePath("stimulus.bmp")), SaveResult::Saved);
    // Closing releases the lock, so it has to wait until the save is over; otherwise the old file
    // would look abandoned.
    close(held);
    QCOMPARE(dirEntries(dir.path()), (QStringList{".zelqor-other-DDDDDD.tmp", ".zelqor-save-BBBBBB.tmp",
                                                  ".zelqor-save-CCCCCC.tmp", "stimulus.bmp"}));
}

QTEST_GUILESS_MAIN(TestBmpWriter)
#include "tst_bmpwriter.moc"

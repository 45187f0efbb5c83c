// Saving the test stimulus from the window: the file written, the focus after it, and the
// messages for paths that cannot be written.
#include "apptesting.h"
#include "testsupport.h"

#include "record/results.h"
#include "stimulus/bmpwriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// The expected bytes come from writeBmp itself, so comparing with them shows that the file holds
// this raster, not that the format is right; the header checks and identify cover that.
QByteArray encoded(const QImage &raster)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeBmp(raster, buffer);
    return buffer.data();
}

} // namespace

// Each slot starts with a fresh window and an empty temporary directory as the current one. It
// puts a path into Edit3, saves, and then looks at three things: the error texts the script
// collected, the files in the directory, and the focus, which moves to Button1 after a save and
// stays on Button3 after a failure.
class TestSave : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void defaultPathSavesTheFirstTrial();
    void savedFileOpensAsA24BitImage();
    void afterAnInvalidSideTheFileIsAllWhite();
    void cannotCreate_data();
    void cannotCreate();
    void fullDiskReportsAWriteError();
    void neverOverTheResultsFileOrTheProgram_data();
    void neverOverTheResultsFileOrTheProgram();

private:
    void save() { m_w->save(); }
    QWidget *child(const char *name) { return m_w->get(name); }
    QLineEdit *edit(const char *name) { return m_w->field(name); }
    QImage testRaster() { return m_w->testRaster(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCurrent;
    std::unique_ptr<WindowFixture> m_w;
};

void TestSave::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_oldCurrent = QDir::currentPath();
    // Relative paths, the default one among them, now end up in the temporary directory and not
    // where the test was started.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_w = std::make_unique<WindowFixture>();
    QVERIFY(m_w->showAndActivate());
    // A known starting point, so that the slots can tell whether saving moved the focus.
    child("Button3")->setFocus(Qt::MouseFocusReason);
}

// Undone in the reverse order of init: the window goes first, and the directory is left before it
// is removed.
void TestSave::cleanup()
{
    m_w.reset();
    QDir::setCurrent(m_oldCurrent);
    m_dir.reset();
}

void TestSave::defaultPathSavesTheFirstTrial()
{
    save();
    QVERIFY(m_w->script->errorTexts.isEmpty());
    // The default path names a file in the current directory on this system.
    const QString path = m_dir->filePath(QStringLiteral("c:\\stimulus.bmp"));
    const QByteArray first = readFileBytes(path);
    // 54 bytes of headers and 400 * 400 pixels of 3 bytes: 54 + 480000. A row of 1200 bytes is a
    // multiple of 4 and needs no padding.
    QCOMPARE(first.size(), 480054);
    QCOMPARE(first, encoded(testRaster()));
    QCOMPARE(QApplication::focusWidget(), child("Button1"));

    // Saving over the earlier file gives the same bytes and leaves nothing else in the directory.
    save();
    QCOMPARE(readFileBytes(path), first);
    QCOMPARE(dirEntries(m_dir->path()), QStringList{"c:\\stimulus.bmp"});
}

void TestSave::savedFileOpensAsA24BitImage()
{
    const QString identify = QStandardPaths::findExecutable("identify");
    if (identify.isEmpty())
        QSKIP("ImageMagick's identify is not installed");
    edit("Edit3")->setText(QStringLiteral("テスト刺激.bmp"));
    save();
    QProcess probe;
    probe.start(identify, {"-format", "%m %w %h %[channels]", m_dir->filePath(QStringLiteral("テスト刺激.bmp"))});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), 0);
    const QString out = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    // BMP3: the format with the 40-byte information header. (Its bit depth is reported as the
    // depth the pixels need, 1 for black and white, so the 24 bits are checked in the header.)
    QVERIFY2(out.startsWith("BMP3 400 400 srgb"), qPrintable(out));
}

void TestSave::afterAnInvalidSideTheFileIsAllWhite()
{
    // Not a single number, so the click on Button1 reports the one error counted below; the save
    // afterwards must add none.
    edit("Edit10")->setText("1 2");
    qobject_cast<QPushButton *>(child("Button1"))->click();
    QCOMPARE(m_w->script->errorTexts.size(), 1);
    edit("Edit3")->setText("white.bmp");
    save();
    QCOMPARE(m_w->script->errorTexts.size(), 1);
    const QByteArray bytes = readFileBytes(m_dir->filePath("white.bmp"));
    QCOMPARE(bytes.size(), 480054);
    // The length is given because the second byte is zero and would otherwise end the literal.
    QCOMPARE(bytes.mid(28, 2), QByteArray("\x18\x00", 2)); // 24 bits per pixel
    QCOMPARE(bytes.mid(54), QByteArray(480000, '\xFF'));
}

void TestSave::cannotCreate_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing directory") << "no/such/dir/stimulus.bmp";
    // The current directory, which init has set to the temporary one.
    QTest::newRow("path names a directory") << ".";
    // The message then has nothing between its two spaces.
    QTest::newRow("empty path") << "";
    QTest::newRow("missing Japanese directory") << QStringLiteral("無い/刺激.bmp");
}

void TestSave::cannotCreate()
{
    QFETCH(QString, path);
    edit("Edit3")->setText(path);
    save();
    QCOMPARE(m_w->script->errorTexts, QStringList{QStringLiteral("ファイル %1 を作成できません.").arg(path)});
    // A failed save must not leave an empty or partial file behind.
    QCOMPARE(dirEntries(m_dir->path()), QStringList{});
    QCOMPARE(QApplication::focusWidget(), child("Button3"));
}

void TestSave::fullDiskReportsAWriteError()
{
    const QString path = m_dir->filePath("stimulus.bmp");
    {
        // The block closes the file, so its text is on disk before the save.
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    edit("Edit3")->setText(path);

    {
        // Far below the 480054 bytes needed, so the file can be created but writing it fails,
        // which has a message of its own.
        FileSizeLimit limit(10000);
        QVERIFY(limit.ok());
        save();
    }

    QCOMPARE(m_w->script->errorTexts, QStringList{QStringLiteral("ストリームへの書き込みエラー.")});
    // The earlier file survives whole, and the listing below shows that no half-written one stays
    // beside it.
    QCOMPARE(readFileBytes(path), QByteArray("earlier"));
    QCOMPARE(dirEntries(m_dir->path()), QStringList{"stimulus.bmp"});
    QCOMPARE(QApplication::focusWidget(), child("Button3"));
}

void TestSave::neverOverTheResultsFileOrTheProgram_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("the results file by its name") << "results";
    QTest::newRow("a symbolic link to the results file") << "symlink";
    QTest::newRow("a hard link to the results file") << "hardlink";
    QTest::newRow("the running program's own file") << "program";
}

void TestSave::neverOverTheResultsFileOrTheProgram()
{
    QFETCH(QString, target);
    const QString results = m_dir->filePath("r.csv");
    ResultsFile file;
    QString error;
    QVERIFY2(file.open(results, &error), qPrintable(error));
    SessionSetup setup;
    setup.results = &file;
    // Takes the place of the window from init, which has no results file.
    m_w = std::make_unique<WindowFixture>(QList<int>{0, 1}, std::move(setup));
    m_w->script->nowMs = 1000;
    // Puts a first trial into the results file, so there is something to lose.
    m_w->nextTrial({0});

    QString path = results;
    if (target == u"symlink") {
        path = m_dir->filePath("link.bmp");
        QVERIFY(QFile::link(results, path));
    } else if (target == u"hardlink") {
        path = m_dir->filePath("hard.bmp");
        // The system call is used because QFile::link makes symbolic links here. Both names then
        // lead to one file, which comparing paths alone would not show.
        QCOMPARE(::link(QFile::encodeName(results).constData(), QFile::encodeName(path).constData()), 0);
    } else if (target == u"program") {
        path = QCoreApplication::applicationFilePath();
    }
    const QByteArray before = readFileBytes(path);
    // With an empty file the comparison after the save would prove little.
    QVERIFY(!before.isEmpty());
    edit("Edit3")->setText(path);
    save();
    QCOMPARE(m_w->script->errorTexts, QStringList{QStringLiteral("ファイル %1 を作成できません.").arg(path)});
    QCOMPARE(readFileBytes(path), before);
    // Recording goes on into the same file.
    m_w->script->nowMs = 2000;
    m_w->nextTrial({1});
    // The header and the two trials, one line end each.
    QCOMPARE(readFileBytes(results).count("\r\n"), 3);
}

QTEST_MAIN(TestSave)
#include "tst_save.moc"

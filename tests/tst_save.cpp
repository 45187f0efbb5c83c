// Saving the test stimulus from the window: the file written, the focus after it, and the
// messages for paths that cannot be written.
#include "apptesting.h"

#include "app/stimuluspanel.h"
#include "app/tform1.h"
#include "core/bmpwriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray encoded(const QImage &raster)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeBmp(raster, buffer);
    return buffer.data();
}

} // namespace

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

private:
    void save() { qobject_cast<QPushButton *>(child("Button3"))->click(); }
    QWidget *child(const char *name) { return m_form->findChild<QWidget *>(QLatin1String(name)); }
    QLineEdit *edit(const char *name) { return m_form->findChild<QLineEdit *>(QLatin1String(name)); }
    QImage testRaster() { return m_form->findChild<StimulusPanel *>("Image1")->raster(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCurrent;
    std::shared_ptr<Script> m_script;
    std::unique_ptr<TForm1> m_form;
};

void TestSave::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_script = std::make_shared<Script>();
    m_form = std::make_unique<TForm1>(std::make_unique<ScriptedChoice>(m_script),
                                      std::make_unique<RecordingReporter>(m_script));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    child("Button3")->setFocus(Qt::MouseFocusReason);
}

void TestSave::cleanup()
{
    m_form.reset();
    QDir::setCurrent(m_oldCurrent);
    m_dir.reset();
}

void TestSave::defaultPathSavesTheFirstTrial()
{
    save();
    QVERIFY(m_script->errorTexts.isEmpty());
    // The default path names a file in the current directory on this system.
    const QString path = m_dir->filePath(QStringLiteral("c:\\stimulus.bmp"));
    const QByteArray first = readAll(path);
    QCOMPARE(first.size(), 480054);
    QCOMPARE(first, encoded(testRaster()));
    QCOMPARE(QApplication::focusWidget(), child("Button1"));

    save();
    QCOMPARE(readAll(path), first);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"c:\\stimulus.bmp"});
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
    edit("Edit10")->setText("1 2");
    qobject_cast<QPushButton *>(child("Button1"))->click();
    QCOMPARE(m_script->errorTexts.size(), 1);
    edit("Edit3")->setText("white.bmp");
    save();
    QCOMPARE(m_script->errorTexts.size(), 1);
    const QByteArray bytes = readAll(m_dir->filePath("white.bmp"));
    QCOMPARE(bytes.size(), 480054);
    QCOMPARE(bytes.mid(28, 2), QByteArray("\x18\x00", 2)); // 24 bits per pixel
    QCOMPARE(bytes.mid(54), QByteArray(480000, '\xFF'));
}

void TestSave::cannotCreate_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing directory") << "no/such/dir/stimulus.bmp";
    QTest::newRow("path names a directory") << ".";
    QTest::newRow("empty path") << "";
    QTest::newRow("missing Japanese directory") << QStringLiteral("無い/刺激.bmp");
}

void TestSave::cannotCreate()
{
    QFETCH(QString, path);
    edit("Edit3")->setText(path);
    save();
    QCOMPARE(m_script->errorTexts, QStringList{QStringLiteral("ファイル %1 を作成できません.").arg(path)});
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    QCOMPARE(QApplication::focusWidget(), child("Button3"));
}

void TestSave::fullDiskReportsAWriteError()
{
    const QString path = m_dir->filePath("stimulus.bmp");
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    edit("Edit3")->setText(path);

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 10000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    save();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(m_script->errorTexts, QStringList{QStringLiteral("ストリームへの書き込みエラー.")});
    QCOMPARE(readAll(path), QByteArray("earlier"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"stimulus.bmp"});
    QCOMPARE(QApplication::focusWidget(), child("Button3"));
}

QTEST_MAIN(TestSave)
#include "tst_save.moc"

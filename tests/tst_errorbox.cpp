// The boxes show their text as the literal characters, whatever markup it holds, and never try
// to load what the markup names: each box is opened in a child process with a deadline, so that a
// box that blocks (an image pointing to a FIFO) fails the test instead of hanging it.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestErrorBox : public QObject
{
    Q_OBJECT
private slots:
    void textIsShownLiterally_data();
    void textIsShownLiterally();
};

void TestErrorBox::textIsShownLiterally_data()
{
    QTest::addColumn<QString>("text"); // FIFO stands for the path of a FIFO made for the row
    QTest::newRow("bold markup") << "'<b>12</b>' は整数ではありません.";
    QTest::newRow("image from a FIFO") << "'<img src=\"FIFO\">' は整数ではありません.";
    QTest::newRow("image from /dev/zero") << "'<img src=\"/dev/zero\">' は整数ではありません.";
    QTest::newRow("entity") << "'&amp;' は整数ではありません.";
    QTest::newRow("plain") << "ファイル x を作成できません.";
}

void TestErrorBox::textIsShownLiterally()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    text.replace(QStringLiteral("FIFO"), fifo);

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(ERRORBOX_PROBE), {text});
    const bool finished = probe.waitForFinished(15000);
    if (!finished) {
        probe.kill();
        probe.waitForFinished();
    }
    QVERIFY2(finished, "the box blocked");
    QCOMPARE(probe.exitCode(), 0);
    const QString plain = QString::number(int(Qt::PlainText));
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()),
             plain + u' ' + text + u'\n' + plain + u' ' + text + u'\n');
}

QTEST_GUILESS_MAIN(TestErrorBox)
#include "tst_errorbox.moc"

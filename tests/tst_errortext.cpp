// What the error box says: the message's full stop and the title taken from the program file;
// why a file could not be opened, as both programs say it.
#include "common/errortext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

// Checks three text helpers against tables of inputs and exact expected strings. The first two
// tests only transform strings. The last builds a small folder for each row, makes a real open
// fail in it, and requires the same words whether the reason comes from a QFile or from an errno
// value.
class TestErrorText : public QObject
{
    Q_OBJECT
private slots:
    void text_data();
    void text();
    void title_data();
    void title();
    void openFailure_data();
    void openFailure();
};

void TestErrorText::text_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("Japanese ending gets a full stop") << "'a' は整数ではありません"
                                                      << "'a' は整数ではありません.";
    QTest::newRow("long vowel mark ending") << "ストリームへの書き込みエラー"
                                            << "ストリームへの書き込みエラー.";
    QTest::newRow("letter ending") << "failed"
                                   << "failed.";
    QTest::newRow("already a full stop") << "done."
                                         << "done.";
    // The hyphen is U+002D, directly before the full stop at U+002E, and gets no stop, while the
    // letters and kana above have higher codes and do. The rows together pin a comparison by
    // character code.
    QTest::newRow("ends in a character before the stop") << "why -"
                                                         << "why -";
    // There is no last character to look at, and the text must stay empty rather than become a
    // lone stop.
    QTest::newRow("empty") << ""
                           << "";
}

void TestErrorText::text()
{
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(errorBoxText(message), text);
}

void TestErrorText::title_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("build tree") << "build/zelqor"
                                << "zelqor";
    // The folder and everything from the first dot are dropped, then all letters but the first are
    // lowered: "ZELQOR.EXE" becomes "ZELQOR", then "Zelqor". The first letter keeps its case, as
    // "aBC" giving "abc" shows.
    QTest::newRow("absolute with extension") << "/usr/bin/ZELQOR.EXE"
                                             << "Zelqor";
    QTest::newRow("cut at the first dot") << "/opt/Zel.qor.bin"
                                          << "Zel";
    QTest::newRow("no directory") << "aBC"
                                  << "abc";
}

void TestErrorText::title()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(applicationTitle(path), title);
}

void TestErrorText::openFailure_data()
{
    QTest::addColumn<QString>("path"); // in a folder that holds a file "file" and a link "dangling"
    QTest::addColumn<QString>("text");
    QTest::newRow("a missing file") << "missing.csv"
                                    << "no such file";
    QTest::newRow("a missing folder on the path") << "nowhere/d.csv"
                                                  << "no such file";
    // Here the system reports ENOTDIR instead of ENOENT, and both must lead to the same words.
    QTest::newRow("a file used as a folder") << "file/d.csv"
                                             << "no such file";
    // The link itself exists, but opening follows it to a target that doesn't.
    QTest::newRow("a link to nothing") << "dangling"
                                       << "no such file";
}

void TestErrorText::openFailure()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("file")));
    // Opening for writing creates the file, and its existence is all the rows need.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The target comes first and the link name second. Nothing ever creates "gone", so the link
    // dangles.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling"))));
    // The same words from the errno of a plain open and from a QFile that failed.
    QFile opened(dir.filePath(path));
    QVERIFY(!opened.open(QIODevice::ReadOnly));
    QCOMPARE(openFailureText(opened), text);
    const int fd = ::open(QFile::encodeName(dir.filePath(path)).constData(), O_RDONLY);
    // Saved before anything else runs, since later calls, including those inside QCOMPARE, may
    // overwrite errno. The check that the open failed therefore comes after.
    const int error = errno;
    QCOMPARE(fd, -1);
    QCOMPARE(openFailureText(error), text);
    // Any other reason is the system's own.
    QCOMPARE(openFailureText(EACCES), QString::fromLocal8Bit(std::strerror(EACCES)));
}

QTEST_GUILESS_MAIN(TestErrorText)
#include "tst_errortext.moc"

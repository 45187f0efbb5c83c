// What the error box says: the message's full stop and the title taken from the program file.
#include "common/errortext.h"

#include <QTest>

class TestErrorText : public QObject
{
    Q_OBJECT
private slots:
    void text_data();
    void text();
    void title_data();
    void title();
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
    QTest::newRow("ends in a character before the stop") << "why -"
                                                         << "why -";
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

QTEST_GUILESS_MAIN(TestErrorText)
#include "tst_errortext.moc"

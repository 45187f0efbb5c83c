// Qt's own texts in the program's language: the adjustment field's context menu and a box's
// standard buttons, read from the real widgets after installQtTranslation. The Japanese texts
// expected are those of Qt's own translation (qtbase_ja.qm, as Qt 6.4 and later ship it).
#include "app/qttranslations.h"
#include "app/spinedit.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

// The menu's texts without the shortcuts Qt writes after a tab.
QStringList menuTexts(QLineEdit *edit)
{
    const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    QStringList texts;
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(u'\t', 0, 0);
    return texts;
}

QStringList buttonTexts()
{
    QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    return {box.button(QDialogButtonBox::Yes)->text(), box.button(QDialogButtonBox::No)->text(),
            box.button(QDialogButtonBox::Cancel)->text()};
}

// Removes every translator installed on the application, so that each row starts from Qt's
// own English.
void removeTranslators()
{
    for (QTranslator *translator : qApp->findChildren<QTranslator *>())
        delete translator; // a deleted translator removes itself
}

} // namespace

class TestQtTranslations : public QObject
{
    Q_OBJECT
private slots:
    void qtTexts_data();
    void qtTexts();
    void unknownLanguageKeepsEnglish();
    void cleanup() { removeTranslators(); }
};

void TestQtTranslations::qtTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<QStringList>("buttons");
    const QStringList englishMenu{"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"};
    const QStringList englishButtons{"&Yes", "&No", "Cancel"};
    QTest::newRow("Japanese menu and buttons from qtbase_ja")
        << QStringLiteral("ja") << QStringList{"元に戻す(&U)", "やり直す(&R)", "切り取り(&T)", "コピー(&C)",
                                               "貼り付け(&P)", "削除",         "すべてを選択"}
        << QStringList{"はい(&Y)", "いいえ(&N)", "キャンセル"};
    QTest::newRow("English is Qt's own") << QStringLiteral("en") << englishMenu << englishButtons;
}

void TestQtTranslations::qtTexts()
{
    QFETCH(QString, language);
    QFETCH(QStringList, menu);
    QFETCH(QStringList, buttons);
    QVERIFY2(installQtTranslation(language),
             qPrintable(QStringLiteral("no qtbase_%1 among Qt's translations (qt6-translations-l10n)").arg(language)));
    SpinEdit field;
    QCOMPARE(menuTexts(&field), menu);
    QCOMPARE(buttonTexts(), buttons);
}

// A language Qt has no translation for reports it and leaves Qt's texts as they were.
void TestQtTranslations::unknownLanguageKeepsEnglish()
{
    QVERIFY(!installQtTranslation(QStringLiteral("xx")));
    QVERIFY(qApp->findChildren<QTranslator *>().isEmpty());
    QCOMPARE(buttonTexts(), QStringList({"&Yes", "&No", "Cancel"}));
}

QTEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"

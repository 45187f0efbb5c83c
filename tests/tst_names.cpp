// Names that tell groups apart, a design's condition names and participants' IDs: two names that
// print the same must never be two groups, so spaces at the ends and invisible characters are
// refused, and a name's length is counted in characters as a person sees them.
#include "record/design.h"
#include "session/options.h"

#include <QTest>

namespace {

QString repeated(const QString &piece, int times)
{
    QString out;
    for (int k = 0; k < times; ++k)
        out += piece;
    return out;
}

} // namespace

class TestNames : public QObject
{
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void designWithALookalikeOfAnotherNameIsRefused();
};

void TestNames::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem");  // empty: accepted
    QTest::addColumn<bool>("condition");   // the row applies to a condition's name
    QTest::addColumn<bool>("participant"); // the row applies to a participant's ID

    const QString space = QStringLiteral("begins or ends with a space");
    QTest::newRow("plain") << "P01" << QString() << true << true;
    QTest::newRow("a space inside") << "P 01" << QString() << true << true;
    QTest::newRow("Japanese") << QStringLiteral("誘導大") << QString() << true << true;
    QTest::newRow("leading space") << " P01" << space << true << true;
    QTest::newRow("trailing space") << "P01 " << space << true << true;
    QTest::newRow("trailing no-break space") << QStringLiteral("P01\u00A0") << space << true << true;
    QTest::newRow("leading ideographic space") << QStringLiteral("\u3000P01") << space << true << true;
    QTest::newRow("tab") << "P\t01"
                         << "holds a control character" << true << true;
    QTest::newRow("NUL") << QStringLiteral("P01") + QChar(u'\0') << "holds a control character" << true << true;

    // Every zero-width and bidirectional control named by Unicode's UAX #9 and #14, inside a name.
    const char16_t invisible[] = {0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF, 0x200E, 0x200F, 0x202A,
                                  0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069};
    for (const char16_t c : invisible) {
        const QString code = QStringLiteral("%1").arg(uint(c), 4, 16, QChar(u'0')).toUpper();
        QTest::addRow("U+%s inside", qPrintable(code))
            << QStringLiteral("P0") + QChar(c) + QStringLiteral("1")
            << QStringLiteral("holds an invisible character (\\u%1)").arg(code) << true << true;
    }
    QTest::newRow("U+200B at the end") << QStringLiteral("P01\u200B") << "holds an invisible character (\\u200B)"
                                       << true << true;
    QTest::newRow("a tag character beyond U+FFFF")
        << QStringLiteral("P01\U000E0041") << "holds an invisible character (\\U000E0041)" << true << true;

    // The length: 64 characters as a person sees them, whatever their UTF-16 length.
    const QString tooLong = QStringLiteral("is longer than 64 characters");
    QTest::newRow("64 letters") << QString(64, u'n') << QString() << true << false;
    QTest::newRow("65 letters") << QString(65, u'n') << tooLong << true << false;
    QTest::newRow("64 emoji (128 UTF-16 units)") << repeated(QStringLiteral("😀"), 64) << QString() << true << false;
    QTest::newRow("65 emoji") << repeated(QStringLiteral("😀"), 65) << tooLong << true << false;
    QTest::newRow("64 emoji with a skin tone")
        << repeated(QStringLiteral("👍🏽"), 64) << QString() << true << false;
    QTest::newRow("64 flags (two regional indicators each)")
        << repeated(QStringLiteral("🇯🇵"), 64) << QString() << true << false;
    // x with an acute accent has no composed form: it stays two characters in NFC, and is one as seen.
    QTest::newRow("64 letters with a combining accent")
        << repeated(QStringLiteral("x\u0301"), 64) << QString() << true << false;
    QTest::newRow("65 letters with a combining accent")
        << repeated(QStringLiteral("x\u0301"), 65) << tooLong << true << false;

    const QString nfc =
        QStringLiteral("is not in Unicode's composed form (NFC): an accent stands apart from its letter");
    QTest::newRow("composed e with diaeresis") << QStringLiteral("Zo\u00EB") << QString() << true << true;
    QTest::newRow("e and a separate diaeresis, which print as the composed one")
        << QStringLiteral("Zoe\u0308") << nfc << true << true;
    QTest::newRow("Hangul as its separate jamo") << QStringLiteral("\u1100\u1161") << nfc << true << true;
    QTest::newRow("a path separator in an ID") << "a/b"
                                               << "holds a path separator" << false << true;
}

void TestNames::names()
{
    QFETCH(QString, name);
    QFETCH(QString, problem);
    QFETCH(bool, condition);
    QFETCH(bool, participant);
    if (participant)
        QCOMPARE(participantProblem(name), problem);
    if (condition) {
        QString field = name;
        field.replace(u'"', QStringLiteral("\"\""));
        const QByteArray design =
            "condition,test_side,inducing_side,start_1,start_2,repeats\r\n\"" + field.toUtf8() + "\",30,60,10,60,2\r\n";
        QList<Condition> conditions;
        QString error;
        const bool ok = parseDesign(QStringLiteral("d.csv"), design, &conditions, &error);
        if (problem.isEmpty()) {
            QVERIFY2(ok, qPrintable(error));
            QCOMPARE(conditions.size(), 1);
            QCOMPARE(conditions.first().name, name);
        } else {
            QVERIFY(!ok);
            QCOMPARE(error, QStringLiteral("d.csv:2: the condition's name %1").arg(problem));
        }
    }
}

void TestNames::designWithALookalikeOfAnotherNameIsRefused()
{
    // "i120" and "i120" with a zero-width space print the same: the second is refused by its line.
    const QByteArray design = "condition,test_side,inducing_side,start_1,start_2,repeats\r\n"
                              "i120,30,120,10,60,2\r\n"
                              "i120\xe2\x80\x8b,30,120,10,60,2\r\n";
    QList<Condition> conditions;
    QString error;
    QVERIFY(!parseDesign(QStringLiteral("d.csv"), design, &conditions, &error));
    QCOMPARE(error, QStringLiteral("d.csv:3: the condition's name holds an invisible character (\\u200B)"));
    QVERIFY(conditions.isEmpty());
}

QTEST_GUILESS_MAIN(TestNames)
#include "tst_names.moc"

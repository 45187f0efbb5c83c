// The integer rules: the field's (what converts, to what, and the message for what does not) and
// the whole numbers of the command lines and the files, with their one message.
#include "common/apperror.h"
#include "common/intfield.h"

#include <QTest>

// Runs text through the integer-field, whole-number and decimal parsers and checks which texts
// convert, to what value, and what the errors say. Qt Test pairs each slot with the one of the
// same name ending in _data: that one fills a table, then the test runs once per row and fetches
// its columns by name, so names and types must agree in both. The integer field accepts signs,
// leading spaces and prefixed hexadecimal. The whole-number and decimal parsers refuse all three,
// so a text such as "+5" belongs in one table as accepted and in another as refused.
class TestIntField : public QObject
{
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void rejected_data();
    void rejected();
    void errorMessageQuotesTheTextAsTyped();
    void wholeNumber_data();
    void wholeNumber();
    void wholeNumberMessage();
    void decimal_data();
    void decimal();
};

void TestIntField::accepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("plain") << "30" << qint64{30};
    QTest::newRow("zero") << "0" << qint64{0};
    QTest::newRow("plus sign") << "+7" << qint64{7};
    QTest::newRow("minus sign") << "-10" << qint64{-10};
    QTest::newRow("minus zero") << "-0" << qint64{0};
    QTest::newRow("leading spaces") << "   42" << qint64{42};
    QTest::newRow("leading zeros") << "000000000000012" << qint64{12};
    QTest::newRow("int max") << "2147483647" << qint64{2147483647};
    QTest::newRow("int min") << "-2147483648" << qint64{-2147483648LL};
    QTest::newRow("dollar hex") << "$1F" << qint64{31};
    QTest::newRow("x hex") << "x1f" << qint64{31};
    QTest::newRow("X hex") << "XFF" << qint64{255};
    QTest::newRow("0x hex") << "0x10" << qint64{16};
    QTest::newRow("0X hex") << "0XaB" << qint64{171};
    QTest::newRow("hex after spaces") << "  $10" << qint64{16};
    QTest::newRow("hex max positive") << "$7FFFFFFF" << qint64{2147483647};
    // Hexadecimal is taken as a 32-bit pattern, so the top bit makes the value negative:
    // 0x80000000 is 2147483648, less 2^32 gives -2147483648. The same number in decimal is refused
    // as above the int maximum.
    QTest::newRow("hex wraps to int min") << "$80000000" << qint64{-2147483648LL};
    QTest::newRow("hex wraps to -1") << "$FFFFFFFF" << qint64{-1};
    // Leading zeros don't count towards the limit of eight hex digits. Eleven digits pass here
    // because just two are significant, while "$100000000" has nine and is refused.
    QTest::newRow("hex leading zeros beyond eight digits") << "$000000000FF" << qint64{255};
    QTest::newRow("hex zero") << "0x0" << qint64{0};
}

void TestIntField::accepted()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    const auto value = parseIntField(text);
    // Checked before the dereference below, since reading an empty optional is undefined; a
    // failure prints the text that was refused.
    QVERIFY2(value.has_value(), qPrintable(text));
    QCOMPARE(qint64{*value}, expected);
    QCOMPARE(qint64{readIntField(text)}, expected);
}

void TestIntField::rejected_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("spaces only") << "   ";
    QTest::newRow("trailing space") << "30 ";
    QTest::newRow("trailing letter") << "30a";
    QTest::newRow("sign only") << "-";
    QTest::newRow("double sign") << "--1";
    QTest::newRow("space after sign") << "- 1";
    QTest::newRow("decimal point") << "1.5";
    QTest::newRow("tab before number") << "\t5";
    QTest::newRow("above int max") << "2147483648";
    QTest::newRow("below int min") << "-2147483649";
    QTest::newRow("far above int max") << "99999999999999999999999";
    QTest::newRow("prefix without digits") << "$";
    QTest::newRow("0x without digits") << "0x";
    QTest::newRow("sign before hex") << "-$10";
    QTest::newRow("plus before hex") << "+0x10";
    QTest::newRow("nine significant hex digits") << "$100000000";
    QTest::newRow("bad hex digit") << "$1G";
    // Without a prefix the text is read as decimal, so the F is a stray letter.
    QTest::newRow("hex digits without prefix") << "1F";
    QTest::newRow("zero then x twice") << "00x1";
    // These are digits to Unicode, so a check built on QChar::isDigit would let them in; only
    // ASCII digits may count.
    QTest::newRow("full-width digits") << QStringLiteral("１２");
    QTest::newRow("comma grouping") << "1,000";
}

void TestIntField::rejected()
{
    QFETCH(QString, text);
    QVERIFY2(!parseIntField(text).has_value(), qPrintable(text));
    // Both entry points must agree on every row: where parseIntField returns nothing, readIntField
    // throws AppError.
    QVERIFY_THROWS_EXCEPTION(AppError, readIntField(text));
}

void TestIntField::errorMessageQuotesTheTextAsTyped()
{
    try {
        // The text holds a capital letter O, not a zero, and both outer spaces must come back in
        // the message untrimmed.
        readIntField(QStringLiteral(" 3O "));
        QFAIL("no error raised");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QStringLiteral("' 3O ' は整数ではありません"));
    }
}

// Digits alone, within the bounds: what the options, the design and the study file take.
void TestIntField::wholeNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("low");
    QTest::addColumn<qint64>("high");
    // The marker can't clash with a real result, because a minus sign is always refused and so no
    // accepted value is negative.
    QTest::addColumn<qint64>("expected"); // -1: refused

    QTest::newRow("within") << "30" << qint64{1} << qint64{100} << qint64{30};
    QTest::newRow("the low bound") << "1" << qint64{1} << qint64{100} << qint64{1};
    QTest::newRow("the high bound") << "100" << qint64{1} << qint64{100} << qint64{100};
    QTest::newRow("zero where zero is allowed") << "0" << qint64{0} << qint64{10} << qint64{0};
    QTest::newRow("leading zeros") << "0000000000007" << qint64{1} << qint64{10} << qint64{7};
    QTest::newRow("below") << "0" << qint64{1} << qint64{100} << qint64{-1};
    QTest::newRow("above") << "101" << qint64{1} << qint64{100} << qint64{-1};
    QTest::newRow("far above int") << "99999999999" << qint64{1} << qint64{100} << qint64{-1};
    // This is 2^64, which would wrap to 0 in unsigned 64-bit arithmetic and then lie within the
    // bounds; the overflow itself has to be noticed.
    QTest::newRow("past 64 bits") << "18446744073709551616" << qint64{0} << qint64{100} << qint64{-1};
    QTest::newRow("empty") << "" << qint64{0} << qint64{100} << qint64{-1};
    QTest::newRow("a plus sign") << "+5" << qint64{0} << qint64{100} << qint64{-1};
    // The low bound is -10 so that -5 is in range and only its sign can be the reason for refusal.
    QTest::newRow("a minus sign") << "-5" << qint64{-10} << qint64{100} << qint64{-1};
    QTest::newRow("a space before") << " 5" << qint64{0} << qint64{100} << qint64{-1};
    QTest::newRow("a space after") << "5 " << qint64{0} << qint64{100} << qint64{-1};
    QTest::newRow("a line end after") << "5\n" << qint64{0} << qint64{100} << qint64{-1};
    // The literal is split so that the escape ends at \0 instead of swallowing the next 0 as
    // octal. The explicit length of 3 keeps the conversion from stopping at the NUL, which would
    // leave a valid "6".
    QTest::newRow("a NUL inside") << QString::fromUtf8("6\0"
                                                       "0",
                                                       3)
                                  << qint64{0} << qint64{100} << qint64{-1};
    QTest::newRow("a decimal point") << "5.0" << qint64{0} << qint64{100} << qint64{-1};
    QTest::newRow("hexadecimal") << "0x10" << qint64{0} << qint64{100} << qint64{-1};
    QTest::newRow("full-width digits") << QStringLiteral("１２") << qint64{0} << qint64{100} << qint64{-1};
}

void TestIntField::wholeNumber()
{
    QFETCH(QString, text);
    QFETCH(qint64, low);
    QFETCH(qint64, high);
    QFETCH(qint64, expected);
    const std::optional<qint64> wide = parseWholeNumber(text, low, high);
    QCOMPARE(wide.value_or(-1), expected);
    // The guard keeps the high bound exact when cast to int. The row with a negative low bound
    // goes through the 64-bit call alone.
    if (low >= 0 && high <= INT32_MAX) {
        const std::optional<int> narrow = parseWholeNumber(text, int(low), int(high));
        QCOMPARE(narrow.has_value() ? qint64{*narrow} : -1, expected);
    }
}

// The whole 64-bit range, and the message that every caller puts its name before.
void TestIntField::wholeNumberMessage()
{
    QCOMPARE(parseWholeNumber(QStringView(u"18446744073709551615"), std::uint64_t{0}, UINT64_MAX), UINT64_MAX);
    // No bounds are passed here, so the refusal one past the maximum comes from the digit reader
    // itself.
    QCOMPARE(parseDigits(u"18446744073709551616"), std::nullopt);
    QCOMPARE(notAWholeNumber(u"two", 1, 1000), QStringLiteral("'two' is not a whole number from 1 to 1000"));
    // The escape character must appear as the visible text \x1B, so that quoting bad input doesn't
    // send a control sequence to the terminal.
    QCOMPARE(notAWholeNumber(u"6\x1b[2J", 0, UINT64_MAX),
             QStringLiteral("'6\\x1B[2J' is not a whole number from 0 to 18446744073709551615"));
}

void TestIntField::decimal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value"); // -1: refused (the range is 0 to 100)
    QTest::newRow("digits") << "12" << 12.0;
    QTest::newRow("a point among them") << "3.785" << 3.785;
    QTest::newRow("a point before them") << ".5" << 0.5;
    QTest::newRow("the range's ends") << "100" << 100.0;
    QTest::newRow("zero") << "0" << 0.0;
    QTest::newRow("above the range") << "100.01" << -1.0;
    QTest::newRow("a point after them") << "5." << -1.0;
    QTest::newRow("a sign") << "-1" << -1.0;
    QTest::newRow("a plus") << "+1" << -1.0;
    // As a number this would be 10, inside the range, so it is the notation that is refused.
    QTest::newRow("an exponent") << "1e1" << -1.0;
    QTest::newRow("a comma") << "3,5" << -1.0;
    QTest::newRow("a space") << " 5" << -1.0;
    QTest::newRow("a line end") << "5\n" << -1.0;
    QTest::newRow("two points") << "1.2.3" << -1.0;
    QTest::newRow("nothing") << "" << -1.0;
    // Comparisons with NaN are false, so a test for "below 0 or above 100" alone would not stop
    // it.
    QTest::newRow("not a number") << "nan" << -1.0;
}

void TestIntField::decimal()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    const std::optional<double> read = parseDecimal(text, 0, 100);
    // The sign of the expected value decides whether a result is due; refused rows end here, with
    // nothing to dereference.
    QCOMPARE(read.has_value(), value >= 0);
    if (read)
        QCOMPARE(*read, value);
}

QTEST_GUILESS_MAIN(TestIntField)
#include "tst_intfield.moc"

/*
 * Turns typed text into numbers, giving no value rather than a partial one when a character does
 * not fit. parseIntField drops leading spaces and picks the hexadecimal or the decimal parser by
 * prefix; readIntField turns its refusal into an AppError. parseDigits and the ranged parseDecimal
 * take neither spaces nor a sign. The integer parsers test the size at each digit, so their
 * accumulators cannot overflow.
 */
#include "intfield.h"

#include "apperror.h"
#include "texts.h"
#include "visibletext.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isDecimalDigit(QChar c)
{
    // ASCII digits only: QChar::isDigit would also accept other scripts' digits, for which
    // subtracting '0' gives no digit value.
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

std::optional<std::int32_t> parseHex(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    std::uint32_t value = 0;
    int significant = 0;
    for (QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        // Leading zeros are not counted, so "0000000001" is 1, while "100000000" is refused at its
        // ninth digit, before the shift could lose the top one.
        if (significant > 0 || d != 0)
            ++significant;
        if (significant > 8)
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(value); // two's complement wrap: 0xFFFFFFFF is -1
}

std::optional<std::int32_t> parseDecimal(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    constexpr std::int64_t limit = std::int64_t{1} << 31; // |INT32_MIN|
    std::int64_t magnitude = 0;
    for (QChar c : text) {
        if (!isDecimalDigit(c))
            return std::nullopt;
        magnitude = magnitude * 10 + (c.unicode() - u'0');
        // Testing at each digit keeps the magnitude at 2^31 or less, so the next step fits in 64
        // bits however long the text is.
        if (magnitude > limit)
            return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // 2147483648 passes the loop but is valid only with a minus sign.
    if (value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

std::optional<std::int32_t> parseIntField(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == u' ')
        ++start;
    text = text.mid(start);
    if (text.isEmpty())
        return std::nullopt;

    if (text.front() == u'$' || text.front() == u'x' || text.front() == u'X')
        return parseHex(text.mid(1));
    if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        return parseHex(text.mid(2));
    return parseDecimal(text);
}

std::int32_t readIntField(const QString &text)
{
    if (const auto value = parseIntField(text))
        return *value;
    throw AppError(texts::notAnInteger(text));
}

std::optional<std::uint64_t> parseDigits(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : text) {
        if (!isDecimalDigit(c))
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c.unicode() - u'0');
        // The test comes before the multiplication, which would wrap silently: after
        // 1844674407370955161 a digit 5 gives UINT64_MAX and is taken, a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

QString notAWholeNumber(QStringView text, std::uint64_t low, std::uint64_t high)
{
    return QStringLiteral("'%1' is not a whole number from %2 to %3")
        .arg(visibleText(text), QString::number(low), QString::number(high));
}

std::optional<double> parseDecimal(QStringView text, double low, double high)
{
    // Anchored at the text's very end: a pattern's $ would let a final line end through.
    static const QRegularExpression decimal(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(\\.[0-9]+)?|\\.[0-9]+")));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value) || value < low || value > high)
        return std::nullopt;
    return value;
}

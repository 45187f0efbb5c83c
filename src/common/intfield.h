// The number rules: the window's numeric fields (parseIntField), the whole numbers that the
// command lines and the files (design, study) take (parseWholeNumber), with their one message, and
// their decimals (parseDecimal).
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

// Converts the text of a numeric field to a signed 32-bit integer.
//
// Accepted: optional leading spaces, then either an optional sign and decimal digits, or a
// hexadecimal number introduced by "$", "x", "X", "0x" or "0X" (no sign). Nothing may follow.
// Decimal values must fit in 32 bits; hexadecimal ones may have up to eight significant digits
// and wrap above 0x7FFFFFFF.
std::optional<std::int32_t> parseIntField(QStringView text);

// parseIntField, raising AppError with texts::notAnInteger when the text is not an integer.
std::int32_t readIntField(const QString &text);

// Decimal digits alone, as an unsigned 64-bit number: no sign, space, line end or other character
// before, among or after them; none when there are no digits or the value needs more than 64 bits.
std::optional<std::uint64_t> parseDigits(QStringView text);

// A whole number from `low` to `high` written as decimal digits alone (parseDigits).
template <typename Int> std::optional<Int> parseWholeNumber(QStringView text, Int low, Int high)
{
    static_assert(std::is_integral_v<Int>);
    const std::optional<std::uint64_t> value = parseDigits(text);
    if (!value || std::cmp_less(*value, low) || std::cmp_greater(*value, high))
        return std::nullopt;
    return static_cast<Int>(*value);
}

// Why `text` is not such a number: "'TEXT' is not a whole number from LOW to HIGH", the text as a
// message shows it. The caller puts the name of the option, key or column before it.
QString notAWholeNumber(QStringView text, std::uint64_t low, std::uint64_t high);

// A decimal from `low` to `high`: digits with at most one point among or before them ("12",
// "0.5", ".5"), no sign, exponent, space or other character; none otherwise.
std::optional<double> parseDecimal(QStringView text, double low, double high);

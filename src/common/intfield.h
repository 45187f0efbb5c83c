// Converts the text of a numeric field to a signed 32-bit integer.
//
// Accepted: optional leading spaces, then either an optional sign and decimal digits, or a
// hexadecimal number introduced by "$", "x", "X", "0x" or "0X" (no sign). Nothing may follow.
// Decimal values must fit in 32 bits; hexadecimal ones may have up to eight significant digits
// and wrap above 0x7FFFFFFF.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

std::optional<std::int32_t> parseIntField(QStringView text);

// parseIntField, raising AppError with texts::notAnInteger when the text is not an integer.
std::int32_t readIntField(const QString &text);

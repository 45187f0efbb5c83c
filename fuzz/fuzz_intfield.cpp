// The integer field rule against a small reference written from the rule's wording with the C
// library's own number parsing, for any text.
#include "common/intfield.h"

#include <QString>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::optional<std::int32_t> reference(const std::u16string &text)
{
    std::size_t k = 0;
    while (k < text.size() && text[k] == u' ')
        ++k;
    std::string rest;
    for (std::size_t j = k; j < text.size(); ++j) {
        if (text[j] > 0x7F)
            return std::nullopt; // only ASCII can be part of a number
        rest += char(text[j]);
    }
    if (rest.empty())
        return std::nullopt;
    std::string hex;
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')
        hex = rest.substr(1);
    else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        hex = rest.substr(2);
    else {
        // Decimal: optional sign, digits only, within 32 bits.
        std::size_t d = (rest[0] == '+' || rest[0] == '-') ? 1 : 0;
        if (d == rest.size() || rest.find_first_not_of("0123456789", d) != std::string::npos)
            return std::nullopt;
        errno = 0;
        const long long v = std::strtoll(rest.c_str(), nullptr, 10);
        if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
            return std::nullopt;
        return std::int32_t(v);
    }
    if (hex.empty() || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    const std::size_t firstSignificant = hex.find_first_not_of('0');
    if (firstSignificant != std::string::npos && hex.size() - firstSignificant > 8)
        return std::nullopt;
    return std::int32_t(std::uint32_t(std::strtoull(hex.c_str(), nullptr, 16)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The bytes as UTF-16 code units, so that any character, unpaired surrogates included, occurs.
    std::u16string text;
    for (std::size_t k = 0; k + 1 < size; k += 2)
        text += char16_t(data[k] | (data[k + 1] << 8));
    // Code units as they are (fromUtf16 would take a leading U+FEFF as a byte order mark).
    const QString qtext(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
    if (parseIntField(qtext) != reference(text))
        std::abort();
    return 0;
}

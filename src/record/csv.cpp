#include "csv.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void appendCsvField(QString &record, QStringView value)
{
    // A field that starts with a byte order mark is quoted too: at the start of a file (a row
    // read on its own, or cut out of its file) a reader would take the mark for the file's.
    const bool needsQuotes = value.startsWith(QChar(0xFEFF)) || std::any_of(value.begin(), value.end(), [](QChar c) {
                                 return c == u',' || c == u'"' || c == u'\r' || c == u'\n';
                             });
    if (!needsQuotes) {
        record += value;
        return;
    }
    record += u'"';
    for (const QChar c : value) {
        if (c == u'"')
            record += u'"';
        record += c;
    }
    record += u'"';
}

QString csvField(const QString &value)
{
    QString field;
    appendCsvField(field, value);
    return field;
}

QByteArray csvRecord(const QStringList &fields)
{
    QString line;
    for (qsizetype k = 0; k < fields.size(); ++k) {
        if (k > 0)
            line += u',';
        appendCsvField(line, fields[k]);
    }
    line += QStringLiteral("\r\n");
    return line.toUtf8();
}

namespace {

// Where UTF-8 as RFC 3629 has it ends: the offset of the first byte that is not part of such text
// (an overlong form, a surrogate, beyond U+10FFFF, a sequence cut short), or `size`.
qsizetype firstNonUtf8(const char *data, qsizetype size)
{
    const auto *s = reinterpret_cast<const unsigned char *>(data);
    qsizetype k = 0;
    while (k < size) {
        if (k + 8 <= size) { // most of a results file is ASCII: eight bytes at a time
            std::uint64_t word;
            std::memcpy(&word, s + k, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                k += 8;
                continue;
            }
        }
        const unsigned char c = s[k];
        if (c < 0x80) {
            ++k;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return k;
        }
        if (k + length > size || s[k + 1] < low || s[k + 1] > high)
            return k;
        for (int j = 2; j < length; ++j)
            if ((s[k + j] & 0xC0) != 0x80)
                return k;
        k += length;
    }
    return size;
}

// Where the unquoted fields of some bytes end: each comma, CR, LF and quote mark as a bit, found
// for 64 bytes at once (with SSE2, baseline on amd64, sixteen bytes to an instruction), so that a
// field of a few bytes costs a few instructions and no branch on its length.
class FieldEnds
{
public:
    FieldEnds(const char *data, qsizetype end) : m_data(data), m_end(end) {}
    // The first comma, CR, LF or quote mark at or after `k`, or the end. `k` never goes back
    // before an earlier call's.
    qsizetype from(qsizetype k)
    {
        for (;;) {
            if (k >= m_end)
                return m_end;
            if (k < m_base || k >= m_base + 64)
                load(k);
            if (const std::uint64_t bits = m_bits >> (k - m_base))
                return k + __builtin_ctzll(bits);
            k = m_base + 64;
        }
    }

private:
    void load(qsizetype at)
    {
        m_base = at;
        const char *bytes = m_data + at;
        char padded[64];
        if (m_end - at < 64) {
            std::memset(padded, 0, sizeof padded); // past the end: bytes that end no field
            std::memcpy(padded, bytes, std::size_t(m_end - at));
            bytes = padded;
        }
        m_bits = 0;
#if defined(__SSE2__)
        const __m128i comma = _mm_set1_epi8(','), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'),
                      quote = _mm_set1_epi8('"');
        for (int part = 0; part < 4; ++part) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * part));
            const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, cr)),
                                              _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, quote)));
            m_bits |= std::uint64_t(unsigned(_mm_movemask_epi8(hits))) << (16 * part);
        }
#else
        for (int b = 0; b < 64; ++b) {
            const char c = bytes[b];
            m_bits |= std::uint64_t(c == ',' || c == '\r' || c == '\n' || c == '"') << b;
        }
#endif
    }

    const char *m_data;
    qsizetype m_end;
    qsizetype m_base = -64; // the bytes m_bits holds begin here
    std::uint64_t m_bits = 0;
};

} // namespace

QString csvText(std::string_view cell)
{
    // QString::fromUtf8() drops a byte order mark at the start, which in a field is text.
    if (!cell.starts_with("\xEF\xBB\xBF"))
        return QString::fromUtf8(cell.data(), qsizetype(cell.size()));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(cell.data(), qsizetype(cell.size())));
}

bool splitCsv(std::string_view bytes, qint64 firstLine, bool fileStart,
              const std::function<bool(qint64 line, const CsvCells &cells)> &take, qint64 *errorLine, QString *error)
{
    const char *data = bytes.data();
    const qsizetype end = qsizetype(bytes.size());
    auto fail = [&](qint64 line, const QString &why) {
        *errorLine = line;
        *error = why;
        return false;
    };
    auto tooLong = [] { return QStringLiteral("a field longer than %1 bytes").arg(kMaxCsvFieldBytes); };
    if (const qsizetype bad = firstNonUtf8(data, end); bad < end)
        return fail(firstLine + std::count(data, data + bad, '\n'), QStringLiteral("not UTF-8 text"));
    qsizetype k = fileStart && bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0; // a BOM some editors add
    qint64 line = firstLine;
    // Where each field lies: in the data, or (a quoted field) in `unquoted`.
    struct Span
    {
        qsizetype begin, size;
        bool unquoted;
    };
    std::vector<Span> spans;
    std::string unquoted;
    CsvCells cells;
    FieldEnds fieldEnds(data, end);
    while (k < end) {
        const qint64 recordLine = line;
        spans.clear();
        unquoted.clear();
        for (;;) {
            if (data[k] == '"') {
                // A quoted field: up to the closing quote, "" standing for one quote mark.
                const qint64 startLine = line;
                const qsizetype begin = qsizetype(unquoted.size());
                bool closed = false;
                ++k;
                while (k < end) {
                    const auto *quote = static_cast<const char *>(std::memchr(data + k, '"', std::size_t(end - k)));
                    const qsizetype stop = quote ? quote - data : end;
                    if (qsizetype(unquoted.size()) - begin + (stop - k) > kMaxCsvFieldBytes)
                        return fail(startLine, tooLong());
                    line += std::count(data + k, data + stop, '\n');
                    unquoted.append(data + k, std::size_t(stop - k));
                    k = stop;
                    if (k == end)
                        break;
                    if (k + 1 < end && data[k + 1] == '"') {
                        if (qsizetype(unquoted.size()) - begin + 1 > kMaxCsvFieldBytes)
                            return fail(startLine, tooLong());
                        unquoted += '"';
                        k += 2;
                        continue;
                    }
                    ++k;
                    closed = true;
                    break;
                }
                if (!closed)
                    return fail(startLine, QStringLiteral("a quoted field is not closed"));
                if (k < end && data[k] != ',' && data[k] != '\r' && data[k] != '\n')
                    return fail(line, QStringLiteral("text after a closing quote"));
                spans.push_back({begin, qsizetype(unquoted.size()) - begin, true});
            } else {
                const qsizetype begin = k;
                k = fieldEnds.from(k);
                if (k < end && data[k] == '"')
                    return fail(line, QStringLiteral("a quote mark inside an unquoted field"));
                if (k - begin > kMaxCsvFieldBytes)
                    return fail(line, tooLong());
                spans.push_back({begin, k - begin, false});
            }
            if (k == end) // the last record has no line end
                break;
            if (data[k] == ',') {
                ++k;
                if (k == end) { // and the last of its fields is empty
                    spans.push_back({k, 0, false});
                    break;
                }
                continue;
            }
            // CRLF, LF or a lone CR ends the record.
            if (data[k] == '\r' && k + 1 < end && data[k + 1] == '\n')
                ++k;
            ++k;
            ++line;
            break;
        }
        cells.clear();
        for (const Span &span : spans)
            cells.emplace_back((span.unquoted ? unquoted.data() : data) + span.begin, std::size_t(span.size));
        if (!take(recordLine, cells)) {
            error->clear();
            return false;
        }
    }
    return true;
}

bool parseCsv(const QByteArray &data, QList<CsvRecord> *records, int *errorLine, QString *error)
{
    records->clear();
    qint64 line = 0;
    const auto take = [records](qint64 at, const CsvCells &cells) {
        CsvRecord record;
        record.line = int(std::min<qint64>(at, std::numeric_limits<int>::max()));
        for (const std::string_view cell : cells)
            record.fields << csvText(cell);
        records->append(record);
        return true;
    };
    if (splitCsv(std::string_view(data.constData(), std::size_t(data.size())), 1, true, take, &line, error))
        return true;
    *errorLine = int(std::min<qint64>(line, std::numeric_limits<int>::max()));
    return false;
}

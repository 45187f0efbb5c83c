/*
 * Turns lists of strings into comma-separated lines and back. Writing goes field by field: each
 * value is quoted if it has to be, the commas and the line end are added, and the finished line is
 * encoded as UTF-8. Reading decodes the whole input first, then walks it once by index, collecting
 * characters in one field buffer that moves into the current record at a comma or a line end. The
 * reader keeps its own line count, so that records and errors can both name a line.
 */
#include "csv.h"

#include <QStringDecoder>

#include <algorithm>

void appendCsvField(QString &record, QStringView value)
{
    // Spaces alone do not cause quoting, so they are written as they stand.
    const bool needsQuotes = std::any_of(value.begin(), value.end(),
                                         [](QChar c) { return c == u',' || c == u'"' || c == u'\r' || c == u'\n'; });
    if (!needsQuotes) {
        record += value;
        return;
    }
    record += u'"';
    for (const QChar c : value) {
        // A quote mark is written twice: a"b becomes "a""b".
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
        line += csvField(fields[k]);
    }
    line += QStringLiteral("\r\n");
    return line.toUtf8();
}

bool parseCsv(const QByteArray &data, QList<CsvRecord> *records, int *errorLine, QString *error)
{
    // Cleared before anything can fail. After a later failure the list holds the records completed
    // before the fault.
    records->clear();
    // Stateless makes a sequence cut off at the end of the data an error, instead of holding it
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(data);
    int line = 1;
    if (decoder.hasError()) {
        // Name the line of the first byte that does not decode.
        for (qsizetype k = 0; k < text.size(); ++k) {
            if (text[k] == QChar::ReplacementCharacter)
                break;
            if (text[k] == u'\n')
                ++line;
        }
        *errorLine = line;
        *error = QStringLiteral("not UTF-8 text");
        return false;
    }

    CsvRecord record;
    QString field;
    qsizetype k = 0;
    const qsizetype n = text.size();
    if (n > 0 && text[0] == QChar(0xFEFF))
        k = 1; // a BOM some editors add
    record.line = line;
    // True while nothing of the current record has been seen. At the end of the text it tells a
    // finished file from a last record without a line end: "a\r\n" leaves nothing to add, while
    // "a," still owes an empty second field.
    bool atRecordStart = true;
    while (k < n) {
        const QChar c = text[k];
        if (c == u'"' && field.isEmpty() && (atRecordStart || text[k - 1] == u',')) {
            // A quoted field: up to the closing quote, "" standing for one quote mark.
            const int startLine = line;
            ++k;
            bool closed = false;
            while (k < n) {
                if (text[k] == u'"') {
                    if (k + 1 < n && text[k + 1] == u'"') {
                        field += u'"';
                        k += 2;
                        continue;
                    }
                    ++k;
                    closed = true;
                    break;
                }
                // Line breaks inside quotes stay in the field but still count, so the records that
                // follow get their true line numbers.
                if (text[k] == u'\n')
                    ++line;
                field += text[k++];
            }
            if (!closed) {
                *errorLine = startLine;
                *error = QStringLiteral("a quoted field is not closed");
                return false;
            }
            // Only a comma, a line end or the end of the text may follow. The field is not stored
            // here: the next pass of the outer loop, or the code after it, does that.
            if (k < n && text[k] != u',' && text[k] != u'\r' && text[k] != u'\n') {
                *errorLine = line;
                *error = QStringLiteral("text after a closing quote");
                return false;
            }
            atRecordStart = false;
            continue;
        }
        if (c == u',') {
            record.fields << field;
            field.clear();
            atRecordStart = false;
            ++k;
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && k + 1 < n && text[k + 1] == u'\n')
                ++k;
            ++k;
            // Stored even when empty, so a blank line gives a record with one empty field.
            record.fields << field;
            field.clear();
            records->append(record);
            record = CsvRecord();
            record.line = ++line;
            atRecordStart = true;
            continue;
        }
        if (c == u'"') {
            *errorLine = line;
            *error = QStringLiteral("a quote mark inside an unquoted field");
            return false;
        }
        field += c;
        atRecordStart = false;
        ++k;
    }
    if (!atRecordStart) {
        // The last record has no line end.
        record.fields << field;
        records->append(record);
    }
    return true;
}

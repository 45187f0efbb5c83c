// CSV as RFC 4180 has it: fields quoted when they hold a comma, a quote mark or a line break (or
// start with a byte order mark), quote marks doubled inside quotes, records ended by CRLF. Text is
// UTF-8 without a BOM.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <string_view>
#include <vector>

// One field, quoted only when it must be.
QString csvField(const QString &value);
// The same, appended to a record being made.
void appendCsvField(QString &record, QStringView value);

// One record with its CRLF, in UTF-8.
QByteArray csvRecord(const QStringList &fields);

struct CsvRecord
{
    int line = 0; // the line on which the record begins, from 1
    QStringList fields;
};

// No field of the programs' files comes near this; a longer one is refused as soon as it is
// found, before it is copied, so that one field cannot cost more memory than this.
inline constexpr qsizetype kMaxCsvFieldBytes = 65536;

// Splits a whole file into records. A quoted field may span lines. Returns false, with the line
// and a reason, at the first thing RFC 4180 does not allow (a quote inside an unquoted field,
// text after a closing quote, a quote left open, bytes that are not UTF-8), and at a field longer
// than kMaxCsvFieldBytes (quotes undone), named by the line it begins on.
bool parseCsv(const QByteArray &data, QList<CsvRecord> *records, int *errorLine, QString *error);

// A record's fields as UTF-8 bytes with their quotes undone; they last until the next record.
using CsvCells = std::vector<std::string_view>;
// The same split, straight from the bytes without decoding them (every byte that delimits is
// ASCII), as parseCsv() does it: each record goes to `take` with the line it begins on, counted
// from `firstLine`, and `take` returns false to stop. A byte order mark is skipped only where
// `fileStart` says the bytes begin a file. Returns false with the line and the reason where
// parseCsv() would, or with an empty reason where `take` stopped.
bool splitCsv(std::string_view data, qint64 firstLine, bool fileStart,
              const std::function<bool(qint64 line, const CsvCells &cells)> &take, qint64 *errorLine, QString *error);
// A field's text; a byte order mark at its start is kept (QString::fromUtf8() would drop it).
QString csvText(std::string_view cell);

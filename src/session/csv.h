// CSV as RFC 4180 has it: fields quoted when they hold a comma, a quote mark or a line break,
// quote marks doubled inside quotes, records ended by CRLF. Text is UTF-8 without a BOM.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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

// Splits a whole file into records. A quoted field may span lines. Returns false, with the line
// and a reason, at the first thing RFC 4180 does not allow (a quote inside an unquoted field,
// text after a closing quote, a quote left open, bytes that are not UTF-8).
bool parseCsv(const QByteArray &data, QList<CsvRecord> *records, int *errorLine, QString *error);

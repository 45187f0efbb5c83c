// Results rows and the summary's reader: every row written reads back with the same cells, and no
// file, however malformed, crashes the reader or the summary.
#include "analysis/summary.h"
#include "session/csv.h"
#include "session/results.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        // Any bytes after our header, and any bytes at all, as a file.
        QList<TrialResult> rows;
        QString error;
        if (readResults(QStringLiteral("f.csv"), resultsHeader() + bytes, &rows, &error))
            summaryTable(summarise(rows));
        rows.clear();
        readResults(QStringLiteral("f.csv"), bytes, &rows, &error);
        return 0;
    }
    // A row with the participant taken from the input and numbers from its bytes.
    TrialRecord r;
    r.participant = QString::fromUtf8(bytes);
    std::int32_t n[4] = {};
    std::memcpy(n, bytes.constData(), std::min<std::size_t>(sizeof n, std::size_t(bytes.size())));
    r.trial = 1;
    r.startSize = n[0];
    r.testSide = n[1];
    r.inducingSide = n[2];
    if (n[3] & 1)
        r.adjustedSize = n[3];
    r.runStarted = r.trialStarted = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const QByteArray line = r.line();
    QList<CsvRecord> records;
    int errorLine = 0;
    QString error;
    if (!parseCsv(line, &records, &errorLine, &error) || records.size() != 1 || records[0].fields != r.fields())
        std::abort();
    QList<TrialResult> rows;
    if (!readResults(QStringLiteral("f.csv"), resultsHeader() + line, &rows, &error) || rows.size() != 1 ||
        rows[0].participant != r.fields()[0] || rows[0].adjustedSize != r.adjustedSize)
        std::abort();
    return 0;
}

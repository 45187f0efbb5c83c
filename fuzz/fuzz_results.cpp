// Results rows and their reader: every row written reads back with the same cells, and no file,
// however malformed, crashes the reader or either summary.
#include "analysis/summarytable.h"
#include "record/calibration.h"
#include "record/csv.h"
#include "record/results.h"
#include "record/resultsreader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The trials through both summaries: every trial counted or left out once, every interval around
// its mean, every p a probability.
void summariseEveryWay(const QList<RecordedTrial> &trials, std::uint8_t flags)
{
    const TrialSelection selection = selectTrials(trials, {bool(flags & 4), bool(flags & 8), bool(flags & 16)});
    if (selection.counted.size() + selection.leftOut() != trials.size())
        std::abort();
    const QList<SummaryLine> lines = summarise(selection.counted);
    tableText(participantTable(lines));
    const double level = (flags & 32) ? 0.5 : 0.95;
    const AcrossSummary across = summariseAcross(lines, level);
    for (const AcrossLine &l : across.lines) {
        if (l.n < 1 || (l.pseCiLow && !(*l.pseCiLow <= l.pse && l.pse <= *l.pseCiHigh)) ||
            (l.p && !(*l.p >= 0 && *l.p <= 1)) || (l.n < 2 && (l.sd || l.pseCiLow || l.t)))
            std::abort();
    }
    tableText(acrossTable(across.lines));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        // Any bytes after either header, and any bytes at all, as a file.
        const QByteArray header = data[0] & 2 ? resultsHeader() : csvRecord(previousResultsColumns());
        const ResultsReading reading = readResults(QStringLiteral("f.csv"), header + bytes);
        if (reading.ok())
            summariseEveryWay(reading.trials, data[0]);
        else if (!reading.trials.isEmpty() || !reading.warnings.isEmpty() || reading.error.contains(u'\n'))
            std::abort(); // a refused file gives one line and nothing else
        if (reading.warnings.size() > kMaxLeftOutWarnings + 1)
            std::abort();
        readResults(QStringLiteral("f.csv"), bytes);
        return 0;
    }
    // A row with the participant and the condition taken from the input and numbers from its bytes;
    // the texts are cut so that the row stays within a line's limit whatever -max_len is.
    // A results row never holds a line end (the program refuses control characters in IDs and
    // names, and the reader takes each line as one row), so the texts have none either.
    auto oneLine = [](QString text) {
        text.replace(u'\r', u' ').replace(u'\n', u' ');
        return text;
    };
    TrialRecord r;
    r.participant = oneLine(QString::fromUtf8(bytes.left(4096)));
    r.condition = oneLine(QString::fromUtf8(bytes.mid(bytes.size() / 2, 4096)));
    std::int32_t n[6] = {};
    std::memcpy(n, bytes.constData(), std::min<std::size_t>(sizeof n, std::size_t(bytes.size())));
    r.trial = 1;
    r.startSize = n[0];
    r.testSide = n[1];
    r.inducingSide = n[2];
    if (n[3] & 1)
        r.adjustedSize = n[3];
    if (n[4] & 1)
        r.firstChangeMs = std::abs(qint64(n[4]));
    r.endedBy = n[4] & 2 ? EndedBy::Close : EndedBy::Next;
    r.practice = n[4] & 4;
    r.testOnRight = n[4] & 8;
    r.block = n[5] & 0xffff;
    // Calibrations anywhere in their ranges, written as the program writes them.
    if (n[5] & 0x10000)
        r.pxPerMm = kMinPxPerMm + (kMaxPxPerMm - kMinPxPerMm) * double(std::uint32_t(n[4])) / UINT32_MAX;
    if (n[5] & 0x20000)
        r.viewingDistanceMm = kMinViewingDistanceMm + (kMaxViewingDistanceMm - kMinViewingDistanceMm) *
                                                          double(std::uint32_t(n[3])) / UINT32_MAX;
    r.runStarted = r.trialStarted = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const QByteArray line = r.line();
    QList<CsvRecord> records;
    int errorLine = 0;
    QString error;
    if (!parseCsv(line, &records, &errorLine, &error) || records.size() != 1 || records[0].fields != r.fields())
        std::abort();
    const ResultsReading reading = readResults(QStringLiteral("f.csv"), resultsHeader() + line);
    if (!reading.ok() || reading.trials.size() != 1)
        std::abort();
    const RecordedTrial &t = reading.trials[0];
    if (t.participant != r.fields()[0] || t.condition != r.condition || t.adjustedSize != r.adjustedSize ||
        t.firstChangeMs != r.firstChangeMs || t.endedBy != r.endedBy || t.practice != r.practice ||
        t.testOnRight != r.testOnRight || t.block != r.block || t.pxPerMm != r.pxPerMm ||
        t.viewingDistanceMm != r.viewingDistanceMm)
        std::abort();
    return 0;
}

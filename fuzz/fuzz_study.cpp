// The study file's reader for any text: no crash, a refusal names a line, and whatever it accepts
// is within the ranges the options take. Relative paths point into a folder that does not exist.
#include "session/study.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString path = QStringLiteral("/nonexistent-zelqor-fuzz/study.ini");
    static const QRegularExpression where(QStringLiteral("^[^\\n]*:[0-9]+: [^\\n]+$"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    StudyFile study;
    QString error;
    if (!parseStudy(path, bytes, &study, &error)) {
        if (!where.match(error).hasMatch() || !study.path.isEmpty())
            std::abort(); // one line, FILE:LINE: what, and nothing left of the file
        return 0;
    }
    if ((study.blocks && (*study.blocks < 1 || *study.blocks > 1000)) ||
        (study.practice && (*study.practice < 0 || *study.practice > 10000)) ||
        (study.separationPx && *study.separationPx < 400) || (study.itiMs && *study.itiMs < 0) ||
        (study.exposureMs && *study.exposureMs < 1) || (study.pxPerMm && !(*study.pxPerMm >= kMinPxPerMm)) ||
        (study.viewingDistanceMm && !(*study.viewingDistanceMm >= kMinViewingDistanceMm)) ||
        (study.keyRepeat && (study.keyRepeat->delayMs < 1 || study.keyRepeat->intervalMs < 1)) ||
        (!study.language.isEmpty() && !knownLanguage(study.language)) || study.dataFolder.isEmpty())
        std::abort();
    if (study.counterbalance.size() > 3 || counterbalanceCells(study.scheme()) < 1)
        std::abort();
    return 0;
}

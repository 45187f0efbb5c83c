// The summary tool's command-line parser for any arguments: no crash, an error is one line, the
// usage always names zelqor-summary, and whatever it accepts is within range and consistent.
#include "analysis/summaryoptions.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = bytes.split('\n');
    // The first line stands for the program's path, which the usage must never show.
    QStringList args;
    for (const QByteArray &part : parts)
        args << QString::fromUtf8(part);
    args.first().prepend(QStringLiteral("/path/to/"));
    const SummaryCommandLine line = parseSummaryCommandLine(args);
    if (!line.usage.startsWith(QStringLiteral("Usage: zelqor-summary [options] FILE...\n")) ||
        line.usage.contains(args.first()))
        std::abort();
    if (line.action == SummaryAction::Error && (line.text.isEmpty() || line.text.contains(u'\n')))
        std::abort();
    if (line.action != SummaryAction::Run)
        return 0;
    const SummaryOptions &o = line.options;
    if (o.files.isEmpty() || o.plotSize.width() < 200 || o.plotSize.height() < 150 || o.plotSize.width() > 10000 ||
        o.plotSize.height() > 10000)
        std::abort();
    for (const QString &path : {o.csvPath, o.plotPath})
        if (path.contains(QChar(u'\0')))
            std::abort();
    // --level sets the intervals across participants and the fits' bootstrap intervals alike.
    if (!(o.level > 0 && o.level < 1) || !(o.fits.level > 0 && o.fits.level < 1) ||
        (!o.across && o.plotQuantity != PlotQuantity::Pse))
        std::abort();
    if (!o.plotPath.isEmpty() &&
        !o.plotPath.endsWith(o.plotFormat == PlotFormat::Png ? ".png" : ".svg", Qt::CaseInsensitive))
        std::abort();
    return 0;
}

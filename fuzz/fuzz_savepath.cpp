// Saving to any path inside a real temporary folder: no crash, a saved file is whole, a refused
// save leaves nothing behind, and nothing is ever written outside the folder.
#include "stimulus/bmpwriter.h"
#include "stimulus/canvas.h"
#include "stimulus/figures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    static const QImage raster = [] {
        Canvas canvas(QSize(400, 400));
        drawTestFigure(
            canvas, [] { return 30; }, [] { return 120; });
        return canvas.raster();
    }();
    // A name below the folder: no way up and out of it.
    QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    name.replace(QStringLiteral(".."), QStringLiteral("_."));
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    const QString path = dir.path() + u'/' + name;

    const SaveResult result = saveBmpFile(raster, path);
    if (result == SaveResult::Saved && QFile(path).size() != 480054)
        std::abort();
    // Whatever happened, only finished files remain: no temporary ones.
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        if (it.fileName().startsWith(QLatin1String(".zelqor-save-")))
            std::abort();
        QFile::remove(entry);
    }
    return 0;
}

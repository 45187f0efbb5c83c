#include "programfont.h"

#include <QFontDatabase>

const QStringList &programFontFamilies()
{
    static const QStringList families{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                                      QStringLiteral("IPAPGothic")};
    return families;
}

namespace {

QStringList installedFamilies()
{
    // Qt's own list of families, by which it matches a name: QFontDatabase::hasFamily would run
    // the whole fontconfig configuration over each name first (0.8 M instructions a name).
    const QStringList known = QFontDatabase::families();
    QStringList installed;
    for (const QString &family : programFontFamilies())
        if (known.contains(family, Qt::CaseInsensitive))
            installed << family;
    return installed.isEmpty() ? programFontFamilies() : installed;
}

} // namespace

QFont programFont(int pixelHeight)
{
    static const QStringList families = installedFamilies();
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelHeight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

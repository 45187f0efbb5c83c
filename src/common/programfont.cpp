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
    QStringList installed;
    for (const QString &family : programFontFamilies())
        if (QFontDatabase::hasFamily(family))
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

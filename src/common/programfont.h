// The program's one typeface, for the window and the summary's plot alike.
#pragma once

#include <QFont>

// The design's Japanese Gothic first; IPA P Gothic is the one Debian installs.
inline QFont programFont(int pixelHeight)
{
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(pixelHeight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

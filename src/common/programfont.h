// The program's one typeface, for the window and the summary's plot alike.
#pragma once

#include <QFont>
#include <QStringList>

// The families the program asks for, in order: the design's Japanese Gothic first; IPA P Gothic
// is the one Debian installs.
const QStringList &programFontFamilies();

// The program's font at a pixel height. It names only those of programFontFamilies() that are
// installed (all of them when none is), in their order: Qt picks the same face either way, but a
// family that is not installed first makes it rank every installed font as a fallback for each
// script before it tries the next family, which is a tenth of the window's start-up. Characters the
// face lacks still come from other fonts. Needs the GUI application.
QFont programFont(int pixelHeight);

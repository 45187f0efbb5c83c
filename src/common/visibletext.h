// What a person sees of a text. A terminal takes control characters as commands (ESC [ 2 J clears
// the screen, a NUL ends the line for many tools), and invisible characters make two different
// names print the same: messages show both kinds escaped, and a name may not hold them at all.
#pragma once

#include <QString>
#include <QStringView>

// The text as a message shows it: C0 controls, DEL and the C1 controls as \xNN, and invisible
// format characters (zero-width spaces and joiners, bidirectional controls, the byte order mark,
// ...) and the line and paragraph separators as \uNNNN (\UNNNNNNNN beyond U+FFFF). Everything else
// is kept as it is. Both programs show every cell they quote in a message this way.
QString visibleText(QStringView text);

// Characters as a person sees them (grapheme clusters): an emoji, or a letter with its accents, is one.
qsizetype visibleLength(QStringView text);

// Why the text cannot be a name that tells groups apart, or empty when it can: a space at either
// end, a control character or an invisible format character anywhere, or a form other than
// Unicode's composed one (NFC: "é" as one character, not "e" and an accent). Two names that pass
// and print the same are the same name.
QString nameLookalikeProblem(QStringView name);

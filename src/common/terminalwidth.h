// How many columns a text takes on a terminal, so that tables of names in any script line up.
#pragma once

#include <QStringView>

// The columns one character takes: 2 for East Asian wide and fullwidth characters (kana, kanji,
// hangul, fullwidth forms, most emoji), 0 for combining marks, invisible format characters and
// the conjoining jamo that join a Hangul syllable, 1 for everything else. A control character
// counts 1: tables show it as "?".
int terminalWidth(char32_t c);

// The columns of a text, character by character; a surrogate pair is one character, a lone
// surrogate counts 1.
int terminalWidth(QStringView text);

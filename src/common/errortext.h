// What the error box says: its text from a failure's message and its title from the program file.
#pragma once

#include <QString>

// The message with "." appended when its last character sorts after ".".
QString errorBoxText(const QString &message);

// The program file's name without its directory, cut at its first ".", every letter after the
// first in lower case: "/usr/bin/Zelqor.Exe" gives "Zelqor".
QString applicationTitle(const QString &programPath);

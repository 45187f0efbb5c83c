// What the error box says: its text from a failure's message and its title from the program file;
// and why a file could not be opened, as every message of both programs says it.
#pragma once

#include <QString>

class QFile;

// The message with "." appended when its last character sorts after ".".
QString errorBoxText(const QString &message);

// The program file's name without its directory, cut at its first ".", every letter after the
// first in lower case: "/usr/bin/Zelqor.Exe" gives "Zelqor".
QString applicationTitle(const QString &programPath);

// Why opening a file to read it failed, from the open's errno: "no such file" when the file, or a
// folder on its path, is not there; else the system's own reason ("Permission denied").
QString openFailureText(int error);
// The same after QFile::open failed on `file`.
QString openFailureText(const QFile &file);

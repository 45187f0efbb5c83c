// What both programs do with their command lines alike: the arguments decoded, an option given
// twice refused, and every message in one style.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>

class QCommandLineParser;

// The program's arguments as text. An argument that is not UTF-8 is refused (false, with the
// reason): decoding it would change it silently, so that two IDs could become one.
bool decodeArguments(int argc, const char *const *argv, QStringList *arguments, QString *error);

// Of a parsed command line, the first option given more than once, or empty. Both programs refuse
// it: a second value would silently win otherwise.
QString repeatedOption(const QCommandLineParser &parser);

// A message as both programs print it: "program: text" without a final full stop (Qt's parser
// ends its messages with one), and a line break.
QString programMessage(const QString &program, const QString &text);

// Qt's parser's message in the programs' own style: no capital and no full stop
// ("unknown option 'x'").
QString parserMessage(const QString &text);

// Standard output and standard error as the program's own: one that was closed when the program
// started is taken by /dev/null opened for reading, so that writing to it fails and is reported,
// instead of the next file the program opens taking its number and its text.
void holdClosedStandardStreams();

// Writes the bytes to the stream and flushes it. False when they did not all reach it (a full
// disk, a closed pipe or stream), with the system's reason.
bool writeStream(std::FILE *stream, const QByteArray &bytes, QString *reason = nullptr);

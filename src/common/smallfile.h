// Reading a small file whole: the design, the study, the calibration store and the observer's
// instructions are each read this way, bounded in size and with one form of error.
#pragma once

#include <QByteArray>
#include <QString>

// What reading a small file gave: its bytes, or why not.
struct SmallFile
{
    QByteArray bytes;
    // Empty when the file was read; else "PATH: reason", the path as a message shows it.
    QString error;
    bool missing = false; // there is no such file (error says so too)

    bool ok() const { return error.isEmpty(); }
};

enum class SmallFileText {
    Any,  // any bytes
    Utf8, // UTF-8 text without a NUL, else "not UTF-8 text"
};

// The whole of the file at `path`, which must be a regular file (a FIFO or a device is refused
// before it is opened, so that nothing waits or reads without end) of at most `maxBytes` bytes
// ("larger than 1 MiB"; one byte more than allowed is read to tell, not the whole file).
SmallFile readSmallFile(const QString &path, qint64 maxBytes, SmallFileText text = SmallFileText::Any);

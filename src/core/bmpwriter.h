// Writes a raster as an uncompressed 24-bit Windows bitmap file.
//
// Layout: 14-byte file header, 40-byte information header, no colour table, rows bottom-up,
// each row blue-green-red and padded with zeros to a multiple of four bytes, resolution 0.
#pragma once

#include <QIODevice>
#include <QImage>
#include <QString>

// Writes the whole file to the device. False when the device took fewer bytes than given.
bool writeBmp(const QImage &raster, QIODevice &device);

enum class SaveResult {
    Saved,
    CannotCreate, // the file could not be created or replaced: nothing was changed
    WriteFailed,  // a write did not complete: nothing was changed
};

// Saves to the path, replacing any file there only once the new one is complete, so that a
// failed save leaves the earlier file as it was. The new file is written under a short temporary
// name in the same folder (".zelqor-save-XXXXXX.tmp") and renamed over the old one; it keeps the
// old file's mode. Only a regular file, or a symbolic link to one, is ever replaced.
SaveResult saveBmpFile(const QImage &raster, const QString &path);

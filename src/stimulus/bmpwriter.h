// Writes a raster as an uncompressed 24-bit Windows bitmap file.
//
// Layout: 14-byte file header, 40-byte information header, no colour table, rows bottom-up,
// each row blue-green-red and padded with zeros to a multiple of four bytes, resolution 0.
#pragma once

#include "common/safesave.h"

#include <QIODevice>
#include <QImage>
#include <QString>

// Writes the whole file to the device. False when the device took fewer bytes than given.
bool writeBmp(const QImage &raster, QIODevice &device);

// Saves the raster as a BMP file through the safe save, which never replaces a protected file.
SaveResult saveBmpFile(const QImage &raster, const QString &path, const QList<FileIdentity> &protectedFiles = {});

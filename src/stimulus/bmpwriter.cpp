/*
 * Streams an image to a device as a header and then its pixel rows, and offers the same writer to
 * the safe save for a path. The sizes are worked out and checked before the first byte goes out;
 * after that a short write stops the work with false, and what the device already took stays
 * there.
 */
#include "bmpwriter.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <climits>
#include <cstdint>

namespace {

constexpr std::int64_t kHeadersSize = 14 + 40;

void putLe16(QByteArray &out, std::uint16_t v)
{
    char bytes[2];
    qToLittleEndian(v, bytes);
    out.append(bytes, 2);
}

void putLe32(QByteArray &out, std::uint32_t v)
{
    char bytes[4];
    qToLittleEndian(v, bytes);
    out.append(bytes, 4);
}

bool writeAll(QIODevice &device, const QByteArray &bytes)
{
    // A failed write returns -1, which differs from the size too, so errors and short writes both
    // give false.
    return device.write(bytes) == bytes.size();
}

} // namespace

bool writeBmp(const QImage &raster, QIODevice &device)
{
    const QImage image =
        raster.format() == QImage::Format_RGB888 ? raster : raster.convertToFormat(QImage::Format_RGB888);
    const std::int64_t width = image.width();
    const std::int64_t height = image.height();
    // Rounds the row's bytes up to a multiple of four: a width of 5 gives 15 bytes and a row of
    // 16, a width of 4 stays at 12.
    const std::int64_t rowLength = (3 * width + 3) / 4 * 4;
    const std::int64_t imageSize = rowLength * height;
    // The header holds these sizes in 32 bits; the 64-bit sum is tested first, since the casts
    // below would silently wrap.
    if (kHeadersSize + imageSize > UINT32_MAX)
        return false;

    QByteArray header;
    header.reserve(kHeadersSize);
    header.append("BM", 2);
    putLe32(header, static_cast<std::uint32_t>(kHeadersSize + imageSize));
    putLe16(header, 0);
    putLe16(header, 0);
    putLe32(header, static_cast<std::uint32_t>(kHeadersSize));
    putLe32(header, 40);
    putLe32(header, static_cast<std::uint32_t>(width));
    putLe32(header, static_cast<std::uint32_t>(height));
    putLe16(header, 1);
    putLe16(header, 24);
    putLe32(header, 0); // no compression
    putLe32(header, static_cast<std::uint32_t>(imageSize));
    putLe32(header, 0); // horizontal resolution
    putLe32(header, 0); // vertical resolution
    putLe32(header, 0); // colours used
    putLe32(header, 0); // important colours
    if (!writeAll(device, header))
        return false;

    // Zeroed once and reused: the loop writes only the first 3 * width bytes, so the padding stays
    // zero in every row.
    QByteArray row(static_cast<qsizetype>(rowLength), '\0');
    for (std::int64_t y = height - 1; y >= 0; --y) {
        const uchar *src = image.constScanLine(static_cast<int>(y));
        char *dst = row.data();
        for (std::int64_t x = 0; x < width; ++x) {
            // RGB888 holds red, green, blue; the file wants blue, green, red.
            dst[3 * x] = static_cast<char>(src[3 * x + 2]);
            dst[3 * x + 1] = static_cast<char>(src[3 * x + 1]);
            dst[3 * x + 2] = static_cast<char>(src[3 * x]);
        }
        if (!writeAll(device, row))
            return false;
    }
    return true;
}

SaveResult saveBmpFile(const QImage &raster, const QString &path, const QList<FileIdentity> &protectedFiles)
{
    return saveFileSafely(
        path, [&raster](QIODevice &device) { return writeBmp(raster, device); }, protectedFiles);
}

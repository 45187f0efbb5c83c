// The BMP writer for any small raster: the size fields match the bytes written, and every pixel
// reads back in blue-green-red order, bottom row first.
#include "stimulus/bmpwriter.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>

// Builds a small image from the input, has writeBmp encode it into memory, then compares the
// header fields and each pixel with that image; a mismatch aborts, which the fuzzer reports as a
// crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int width = data[0] % 70 + 1;
    const int height = data[1] % 70 + 1;
    QImage image(width, height, (data[0] & 0x80) ? QImage::Format_RGB888 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Colours start after the two size bytes and wrap around by the modulo, so even a
            // two-byte input fills the whole image.
            const std::size_t k = 2 + 3 * std::size_t(y * width + x);
            image.setPixel(x, y, qRgb(data[k % size], data[(k + 1) % size], data[(k + 2) % size]));
        }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!writeBmp(image, buffer))
        std::abort();
    const QByteArray b = buffer.data();
    const auto le32 = [&b](int at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    // BMP rows are padded to a multiple of four bytes: width 2 needs 6 bytes and takes 8.
    const qint64 row = (3 * qint64(width) + 3) / 4 * 4;
    if (b.size() != 54 + row * height || le32(2) != quint32(b.size()) || le32(10) != 54 || le32(14) != 40 ||
        le32(18) != quint32(width) || le32(22) != quint32(height) || le32(34) != quint32(row * height))
        std::abort();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The file stores the bottom row first, so y = 0 is looked up in the last stored row,
            // at height - 1.
            const char *p = b.constData() + 54 + (height - 1 - y) * row + 3 * x;
            const QRgb c = image.pixel(x, y);
            if (uchar(p[0]) != qBlue(c) || uchar(p[1]) != qGreen(c) || uchar(p[2]) != qRed(c))
                std::abort();
        }
    return 0;
}

// Build step: writes a PNG's pixels as a C++ array, premultiplied ARGB32 in QImage's byte order,
// so that the program shows its small icon without decoding anything.
// Usage: zelqor_embedicon PNG SIDE OUTPUT.cpp NAME   (fails unless the PNG is SIDE x SIDE)
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: zelqor_embedicon PNG SIDE OUTPUT.cpp NAME\n");
        return 2;
    }
    const int side = QByteArray(argv[2]).toInt();
    QImageReader reader(QString::fromLocal8Bit(argv[1]), "png");
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.width() != side || image.height() != side) {
        std::fprintf(stderr, "zelqor_embedicon: %s: not a %d x %d PNG (%s)\n", argv[1], side, side,
                     qPrintable(reader.errorString()));
        return 1;
    }
    QByteArray out =
        "// Generated at build time from " + QFileInfo(QString::fromLocal8Bit(argv[1])).fileName().toUtf8() + ".\n";
    out += "extern const unsigned char " + QByteArray(argv[4]) + "[] = {";
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width() * 4; ++x)
            out += (x % 16 == 0 ? "\n    " : " ") + QByteArray::number(line[x]) + ',';
    }
    out += "\n};\n";
    QFile file(QString::fromLocal8Bit(argv[3]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size() || !file.flush()) {
        std::fprintf(stderr, "zelqor_embedicon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

// Expected stimulus panels built from the squares' pixel spans, independently of the drawing
// code, and a comparison that names the first pixel that differs.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QTest>

// A square outline by its inclusive pixel spans; 64-bit so squares may reach far off the panel.
struct Square
{
    qint64 left, top, right, bottom;
};
using Squares = QList<Square>;

// A 400 x 400 panel: white everywhere but on the outlines, optionally framed along its edges.
inline QImage expectedRaster(const Squares &squares, bool framed)
{
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
            bool black = framed && (x == 0 || y == 0 || x == 399 || y == 399);
            for (const Square &s : squares) {
                const bool inColumns = x >= s.left && x <= s.right;
                const bool inRows = y >= s.top && y <= s.bottom;
                if ((inRows && (x == s.left || x == s.right)) || (inColumns && (y == s.top || y == s.bottom)))
                    black = true;
            }
            if (black)
                image.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    return image;
}

// Compares pixel by pixel and names the first difference. On a difference both rasters are
// written as PNG files beside the test's output (its working directory), named in the message,
// so that a person can look at them.
inline bool sameRaster(const QImage &actual, const QImage &expected, const char *label, QByteArray *why)
{
    QString difference;
    if (actual.size() != expected.size()) {
        difference = QStringLiteral("size %1x%2, expected %3x%4")
                         .arg(actual.width())
                         .arg(actual.height())
                         .arg(expected.width())
                         .arg(expected.height());
    } else {
        for (int y = 0; y < expected.height() && difference.isEmpty(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if ((actual.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF)) {
                    difference = QStringLiteral("pixel (%1, %2) is %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(actual.pixel(x, y) & 0xFFFFFF, 6, 16, QChar(u'0'))
                                     .arg(expected.pixel(x, y) & 0xFFFFFF, 6, 16, QChar(u'0'));
                    break;
                }
    }
    if (difference.isEmpty())
        return true;
    QString stem = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *row = QTest::currentDataTag())
        stem += u'-' + QString::fromUtf8(row);
    stem += u'-' + QString::fromUtf8(label);
    stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("_"));
    const QString actualPath = QDir::current().absoluteFilePath(stem + QStringLiteral("-actual.png"));
    const QString expectedPath = QDir::current().absoluteFilePath(stem + QStringLiteral("-expected.png"));
    actual.save(actualPath);
    expected.save(expectedPath);
    *why = QStringLiteral("%1; see %2 and %3").arg(difference, actualPath, expectedPath).toUtf8();
    return false;
}

#define COMPARE_RASTER(actual, expected)                                                                               \
    do {                                                                                                               \
        QByteArray why_;                                                                                               \
        QVERIFY2(sameRaster((actual), (expected), #actual, &why_), why_.constData());                                  \
    } while (false)

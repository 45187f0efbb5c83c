// The X harness of the real-display tests: an xwd dump read as an image, an Xvfb of a test's own
// on a free display, and a server with the environment that runs the program, takes screenshots
// and sends keys through xdotool.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QtEndian>

#include <functional>
#include <utility>

// Reads an xwd dump of a TrueColor screen.
inline QImage parseXwd(const QByteArray &data)
{
    if (data.size() < 100)
        return {};
    auto field = [&](int index) { return qFromBigEndian<quint32>(data.constData() + 4 * index); };
    const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const quint32 bitsPerPixel = field(11), bytesPerLine = field(12);
    const quint32 redMask = field(14), greenMask = field(15), blueMask = field(16), ncolors = field(19);
    // Pixels are packed in bits_per_pixel; rows may carry padding beyond that.
    const quint32 bytesPerPixel = bitsPerPixel / 8;
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || bytesPerLine < bytesPerPixel * width)
        return {};
    const qsizetype pixels = qsizetype(headerSize) + qsizetype(ncolors) * 12;
    if (data.size() < pixels + qsizetype(bytesPerLine) * height)
        return {};
    auto channel = [](quint32 value, quint32 mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return int((value >> shift) & 0xFF);
    };
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const char *line = data.constData() + pixels + qsizetype(y) * bytesPerLine;
        for (quint32 x = 0; x < width; ++x) {
            const uchar *p = reinterpret_cast<const uchar *>(line) + bytesPerPixel * x;
            quint32 v = 0;
            for (quint32 b = 0; b < bytesPerPixel; ++b)
                v |= quint32(p[b]) << (8 * (byteOrder == 0 ? b : bytesPerPixel - 1 - b));
            image.setPixel(int(x), int(y), qRgb(channel(v, redMask), channel(v, greenMask), channel(v, blueMask)));
        }
    }
    return image;
}

// Starts an X server of the test's own with one screen of the size; its display name, or empty.
inline QString startOwnXvfb(QProcess &xvfb, const QString &size)
{
    xvfb.start(QStandardPaths::findExecutable("Xvfb"),
               {"-displayfd", "1", "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset"});
    if (!xvfb.waitForStarted(10000))
        return {};
    QElapsedTimer timer;
    timer.start();
    while (!xvfb.canReadLine() && timer.elapsed() < 15000)
        xvfb.waitForReadyRead(500);
    const QString number = QString::fromLatin1(xvfb.readLine()).trimmed();
    return number.isEmpty() ? QString() : ":" + number;
}

// An X server of a test's own (for tests that need another screen size, or kill the server),
// with the environment that runs the program and the tools on it.
struct OwnServer
{
    OwnServer(const QString &size, QString xwd, QString xdotool) : m_xwd(std::move(xwd)), m_xdotool(std::move(xdotool))
    {
        display = startOwnXvfb(xvfb, size);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("QT_SCALE_FACTOR");
    }
    ~OwnServer()
    {
        xvfb.kill();
        xvfb.waitForFinished(5000);
    }
    QImage shot() const
    {
        QProcess xwd;
        xwd.setProcessEnvironment(env);
        xwd.start(m_xwd, {"-root", "-silent"});
        xwd.waitForFinished(20000);
        return parseXwd(xwd.readAllStandardOutput());
    }
    void keys(const QStringList &names, int delayMs = 60) const
    {
        QProcess xdotool;
        xdotool.setProcessEnvironment(env);
        xdotool.start(m_xdotool, QStringList{"key", "--delay", QString::number(delayMs)} + names);
        xdotool.waitForFinished(20000);
    }
    // Waits for the program's window to be mapped.
    bool windowShown() const
    {
        QProcess xdotool;
        xdotool.setProcessEnvironment(env);
        xdotool.start(m_xdotool, {"search", "--sync", "--onlyvisible", "--name", "Zelqor"});
        return xdotool.waitForFinished(20000) && xdotool.exitCode() == 0;
    }
    // Screenshots until one satisfies the condition or the time is up; the last one.
    QImage until(const std::function<bool(const QImage &)> &condition) const
    {
        QElapsedTimer timer;
        timer.start();
        QImage image = shot();
        // Generous: a loaded machine (the sanitizer build, tests in parallel) can take seconds to
        // show a display, and a condition that holds returns at once.
        while (!condition(image) && timer.elapsed() < 30000) {
            QTest::qWait(40);
            image = shot();
        }
        return image;
    }

    QProcess xvfb;
    QString display;
    QProcessEnvironment env;

private:
    QString m_xwd, m_xdotool;
};

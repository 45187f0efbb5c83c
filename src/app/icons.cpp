#include "icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <array>
#include <iterator>

// The small icon's pixels, 48 x 48, made from its PNG by the build.
extern const unsigned char kProgramIcon48[];

namespace {

// An icon's pixmap in the mode asked for: disabled and selected looks come from the style, as for
// any icon made of pixmaps.
QPixmap inMode(const QPixmap &pixmap, QIcon::Mode mode)
{
    if (mode == QIcon::Normal || pixmap.isNull())
        return pixmap;
    QStyleOption option;
    option.palette = QGuiApplication::palette();
    const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
    return generated.isNull() ? pixmap : generated;
}

// Draws the cross into the rectangle, in a 16 x 16 design scaled to it.
void paintCloseGlyph(QPainter *painter, const QRect &rect)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(rect.topLeft());
    painter->scale(rect.width() / 16.0, rect.height() / 16.0);
    painter->setPen(QPen(QColor(48, 48, 48), 2.0, Qt::SolidLine, Qt::RoundCap));
    painter->drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
    painter->drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
    painter->restore();
}

// The close button's glyph, drawn for the size asked for.
class CloseGlyph : public QIconEngine
{
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        paintCloseGlyph(painter, rect);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        if (size.isEmpty())
            return QPixmap();
        return inMode(QPixmap::fromImage(drawnCloseGlyph(size)), mode);
    }

    QIconEngine *clone() const override { return new CloseGlyph; }
};

// The program's icon, from the file that fits the size asked for, read when a size is first asked
// for. It lists the 48 pixel size only: on X11 Qt decodes every size an icon lists to put
// it into the window's _NET_WM_ICON, and 48 is what title bars, task bars and window switchers
// draw (scaled down where they draw less); the larger sizes are the installed theme icons', which
// the desktop finds through the desktop entry. A larger size asked for comes from the 256 file.
class ProgramIcon : public QIconEngine
{
public:
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(48, 48)}; }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = kFiles[fileFor(size)].side;
        return QSize(side, side).scaled(size.boundedTo(QSize(side, side)), Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        if (size.isEmpty())
            return QPixmap();
        QPixmap &decoded = m_decoded[fileFor(size)];
        if (decoded.isNull())
            decoded = decode(kFiles[fileFor(size)]);
        QPixmap pixmap = decoded;
        if (pixmap.width() > size.width() || pixmap.height() > size.height())
            pixmap = pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return inMode(pixmap, mode);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device()->devicePixelRatioF();
        QPixmap pixmap = this->pixmap(rect.size() * ratio, mode, state);
        pixmap.setDevicePixelRatio(ratio);
        QRect target(QPoint(0, 0), pixmap.deviceIndependentSize().toSize());
        target.moveCenter(rect.center());
        painter->drawPixmap(target, pixmap);
    }

    QIconEngine *clone() const override { return new ProgramIcon(*this); }

private:
    struct File
    {
        int side;
        const uchar *pixels; // compiled in (premultiplied ARGB32), else
        const char *path;    // a PNG among the resources
    };
    static constexpr File kFiles[] = {{48, kProgramIcon48, nullptr},
                                      {256, nullptr, ":/icons/org.zelqor.zelqor-256.png"}};

    // The small size as it stands. The large one by Qt's own PNG reader: without format detection
    // no image plugin is loaded to be asked whether it reads the file, which costs several times
    // the decoding.
    static QPixmap decode(const File &file)
    {
        if (file.pixels)
            return QPixmap::fromImage(
                QImage(file.pixels, file.side, file.side, file.side * 4, QImage::Format_ARGB32_Premultiplied));
        QImageReader reader(QLatin1String(file.path), "png");
        reader.setAutoDetectImageFormat(false);
        return QPixmap::fromImage(reader.read());
    }

    // The smallest file that covers the size, else the largest.
    static std::size_t fileFor(const QSize &size)
    {
        const int side = std::max(size.width(), size.height());
        for (std::size_t k = 0; k < std::size(kFiles); ++k)
            if (kFiles[k].side >= side)
                return k;
        return std::size(kFiles) - 1;
    }

    std::array<QPixmap, std::size(kFiles)> m_decoded;
};

} // namespace

QImage drawnCloseGlyph(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintCloseGlyph(&painter, QRect(QPoint(0, 0), size));
    return image;
}

QIcon closeGlyph()
{
    return QIcon(new CloseGlyph);
}

QIcon programIcon()
{
    return QIcon(new ProgramIcon);
}

void setProgramIcon(QWidget *window)
{
    window->setWindowIcon(programIcon());
}

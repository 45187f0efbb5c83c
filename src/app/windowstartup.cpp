#include "windowstartup.h"

#include "closeglyph.h"

#include <QApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <array>
#include <iterator>

const QFontMetrics &TextWidths::metrics(const QFont &font)
{
    auto it = std::find_if(m_metrics.begin(), m_metrics.end(), [&font](const auto &m) { return m.first == font; });
    if (it == m_metrics.end())
        it = m_metrics.insert(m_metrics.end(), {font, QFontMetrics(font)});
    return it->second;
}

TextWidths::Box TextWidths::inkBox(const QFont &font, const QString &text)
{
    const QFontMetrics &m = metrics(font);
    const QRect ink = m.tightBoundingRect(text);
    Box box;
    box.overhang = std::max(0, -ink.left());
    box.width = std::max(m.horizontalAdvance(text), ink.right() + 1);
    box.height = std::max(m.ascent() + ink.bottom() + 1, 0);
    return box;
}

void fitWidthToText(QLabel *label, TextWidths &widths)
{
    label->resize(std::max(label->width(), widths.of(label->font(), label->text())), label->height());
}

void fitToText(QLabel *label, TextWidths &widths)
{
    const TextWidths::Box box = widths.inkBox(label->font(), label->text());
    // A label's indent moves a text aligned to its top-left corner right and down alike.
    if (box.overhang > 0) {
        label->setIndent(box.overhang);
        label->move(label->pos() - QPoint(box.overhang, box.overhang));
    }
    label->resize(std::max(label->width(), box.overhang + box.width),
                  std::max(label->height(), box.overhang + box.height));
}

// The small icon's pixels, 48 x 48, made from its PNG by the build, and the close glyph's at 16.
extern const unsigned char kProgramIcon48[];
extern const unsigned char kCloseGlyph16[];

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

// The close button's glyph, drawn here rather than looked up in the desktop's icon theme, which
// is the slowest thing a start-up could do for sixteen pixels. It is drawn when a size is asked
// for, so only the screen's own scale is ever drawn; the size a screen of scale 1 asks for was
// drawn by the build, so that stroking its cross (and the maths library's tables that it reads)
// waits until another scale is asked for.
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
        const QPixmap pixmap =
            size == QSize(kCloseGlyphSide, kCloseGlyphSide)
                ? QPixmap::fromImage(QImage(kCloseGlyph16, kCloseGlyphSide, kCloseGlyphSide, kCloseGlyphSide * 4,
                                            QImage::Format_ARGB32_Premultiplied))
                : QPixmap::fromImage(drawnCloseGlyph(size));
        return inMode(pixmap, mode);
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

#include "windowstartup.h"

#include <QApplication>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

int TextWidths::of(const QFont &font, const QString &text)
{
    auto it = std::find_if(m_metrics.begin(), m_metrics.end(), [&font](const auto &m) { return m.first == font; });
    if (it == m_metrics.end())
        it = m_metrics.insert(m_metrics.end(), {font, QFontMetrics(font)});
    return it->second.horizontalAdvance(text);
}

void fitWidthToText(QLabel *label, TextWidths &widths)
{
    label->resize(std::max(label->width(), widths.of(label->font(), label->text())), label->height());
}

namespace {

// The close button's glyph, drawn here rather than looked up in the desktop's icon theme, which
// is the slowest thing a start-up could do for sixteen pixels. It is drawn when a size is asked
// for, so only the screen's own scale is ever drawn.
class CloseGlyph : public QIconEngine
{
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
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

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (size.isEmpty())
            return QPixmap();
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), QIcon::Normal, state);
        painter.end();
        if (mode == QIcon::Normal)
            return pixmap;
        // Disabled and selected looks come from the style, as for any icon made of pixmaps.
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        return generated.isNull() ? pixmap : generated;
    }

    QIconEngine *clone() const override { return new CloseGlyph; }
};

} // namespace

QIcon closeGlyph()
{
    return QIcon(new CloseGlyph);
}

void setProgramIcon(QWidget *window)
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/org.zelqor.zelqor-48.png"));
    icon.addFile(QStringLiteral(":/icons/org.zelqor.zelqor-256.png"));
    window->setWindowIcon(icon);
}

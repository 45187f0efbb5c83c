#include "summaryplot.h"

#include "common/programfont.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMarginLeft = 64;
constexpr int kMarginRight = 16;
constexpr int kMarginTop = 30;
constexpr int kMarginBottom = 44;
constexpr int kMarkerRadius = 4;

// A step of 1, 2 or 5 times a power of ten that gives about `target` ticks over the span.
double tickStep(double span, int target)
{
    const double raw = span / std::max(1, target);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    return 10 * power;
}

QString tickText(double value)
{
    return QString::number(value, 'g', 10);
}

} // namespace

int PlotScale::column(double trial) const
{
    return area.left() + int(std::lround((trial - xMin) / (xMax - xMin) * (area.width() - 1)));
}

int PlotScale::row(double size) const
{
    return area.bottom() - int(std::lround((size - yMin) / (yMax - yMin) * (area.height() - 1)));
}

QColor markerColour(int startIndex)
{
    static const QColor colours[] = {QColor(20, 90, 200), QColor(210, 50, 40), QColor(150, 60, 170),
                                     QColor(220, 140, 0)};
    return colours[startIndex % 4];
}

QList<PlotPanel> layoutPlot(const QList<SummaryLine> &lines, QSize size)
{
    QList<PlotPanel> panels;
    for (const SummaryLine &line : lines) {
        if (line.startSize)
            continue;
        PlotPanel panel;
        panel.all = line;
        for (const RecordedTrial &t : line.trials)
            if (!panel.startSizes.contains(t.startSize))
                panel.startSizes.append(t.startSize);
        std::sort(panel.startSizes.begin(), panel.startSizes.end());
        panels.append(panel);
    }
    if (panels.isEmpty())
        return panels;
    const int count = int(panels.size());
    const int columns = int(std::ceil(std::sqrt(double(count))));
    const int rows = (count + columns - 1) / columns;
    const int width = size.width() / columns;
    const int height = size.height() / rows;
    for (int k = 0; k < count; ++k) {
        PlotPanel &p = panels[k];
        p.frame = QRect((k % columns) * width, (k / columns) * height, width, height);
        PlotScale &s = p.scale;
        s.area = p.frame.adjusted(kMarginLeft, kMarginTop, -kMarginRight, -kMarginBottom);
        int lastTrial = 1;
        double low = p.all.testSide, high = p.all.testSide;
        low = std::min(low, p.all.pse);
        high = std::max(high, p.all.pse);
        for (const RecordedTrial &t : p.all.trials) {
            lastTrial = std::max(lastTrial, t.trial);
            low = std::min(low, double(*t.adjustedSize));
            high = std::max(high, double(*t.adjustedSize));
        }
        const double pad = std::max(1.0, (high - low) * 0.08);
        s.xMin = 0.5;
        s.xMax = lastTrial + 0.5;
        s.yMin = low - pad;
        s.yMax = high + pad;
    }
    return panels;
}

QImage drawPlot(const QList<SummaryLine> &lines, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Lines and markers without smoothing, so that they sit on whole pixels; text is smoothed.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QFont labelFont = programFont(13);
    const QFont titleFont = programFont(15);
    const QFontMetrics metrics(labelFont);

    for (const PlotPanel &p : layoutPlot(lines, size)) {
        const PlotScale &s = p.scale;
        const QRect &a = s.area;
        if (a.width() < 10 || a.height() < 10)
            continue;

        // Title.
        painter.setPen(Qt::black);
        painter.setFont(titleFont);
        const QString who = p.all.participant.isEmpty() ? QStringLiteral("(no ID)") : p.all.participant;
        painter.drawText(
            QRect(p.frame.left() + kMarginLeft, p.frame.top() + 4, p.frame.width() - kMarginLeft, 22),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QStringLiteral("%1 — test %2 px, inducing %3 px").arg(who).arg(p.all.testSide).arg(p.all.inducingSide));

        // Axes with ticks and numbers.
        painter.setFont(labelFont);
        painter.drawLine(a.left() - 1, a.top(), a.left() - 1, a.bottom() + 1);
        painter.drawLine(a.left() - 1, a.bottom() + 1, a.right(), a.bottom() + 1);
        const double yStep = tickStep(s.yMax - s.yMin, std::max(2, a.height() / 50));
        for (double v = std::ceil(s.yMin / yStep) * yStep; v <= s.yMax; v += yStep) {
            const int y = s.row(v);
            painter.drawLine(a.left() - 5, y, a.left() - 2, y);
            painter.drawText(QRect(p.frame.left(), y - 8, kMarginLeft - 8, 16), Qt::AlignRight | Qt::AlignVCenter,
                             tickText(v));
        }
        const double xStep = std::max(1.0, tickStep(s.xMax - s.xMin, std::max(2, a.width() / 60)));
        for (double t = std::max(1.0, std::ceil(s.xMin / xStep) * xStep); t <= s.xMax; t += xStep) {
            const int x = s.column(t);
            painter.drawLine(x, a.bottom() + 2, x, a.bottom() + 5);
            painter.drawText(QRect(x - 30, a.bottom() + 6, 60, 16), Qt::AlignHCenter | Qt::AlignTop, tickText(t));
        }
        painter.drawText(QRect(a.left(), a.bottom() + 22, a.width(), 18), Qt::AlignHCenter, QStringLiteral("trial"));
        painter.save();
        painter.translate(p.frame.left() + 12, a.center().y());
        painter.rotate(-90);
        painter.drawText(QRect(-a.height() / 2, -9, a.height(), 18), Qt::AlignHCenter,
                         QStringLiteral("adjusted size (px)"));
        painter.restore();

        // The test side and the PSE, then the trials over them.
        painter.setPen(QPen(kTestSideColour, 1));
        painter.drawLine(a.left(), s.row(p.all.testSide), a.right(), s.row(p.all.testSide));
        painter.setPen(QPen(kPseColour, 1));
        painter.drawLine(a.left(), s.row(p.all.pse), a.right(), s.row(p.all.pse));
        for (const RecordedTrial &t : p.all.trials) {
            const int index = int(p.startSizes.indexOf(t.startSize));
            const QColor colour = markerColour(index);
            const QPoint c(s.column(t.trial), s.row(*t.adjustedSize));
            painter.setPen(colour);
            painter.setBrush(colour);
            const QRect box(c.x() - kMarkerRadius, c.y() - kMarkerRadius, 2 * kMarkerRadius + 1, 2 * kMarkerRadius + 1);
            if (index % 2 == 0)
                painter.drawEllipse(box);
            else
                painter.drawRect(box.adjusted(0, 0, -1, -1));
        }
        painter.setBrush(Qt::NoBrush);

        // Legend, top right inside the plot area.
        QStringList entries;
        QList<QColor> colours;
        for (int k = 0; k < p.startSizes.size(); ++k) {
            entries << QStringLiteral("start %1 px").arg(p.startSizes[k]);
            colours << markerColour(k);
        }
        entries << QStringLiteral("test side") << QStringLiteral("PSE %1").arg(p.all.pse, 0, 'f', 2);
        colours << kTestSideColour << kPseColour;
        int widest = 0;
        for (const QString &e : entries)
            widest = std::max(widest, metrics.horizontalAdvance(e));
        int y = a.top() + 4;
        const int x = a.right() - widest - 28;
        for (int k = 0; k < entries.size(); ++k) {
            painter.setPen(colours[k]);
            if (k < p.startSizes.size()) {
                painter.setBrush(colours[k]);
                if (k % 2 == 0)
                    painter.drawEllipse(QRect(x, y + 4, 7, 7));
                else
                    painter.drawRect(QRect(x, y + 4, 6, 6));
                painter.setBrush(Qt::NoBrush);
            } else {
                painter.drawLine(x - 2, y + 8, x + 9, y + 8);
            }
            painter.setPen(Qt::black);
            painter.drawText(QRect(x + 16, y, widest + 8, 16), Qt::AlignLeft | Qt::AlignVCenter, entries[k]);
            y += 17;
        }
    }
    return image;
}

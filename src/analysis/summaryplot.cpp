#include "summaryplot.h"

#include "common/programfont.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kMarginLeft = 64;
constexpr int kMarginRight = 10;
constexpr int kMarginTop = 30;
constexpr int kMarginBottom = 44;
constexpr int kLegendGap = 12;   // between the plot area and its legend
constexpr int kLegendLine = 17;  // the height of a legend entry
constexpr int kLegendGlyph = 28; // a legend entry's marker and the gap to its text
constexpr int kMarkerRadius = 4;
constexpr int kParticipantRadius = 3;
constexpr int kParticipantSpread = 16; // the widest spread of one line's participants, in pixels
constexpr int kErrorBarCap = 4;
constexpr int kLabelFontPx = 13, kTitleFontPx = 15;
// The least plot area in which the ticks, their numbers and the marks can be told apart.
constexpr int kMinAreaWidth = 100, kMinAreaHeight = 80;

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
    // A tick reached by adding steps may be off by a rounding error: 0.30000000000000004.
    return QString::number(std::abs(value) < 1e-9 ? 0.0 : value, 'g', 6);
}

QString percentText(double level)
{
    // As many digits as the table gives the level, so that 0.99999 is not "100 %".
    return QStringLiteral("%1 %").arg(QString::number(100 * level, 'g', 6));
}

// The range of the values, padded so that no mark sits on the frame.
void setRange(double low, double high, double minimumPad, double *min, double *max)
{
    const double pad = std::max(minimumPad, (high - low) * 0.08);
    *min = low - pad;
    *max = high + pad;
}

void drawValueAxis(QPainter &painter, const PlotScale &s, int labelRight, const QString &label, int labelX)
{
    const QRect &a = s.area;
    painter.setPen(Qt::black);
    painter.drawLine(a.left() - 1, a.top(), a.left() - 1, a.bottom() + 1);
    const double step = tickStep(s.yMax - s.yMin, std::max(2, a.height() / 50));
    for (double v = std::ceil(s.yMin / step) * step; v <= s.yMax; v += step) {
        const int y = s.row(v);
        painter.drawLine(a.left() - 5, y, a.left() - 2, y);
        painter.drawText(QRect(labelRight - 200, y - 8, 200, 16), Qt::AlignRight | Qt::AlignVCenter, tickText(v));
    }
    painter.save();
    painter.translate(labelX, a.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-a.height(), -9, 2 * a.height(), 18), Qt::AlignHCenter, label);
    painter.restore();
}

void drawAlongAxis(QPainter &painter, const PlotScale &s, const QList<double> &ticks, const QString &label)
{
    const QRect &a = s.area;
    painter.setPen(Qt::black);
    painter.drawLine(a.left() - 1, a.bottom() + 1, a.right(), a.bottom() + 1);
    for (const double t : ticks) {
        const int x = s.column(t);
        painter.drawLine(x, a.bottom() + 2, x, a.bottom() + 5);
        painter.drawText(QRect(x - 30, a.bottom() + 6, 60, 16), Qt::AlignHCenter | Qt::AlignTop, tickText(t));
    }
    painter.drawText(QRect(a.left() - 40, a.bottom() + 22, a.width() + 80, 18), Qt::AlignHCenter, label);
}

QList<double> regularTicks(double min, double max, int target, double minimumStep)
{
    const double step = std::max(minimumStep, tickStep(max - min, target));
    QList<double> ticks;
    for (double t = std::ceil(min / step) * step; t <= max; t += step)
        ticks << t;
    return ticks;
}

void drawMarker(QPainter &painter, QPoint c, int shape, int radius, const QColor &colour)
{
    painter.setPen(colour);
    painter.setBrush(colour);
    const QRect box(c.x() - radius, c.y() - radius, 2 * radius + 1, 2 * radius + 1);
    switch (shape % 4) {
    case 0:
        painter.drawEllipse(box);
        break;
    case 1:
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        break;
    case 2:
        painter.drawPolygon(QPolygon{QPoint(c.x(), c.y() - radius - 1), QPoint(c.x() + radius + 1, c.y() + radius),
                                     QPoint(c.x() - radius - 1, c.y() + radius)});
        break;
    default:
        painter.drawPolygon(QPolygon{QPoint(c.x(), c.y() - radius - 1), QPoint(c.x() + radius + 1, c.y()),
                                     QPoint(c.x(), c.y() + radius + 1), QPoint(c.x() - radius - 1, c.y())});
        break;
    }
    painter.setBrush(Qt::NoBrush);
}

// A legend entry: what it draws beside its text.
struct LegendEntry
{
    enum Kind { Marker, Line, ErrorBar } kind;
    QColor colour;
    int shape = 0;
    QString text;
};

int legendWidth(const QList<LegendEntry> &entries)
{
    const QFontMetrics metrics(programFont(kLabelFontPx));
    int widest = 0;
    for (const LegendEntry &e : entries)
        widest = std::max(widest, metrics.horizontalAdvance(e.text));
    return kLegendGlyph + widest + 4;
}

void drawLegend(QPainter &painter, const QRect &box, const QList<LegendEntry> &entries)
{
    int y = box.top();
    const int x = box.left() + 4;
    for (const LegendEntry &e : entries) {
        const int middle = y + kLegendLine / 2;
        switch (e.kind) {
        case LegendEntry::Marker:
            drawMarker(painter, QPoint(x + 6, middle), e.shape, 3, e.colour);
            break;
        case LegendEntry::Line:
            painter.setPen(e.colour);
            painter.drawLine(x, middle, x + 13, middle);
            break;
        case LegendEntry::ErrorBar:
            painter.setPen(e.colour);
            painter.drawLine(x + 6, middle - 6, x + 6, middle + 6);
            painter.drawLine(x + 3, middle - 6, x + 9, middle - 6);
            painter.drawLine(x + 3, middle + 6, x + 9, middle + 6);
            break;
        }
        painter.setPen(Qt::black);
        painter.drawText(QRect(x + kLegendGlyph - 4, y, box.right() - x, kLegendLine),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, e.text);
        y += kLegendLine;
    }
}

QList<LegendEntry> panelLegend(const PlotPanel &p)
{
    QList<LegendEntry> entries;
    for (int k = 0; k < p.startSizes.size(); ++k)
        entries.append({LegendEntry::Marker, markerColour(k), k, QStringLiteral("start %1 px").arg(p.startSizes[k])});
    entries.append({LegendEntry::Line, kTestSideColour, 0, QStringLiteral("test side")});
    entries.append({LegendEntry::Line, kPseColour, 0, QStringLiteral("PSE %1").arg(p.all.pse, 0, 'f', 2)});
    return entries;
}

QString seriesText(const AcrossSeries &s, bool positionsDiffer)
{
    QString text = QStringLiteral("test %1 px").arg(s.testSide);
    if (positionsDiffer)
        text += s.testOnRight ? QStringLiteral(", right") : QStringLiteral(", left");
    return text;
}

QList<LegendEntry> acrossLegend(const AcrossPlot &plot, double level)
{
    const bool positionsDiffer = std::any_of(plot.series.begin(), plot.series.end(), [&](const AcrossSeries &s) {
        return s.testOnRight != plot.series.first().testOnRight;
    });
    QList<LegendEntry> entries;
    for (int k = 0; k < plot.series.size(); ++k)
        entries.append({LegendEntry::Marker, plot.series[k].colour, k, seriesText(plot.series[k], positionsDiffer)});
    // One line's participants in its own faint colour; several lines' in a neutral one.
    const QColor participant = plot.series.size() == 1 ? plot.series.first().colour : QColor(60, 60, 60);
    entries.append({LegendEntry::Marker, faintColour(participant), 0, QStringLiteral("a participant")});
    entries.append({LegendEntry::ErrorBar, Qt::black, 0, QStringLiteral("%1 CI").arg(percentText(level))});
    entries.append({LegendEntry::Line, kTestSideColour, 0,
                    plot.quantity == PlotQuantity::Pse ? QStringLiteral("test side") : QStringLiteral("no illusion")});
    return entries;
}

double levelOf(const QList<AcrossLine> &lines)
{
    return lines.isEmpty() ? 0.95 : lines.first().level;
}

} // namespace

int PlotScale::column(double x) const
{
    return area.left() + int(std::lround((x - xMin) / (xMax - xMin) * (area.width() - 1)));
}

int PlotScale::row(double y) const
{
    return area.bottom() - int(std::lround((y - yMin) / (yMax - yMin) * (area.height() - 1)));
}

QColor markerColour(int index)
{
    static const QColor colours[] = {QColor(20, 90, 200), QColor(210, 50, 40), QColor(150, 60, 170),
                                     QColor(220, 140, 0)};
    return colours[index % 4];
}

QColor faintColour(const QColor &colour)
{
    // A third of the colour over white: seen, but behind the means.
    auto faint = [](int c) { return 255 - (255 - c) * 35 / 100; };
    return QColor(faint(colour.red()), faint(colour.green()), faint(colour.blue()));
}

namespace {

QList<PlotPanel> panelsOf(const QList<SummaryLine> &lines)
{
    QList<PlotPanel> panels;
    for (const SummaryLine &line : lines) {
        if (line.startSize)
            continue;
        PlotPanel panel;
        panel.all = line;
        panel.startSizes = line.startSizes;
        panels.append(panel);
    }
    return panels;
}

int widestLegend(const QList<PlotPanel> &panels)
{
    int widest = 0;
    for (const PlotPanel &p : panels)
        widest = std::max(widest, legendWidth(panelLegend(p)));
    return widest;
}

QSize minimumPanelSize(const QList<PlotPanel> &panels)
{
    int legendHeight = 0;
    for (const PlotPanel &p : panels)
        legendHeight = std::max(legendHeight, kLegendLine * int(panelLegend(p).size()));
    return QSize(kMarginLeft + kMinAreaWidth + kLegendGap + widestLegend(panels) + kMarginRight,
                 kMarginTop + std::max(kMinAreaHeight, legendHeight) + kMarginBottom);
}

int squareColumns(int count)
{
    return int(std::ceil(std::sqrt(double(count))));
}

int rowsFor(int count, int columns)
{
    return (count + columns - 1) / columns;
}

} // namespace

QSize minimumPanelSize(const QList<SummaryLine> &lines)
{
    return minimumPanelSize(panelsOf(lines));
}

std::optional<PanelGrid> panelGrid(int count, QSize size, QSize panel)
{
    if (count < 1)
        return PanelGrid{};
    auto fits = [&](int columns) {
        return size.width() / columns >= panel.width() && size.height() / rowsFor(count, columns) >= panel.height();
    };
    if (fits(squareColumns(count)))
        return PanelGrid{squareColumns(count), rowsFor(count, squareColumns(count))};
    std::optional<PanelGrid> best;
    double bestRoom = 0;
    for (int columns = 1; columns <= count; ++columns) {
        if (!fits(columns))
            continue;
        const int rows = rowsFor(count, columns);
        const double room =
            std::min(double(size.width() / columns) / panel.width(), double(size.height() / rows) / panel.height());
        if (!best || room > bestRoom) {
            best = PanelGrid{columns, rows};
            bestRoom = room;
        }
    }
    return best;
}

QSize neededPlotSize(const QList<SummaryLine> &lines, QSize size)
{
    const QList<PlotPanel> panels = panelsOf(lines);
    const int count = int(panels.size());
    if (count == 0)
        return size;
    const QSize panel = minimumPanelSize(panels);
    if (panelGrid(count, size, panel))
        return size;
    auto grown = [&](int columns) {
        return size.expandedTo(QSize(columns * panel.width(), rowsFor(count, columns) * panel.height()));
    };
    // The squarest grid, grown; where that is too large for a picture, the grid that fits in the
    // smallest one.
    const QSize square = grown(squareColumns(count));
    if (square.width() <= kMaxPlotSide && square.height() <= kMaxPlotSide)
        return square;
    QSize smallest = square;
    for (int columns = 1; columns <= count; ++columns) {
        const QSize s = grown(columns);
        const bool fits = s.width() <= kMaxPlotSide && s.height() <= kMaxPlotSide;
        const bool smallestFits = smallest.width() <= kMaxPlotSide && smallest.height() <= kMaxPlotSide;
        if ((fits && !smallestFits) ||
            (fits == smallestFits && qint64(s.width()) * s.height() < qint64(smallest.width()) * smallest.height()))
            smallest = s;
    }
    return smallest;
}

QList<PlotPanel> layoutPlot(const QList<SummaryLine> &lines, QSize size)
{
    QList<PlotPanel> panels = panelsOf(lines);
    if (panels.isEmpty())
        return panels;

    // One size scale for every panel, so that panels compare at a glance; one legend width, so
    // that their plot areas line up.
    double low = panels.first().all.condition.testSide, high = low;
    for (const PlotPanel &p : std::as_const(panels)) {
        low = std::min({low, double(p.all.condition.testSide), p.all.pse});
        high = std::max({high, double(p.all.condition.testSide), p.all.pse});
        for (const GroupTrial &t : p.all.trials) {
            low = std::min(low, double(t.adjustedSize));
            high = std::max(high, double(t.adjustedSize));
        }
    }
    const int widest = widestLegend(panels);
    double yMin = 0, yMax = 1;
    setRange(low, high, 1.0, &yMin, &yMax);

    const int count = int(panels.size());
    const auto grid = panelGrid(count, size, minimumPanelSize(panels));
    const int columns = grid ? grid->columns : squareColumns(count);
    const int rows = grid ? grid->rows : rowsFor(count, columns);
    const int width = size.width() / columns;
    const int height = size.height() / rows;
    for (int k = 0; k < count; ++k) {
        PlotPanel &p = panels[k];
        p.frame = QRect((k % columns) * width, (k / columns) * height, width, height);
        PlotScale &s = p.scale;
        s.area = p.frame.adjusted(kMarginLeft, kMarginTop, -(kMarginRight + kLegendGap + widest), -kMarginBottom);
        p.legend = QRect(s.area.right() + kLegendGap, s.area.top(), widest, kLegendLine * int(panelLegend(p).size()));
        int lastTrial = 1;
        for (const GroupTrial &t : p.all.trials)
            lastTrial = std::max(lastTrial, t.trial);
        s.xMin = 0.5;
        s.xMax = lastTrial + 0.5;
        s.yMin = yMin;
        s.yMax = yMax;
    }
    return panels;
}

void drawPlot(QPainter &painter, const QList<SummaryLine> &lines, QSize size)
{
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    // Lines and markers without smoothing, so that they sit on whole pixels; text is smoothed.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QFont labelFont = programFont(kLabelFontPx);
    const QFont titleFont = programFont(kTitleFontPx);

    for (const PlotPanel &p : layoutPlot(lines, size)) {
        const PlotScale &s = p.scale;
        const QRect &a = s.area;
        if (a.width() < 10 || a.height() < 10)
            continue;

        painter.setPen(Qt::black);
        painter.setFont(titleFont);
        const QString who = p.all.participant.isEmpty() ? QStringLiteral("(no ID)") : p.all.participant;
        const SummaryCondition &c = p.all.condition;
        QString what = QStringLiteral("test %1 px, inducing %2 px").arg(c.testSide).arg(c.inducingSide);
        if (c.testOnRight)
            what += QStringLiteral(", test right");
        if (!c.name.isEmpty())
            what = c.name + QStringLiteral(": ") + what;
        painter.drawText(QRect(p.frame.left() + kMarginLeft, p.frame.top() + 4, p.frame.width() - kMarginLeft, 22),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QStringLiteral("%1 — %2").arg(who, what));

        painter.setFont(labelFont);
        drawValueAxis(painter, s, a.left() - 8, QStringLiteral("adjusted size (px)"), p.frame.left() + 12);
        drawAlongAxis(painter, s, regularTicks(std::max(1.0, s.xMin), s.xMax, std::max(2, a.width() / 45), 1.0),
                      QStringLiteral("trial (number in the session)"));

        // The test side and the PSE, then the trials over them.
        painter.setPen(QPen(kTestSideColour, 1));
        painter.drawLine(a.left(), s.row(c.testSide), a.right(), s.row(c.testSide));
        painter.setPen(QPen(kPseColour, 1));
        painter.drawLine(a.left(), s.row(p.all.pse), a.right(), s.row(p.all.pse));
        for (const GroupTrial &t : p.all.trials) {
            const int index = int(p.startSizes.indexOf(t.startSize));
            drawMarker(painter, QPoint(s.column(t.trial), s.row(t.adjustedSize)), index % 2, kMarkerRadius,
                       markerColour(index));
        }
        drawLegend(painter, p.legend, panelLegend(p));
    }
}

QImage drawPlot(const QList<SummaryLine> &lines, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    drawPlot(painter, lines, size);
    painter.end();
    return image;
}

double plottedValue(const AcrossLine &line, PlotQuantity quantity)
{
    return quantity == PlotQuantity::Pse ? line.pse : line.magnitudePercent.value_or(0);
}

std::optional<std::pair<double, double>> plottedInterval(const AcrossLine &line, PlotQuantity quantity)
{
    if (!line.pseCiLow || !line.pseCiHigh)
        return std::nullopt;
    if (quantity == PlotQuantity::Pse)
        return std::pair{*line.pseCiLow, *line.pseCiHigh};
    if (line.condition.testSide == 0)
        return std::nullopt;
    const double side = line.condition.testSide;
    return std::pair{100.0 * *line.constantErrorCiLow / side, 100.0 * *line.constantErrorCiHigh / side};
}

double plottedParticipantValue(const AcrossLine &line, double pse, PlotQuantity quantity)
{
    if (quantity == PlotQuantity::Pse || line.condition.testSide == 0)
        return pse;
    return 100.0 * (pse - line.condition.testSide) / line.condition.testSide;
}

int participantOffset(int k, int n)
{
    if (n < 2)
        return 0;
    const double step = std::min(3.0, double(kParticipantSpread) / (n - 1));
    return int(std::lround((k - (n - 1) / 2.0) * step));
}

AcrossPlot layoutAcrossPlot(const QList<AcrossLine> &lines, PlotQuantity quantity, QSize size)
{
    AcrossPlot plot;
    plot.quantity = quantity;
    for (const AcrossLine &line : lines) {
        if (quantity == PlotQuantity::ConstantErrorPercent && !line.magnitudePercent)
            continue;
        auto it = std::find_if(plot.series.begin(), plot.series.end(), [&](const AcrossSeries &s) {
            return s.testSide == line.condition.testSide && s.testOnRight == line.condition.testOnRight;
        });
        if (it == plot.series.end()) {
            plot.series.append(
                {line.condition.testSide, line.condition.testOnRight, markerColour(int(plot.series.size())), {}});
            it = plot.series.end() - 1;
        }
        it->points.append(line);
        const double reference = quantity == PlotQuantity::Pse ? line.condition.testSide : 0.0;
        if (!plot.references.contains(reference))
            plot.references.append(reference);
    }
    for (AcrossSeries &s : plot.series)
        std::stable_sort(s.points.begin(), s.points.end(), [](const AcrossLine &a, const AcrossLine &b) {
            return a.condition.inducingSide < b.condition.inducingSide;
        });

    const int widest = legendWidth(acrossLegend(plot, levelOf(lines)));
    PlotScale &s = plot.scale;
    s.area = QRect(QPoint(0, 0), size)
                 .adjusted(kMarginLeft + 8, kMarginTop + 8, -(kMarginRight + kLegendGap + widest), -kMarginBottom - 4);
    plot.legend = QRect(s.area.right() + kLegendGap, s.area.top(), widest,
                        kLegendLine * int(acrossLegend(plot, levelOf(lines)).size()));
    if (plot.series.isEmpty())
        return plot;

    double xLow = plot.series.first().points.first().condition.inducingSide, xHigh = xLow;
    double yLow = plot.references.first(), yHigh = yLow;
    for (const AcrossSeries &series : plot.series) {
        for (const AcrossLine &line : series.points) {
            xLow = std::min(xLow, double(line.condition.inducingSide));
            xHigh = std::max(xHigh, double(line.condition.inducingSide));
            QList<double> values{plottedValue(line, quantity)};
            if (const auto interval = plottedInterval(line, quantity))
                values << interval->first << interval->second;
            for (const ParticipantPse &p : line.participants)
                values << plottedParticipantValue(line, p.pse, quantity);
            for (const double v : values) {
                yLow = std::min(yLow, v);
                yHigh = std::max(yHigh, v);
            }
        }
    }
    for (const double r : plot.references) {
        yLow = std::min(yLow, r);
        yHigh = std::max(yHigh, r);
    }
    // A single inducing side still gets an axis around it.
    setRange(xLow, xHigh, std::max(5.0, std::abs(xLow) * 0.1), &s.xMin, &s.xMax);
    setRange(yLow, yHigh, quantity == PlotQuantity::Pse ? 1.0 : 2.0, &s.yMin, &s.yMax);
    return plot;
}

QSize neededAcrossPlotSize(const QList<AcrossLine> &lines, PlotQuantity quantity, QSize size)
{
    const AcrossPlot plot = layoutAcrossPlot(lines, quantity, size);
    const QList<LegendEntry> legend = acrossLegend(plot, levelOf(lines));
    const QSize least(kMarginLeft + 8 + kMinAreaWidth + kLegendGap + legendWidth(legend) + kMarginRight,
                      kMarginTop + 8 + std::max(kMinAreaHeight, kLegendLine * int(legend.size())) + kMarginBottom + 4);
    return size.expandedTo(least);
}

void drawAcrossPlot(QPainter &painter, const QList<AcrossLine> &lines, PlotQuantity quantity, QSize size)
{
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const AcrossPlot plot = layoutAcrossPlot(lines, quantity, size);
    const PlotScale &s = plot.scale;
    const QRect &a = s.area;
    if (a.width() < 10 || a.height() < 10)
        return;
    const double level = levelOf(lines);

    int fewest = std::numeric_limits<int>::max(), most = 0;
    for (const AcrossSeries &series : plot.series)
        for (const AcrossLine &line : series.points) {
            fewest = std::min(fewest, line.n);
            most = std::max(most, line.n);
        }
    const QString participants =
        fewest == most ? QStringLiteral("n = %1").arg(most) : QStringLiteral("n = %1 to %2").arg(fewest).arg(most);
    painter.setPen(Qt::black);
    painter.setFont(programFont(kTitleFontPx));
    const QString what = quantity == PlotQuantity::Pse ? QStringLiteral("Mean PSE over participants")
                                                       : QStringLiteral("Mean illusion over participants");
    painter.drawText(
        QRect(a.left(), 6, size.width() - a.left(), 22), Qt::AlignLeft | Qt::AlignVCenter,
        plot.series.isEmpty()
            ? what + QStringLiteral(": nothing to show")
            : QStringLiteral("%1 (%2), %3 confidence intervals").arg(what, participants, percentText(level)));

    painter.setFont(programFont(kLabelFontPx));
    drawValueAxis(painter, s, a.left() - 8,
                  quantity == PlotQuantity::Pse ? QStringLiteral("PSE (px)")
                                                : QStringLiteral("illusion (% of the test side)"),
                  14);
    // Ticks at the inducing sides measured, where they leave room for their numbers.
    QList<double> sides;
    for (const AcrossSeries &series : plot.series)
        for (const AcrossLine &line : series.points)
            if (!sides.contains(line.condition.inducingSide))
                sides << line.condition.inducingSide;
    std::sort(sides.begin(), sides.end());
    bool roomy = !sides.isEmpty();
    for (qsizetype k = 1; k < sides.size(); ++k)
        roomy = roomy && s.column(sides[k]) - s.column(sides[k - 1]) >= 36;
    drawAlongAxis(painter, s, roomy ? sides : regularTicks(s.xMin, s.xMax, std::max(2, a.width() / 60), 0),
                  QStringLiteral("inducing side (px)"));

    painter.setPen(QPen(kTestSideColour, 1));
    for (const double r : plot.references)
        painter.drawLine(a.left(), s.row(r), a.right(), s.row(r));

    for (int k = 0; k < plot.series.size(); ++k) {
        const AcrossSeries &series = plot.series[k];
        // Each participant first, faint, so that the means and their intervals stay in front.
        for (const AcrossLine &line : series.points)
            for (int j = 0; j < line.participants.size(); ++j) {
                const QPoint c(s.column(line.condition.inducingSide) + participantOffset(j, line.n),
                               s.row(plottedParticipantValue(line, line.participants[j].pse, quantity)));
                drawMarker(painter, c, 0, kParticipantRadius, faintColour(series.colour));
            }
        // The line through the means is the one slanted stroke: smoothed.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(series.colour, 2));
        QPainterPath path;
        for (int j = 0; j < series.points.size(); ++j) {
            const QPointF point(s.column(series.points[j].condition.inducingSide),
                                s.row(plottedValue(series.points[j], quantity)));
            if (j == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        painter.drawPath(path);
        painter.restore();
        for (const AcrossLine &line : series.points) {
            const int x = s.column(line.condition.inducingSide);
            if (const auto interval = plottedInterval(line, quantity)) {
                painter.setPen(QPen(series.colour, 1));
                const int low = s.row(interval->first), high = s.row(interval->second);
                painter.drawLine(x, low, x, high);
                painter.drawLine(x - kErrorBarCap, low, x + kErrorBarCap, low);
                painter.drawLine(x - kErrorBarCap, high, x + kErrorBarCap, high);
            }
            drawMarker(painter, QPoint(x, s.row(plottedValue(line, quantity))), k, kMarkerRadius, series.colour);
        }
    }
    drawLegend(painter, plot.legend, acrossLegend(plot, level));
}

std::optional<QByteArray> encodePlot(PlotFormat format, QSize size, const QString &title,
                                     const std::function<void(QPainter &)> &draw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == PlotFormat::Png) {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter;
        if (!painter.begin(&image))
            return std::nullopt;
        draw(painter);
        painter.end();
        if (!image.save(&buffer, "PNG"))
            return std::nullopt;
        return bytes;
    }
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(title);
    QPainter painter;
    if (!painter.begin(&generator))
        return std::nullopt;
    draw(painter);
    if (!painter.end() || bytes.isEmpty())
        return std::nullopt;
    // The generator names only the font's first family, the one installed here: the picture then
    // lists every family the program asks for, and a sans-serif for the rest.
    QStringList families;
    for (const QString &family : programFontFamilies())
        families << QStringLiteral("'%1'").arg(family.toHtmlEscaped());
    families << QStringLiteral("sans-serif");
    const QByteArray first =
        "font-family=\"" + programFont(kLabelFontPx).families().first().toHtmlEscaped().toUtf8() + '"';
    bytes.replace(first, "font-family=\"" + families.join(QStringLiteral(", ")).toUtf8() + '"');
    return bytes;
}

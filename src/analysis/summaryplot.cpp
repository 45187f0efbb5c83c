/*
 * Lays out and paints three kinds of figure: a grid of panels with single trials, a plot of means
 * over participants against the inducing side, and panels of forced-choice fits or staircase
 * tracks. For each, a layout function first works out frames, scales, titles and legend boxes, and
 * a draw function calls that layout and paints from it. The same legend lists and margins feed the
 * layout, the painting and the minimum sizes, so these have to change together. Drawing is done in
 * layout pixels, and encodePlot scales them to the medium and turns the result into PNG or SVG
 * bytes.
 */
#include "summaryplot.h"

#include "common/programfont.h"
#include "conditionorder.h"
#include "staircaseestimate.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// Room in layout pixels between a panel's frame and its plot area. The title box covers rows 4 to
// 26 of the 30 at the top, and the tick numbers and axis label take about 40 of the 44 at the
// bottom, so a larger font or title needs larger margins.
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
// The label size also sets the paper scale: PlotMedium::scale() divides by it, so a change here
// alters how many layout pixels a sheet holds as well as the look of the text.
constexpr int kLabelFontPx = 13, kTitleFontPx = 15;
// The least plot area in which the ticks, their numbers and the marks can be told apart.
constexpr int kMinAreaWidth = 100, kMinAreaHeight = 80;
constexpr int kTitleHeight = 22;
// A second axis in degrees, right of the plot area: its ticks, numbers and label.
constexpr int kDegreeAxis = 64;
// Series that share an inducing side stand this far apart, at most.
constexpr int kDodgeStep = 12;
// The discs of a forced-choice figure: the fullest side's, and the least any side gets.
constexpr double kFitMaxRadius = 8, kFitMinRadius = 1.5;
const QColor kFitColour(20, 90, 200);
// Indexed by a running count of tracks, modulo 4, in both trackLegend and drawTrackPanel. The two
// have to count in the same order for the legend to match the marks.
const QColor kTrackColours[] = {QColor(20, 90, 200), QColor(210, 50, 40), QColor(150, 60, 170), QColor(220, 140, 0)};

// A step of 1, 2 or 5 times a power of ten that gives about `target` ticks over the span.
double tickStep(double span, int target)
{
    // A span of 12 with a target of 4 gives raw 3 and power 1, so the step is 5. The span has to
    // be above zero, since a step of zero would keep the tick loops from ending; setRange's
    // minimum pad sees to that.
    const double raw = span / std::max(1, target);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // The 10 covers raw values between 5 and 10 times the power: 7.4 becomes 10.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    // Reached when none of the comparisons holds, for example when rounding in log10 puts the
    // power a decade too low.
    return 10 * power;
}

// Steps that cross zero can end on something like 1e-17 or a negative zero, and both are written
// as 0. Six significant digits mean that numbers from a million up turn to exponent form.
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
    // Values from 40 to 60 with a minimum pad of 1 get 8 % of 20, so the range is 38.4 to 61.6.
    // When all values are equal the minimum pad alone keeps the range from being empty, and
    // PlotScale divides by that range.
    const double pad = std::max(minimumPad, (high - low) * 0.08);
    *min = low - pad;
    *max = high + pad;
}

// labelRight is the right edge of the tick numbers and labelX the middle of the rotated label,
// both in picture coordinates. The text takes whatever font the painter has, so the label font
// must be set before the call.
void drawValueAxis(QPainter &painter, const PlotScale &s, int labelRight, const QString &label, int labelX)
{
    const QRect &a = s.area;
    painter.setPen(Qt::black);
    painter.drawLine(a.left() - 1, a.top(), a.left() - 1, a.bottom() + 1);
    // Aims at one tick for about 50 pixels of height, and at no fewer than two.
    const double step = tickStep(s.yMax - s.yMin, std::max(2, a.height() / 50));
    // Starts at the first multiple of the step inside the range: from 38.4 with a step of 5,
    // ceil(7.68) * 5 is 40.
    for (double v = std::ceil(s.yMin / step) * step; v <= s.yMax; v += step) {
        const int y = s.row(v);
        painter.drawLine(a.left() - 5, y, a.left() - 2, y);
        painter.drawText(QRect(labelRight - 200, y - 8, 200, 16), Qt::AlignRight | Qt::AlignVCenter, tickText(v));
    }
    // The origin moves to the middle of the axis and turns a quarter to the left, so the text box
    // is laid around zero and the label reads upwards. The box is twice the area's height, which
    // leaves a long label room beyond the ends. Without the restore everything drawn later would
    // be rotated too.
    painter.save();
    painter.translate(labelX, a.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-a.height(), -9, 2 * a.height(), 18), Qt::AlignHCenter, label);
    painter.restore();
}

// The ticks are drawn as given, with no check against the scale, so the caller passes values
// inside its range. Like drawValueAxis it uses the painter's current font.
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
    // The minimum step of 1 keeps trial axes on whole numbers: from 1 to 3.5 with a target of 6
    // the plain step would be 0.5, and raising it to 1 gives the ticks 1, 2 and 3. A minimum of 0
    // sets no limit.
    const double step = std::max(minimumStep, tickStep(max - min, target));
    QList<double> ticks;
    for (double t = std::ceil(min / step) * step; t <= max; t += step)
        ticks << t;
    return ticks;
}

// Draws a disc, square, triangle or diamond by the shape number modulo 4, so legends and plots can
// pass a plain index. It leaves the pen in the marker's colour and the brush empty; callers set
// their own pen afterwards, and hollow rings rely on the empty brush.
void drawMarker(QPainter &painter, QPoint c, int shape, int radius, const QColor &colour)
{
    painter.setPen(colour);
    painter.setBrush(colour);
    // An odd width puts the centre on a whole pixel: radius 4 gives a box 9 pixels wide with c in
    // its middle.
    const QRect box(c.x() - radius, c.y() - radius, 2 * radius + 1, 2 * radius + 1);
    switch (shape % 4) {
    case 0:
        painter.drawEllipse(box);
        break;
    case 1:
        // A one-pixel outline reaches one pixel beyond a rectangle's width and height, so the box
        // is shrunk by one to cover 2 * radius + 1 pixels.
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
// A legend entry: what it draws beside its text.
struct LegendEntry
{
    // Selects the glyph that drawLegend paints. The entries are built as brace lists, so the
    // fields must stay in the order kind, colour, shape, text.
    enum Kind { Marker, Line, ErrorBar, Interval, Ring, Count } kind;
    QColor colour;
    // Read for Marker entries alone; the other kinds pass 0.
    int shape = 0;
    QString text;
};

// Measures in the label font, which must also be the painter's font when drawLegend runs. The text
// starts 28 pixels into the box, so the last 4 pixels are slack to the right of the widest one.
int legendWidth(const QList<LegendEntry> &entries)
{
    const QFontMetrics metrics(programFont(kLabelFontPx));
    int widest = 0;
    for (const LegendEntry &e : entries)
        widest = std::max(widest, metrics.horizontalAdvance(e.text));
    return kLegendGlyph + widest + 4;
}

int legendHeight(const QList<LegendEntry> &entries)
{
    return kLegendLine * int(entries.size());
}

// Stacks the entries downwards from the top of the box, one kLegendLine each. The box's height is
// not consulted, so it has to come from legendHeight with the same list.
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
        case LegendEntry::Interval:
            painter.setPen(e.colour);
            painter.drawLine(x, middle, x + 13, middle);
            painter.drawLine(x, middle - 3, x, middle + 3);
            painter.drawLine(x + 13, middle - 3, x + 13, middle + 3);
            break;
        case LegendEntry::Ring:
            painter.setPen(e.colour);
            // The ring stays hollow because no brush is set at this point: drawMarker clears it
            // after each marker.
            painter.drawEllipse(QPoint(x + 6, middle), 5, 5);
            break;
        case LegendEntry::Count: // the n written at each mean
            painter.setPen(e.colour);
            painter.drawText(QRect(x - 2, y, 18, kLegendLine), Qt::AlignCenter, QStringLiteral("n"));
            break;
        }
        painter.setPen(Qt::black);
        // Text is black whatever the glyph's colour. It begins kLegendGlyph pixels from the box's
        // left edge, as x is already 4 pixels inside it.
        painter.drawText(QRect(x + kLegendGlyph - 4, y, box.right() - x, kLegendLine),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, e.text);
        y += kLegendLine;
    }
}

// The first of the texts that fits the width in the title font, else the last one elided.
QString fittedTitle(const QStringList &texts, int width)
{
    // Measured in the font that drawTitle sets, so a text that fits here also fits when painted.
    const QFontMetrics metrics(plotTitleFont());
    for (const QString &text : texts)
        if (metrics.horizontalAdvance(text) <= width)
            return text;
    // The list must hold at least one text. The width is kept from going negative for frames
    // narrower than their margins.
    return metrics.elidedText(texts.last(), Qt::ElideRight, std::max(0, width));
}

// Leaves the title font on the painter, so callers set the label font again before they draw axes
// or a legend.
void drawTitle(QPainter &painter, const QRect &box, const QString &title)
{
    painter.setPen(Qt::black);
    painter.setFont(programFont(kTitleFontPx));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

QString participantText(const QString &participant)
{
    return participant.isEmpty() ? QStringLiteral("(no ID)") : participant;
}

// A panel's title, from the longest to the shortest: the participant, the condition and n.
QStringList conditionTitles(const QString &participant, const SummaryCondition &c, qint64 n)
{
    // The long and the short size texts are built side by side and get the same additions, so a
    // shorter title drops words but not the test's position or a forced-choice method.
    const QString who = participantText(participant);
    const QString count = QStringLiteral("n = %1").arg(n);
    QString sizes = QStringLiteral("test %1 px, inducing %2 px").arg(c.testSide).arg(c.inducingSide);
    QString shortSizes = QStringLiteral("%1/%2 px").arg(c.testSide).arg(c.inducingSide);
    if (c.testOnRight) {
        sizes += QStringLiteral(", test right");
        shortSizes += QStringLiteral(", right");
    }
    if (isForcedChoice(c.method)) {
        sizes += QStringLiteral(", ") + methodName(c.method);
        shortSizes += QStringLiteral(", ") + methodName(c.method);
    }
    // Without a name the sizes are the one thing that tells the condition, so both titles keep
    // them, as in "P1 — 50/100 px, n = 12". With a name, a third and shortest form can leave the
    // sizes out.
    if (c.name.isEmpty())
        return {QStringLiteral("%1 — %2, %3").arg(who, sizes, count),
                QStringLiteral("%1 — %2, %3").arg(who, shortSizes, count)};
    return {QStringLiteral("%1 — %2: %3, %4").arg(who, c.name, sizes, count),
            QStringLiteral("%1 — %2 (%3), %4").arg(who, c.name, shortSizes, count),
            QStringLiteral("%1 — %2, %3").arg(who, c.name, count)};
}

QRect titleBoxOf(const QRect &frame)
{
    // The 8 pixels at the left and kMarginRight at the right keep the title off the neighbouring
    // panels; a very narrow frame gets a width of 0.
    return QRect(frame.left() + 8, frame.top() + 4, std::max(0, frame.width() - 8 - kMarginRight), kTitleHeight);
}

// The order of panels: by participant as first seen, then by condition.
template <typename T, typename Participant, typename Condition>
void sortPanels(QList<T> &items, Participant participantOf, Condition conditionOf)
{
    // Ranks are taken before sorting, while the list is still in its given order: participants B,
    // A, B give B rank 0 and A rank 1.
    QHash<QString, int> firstSeen;
    for (const T &item : std::as_const(items))
        if (!firstSeen.contains(participantOf(item)))
            firstSeen.insert(participantOf(item), int(firstSeen.size()));
    // A stable sort, so items with the same participant and equal conditions keep the order they
    // came in.
    std::stable_sort(items.begin(), items.end(), [&](const T &a, const T &b) {
        const int pa = firstSeen.value(participantOf(a)), pb = firstSeen.value(participantOf(b));
        if (pa != pb)
            return pa < pb;
        return conditionBefore(conditionOf(a), conditionOf(b));
    });
}

// Called to measure the width, to set the box's height and to paint, so it must depend on the
// panel alone and give the same entries each time.
QList<LegendEntry> panelLegend(const PlotPanel &p)
{
    QList<LegendEntry> entries;
    for (int k = 0; k < p.startSizes.size(); ++k)
        entries.append({LegendEntry::Marker, markerColour(k), k, QStringLiteral("start %1 px").arg(p.startSizes[k])});
    entries.append({LegendEntry::Line, kTestSideColour, 0, QStringLiteral("test side")});
    entries.append({LegendEntry::Line, kPseColour, 0, QStringLiteral("PSE %1").arg(p.all.pse, 0, 'f', 2)});
    return entries;
}

// The position and the method are written only where the series differ in them, which keeps the
// legend narrow and leaves more width to the plot.
QString seriesText(const AcrossSeries &s, bool positionsDiffer, bool methodsDiffer)
{
    QString text = QStringLiteral("test %1 px").arg(s.testSide);
    if (positionsDiffer)
        text += s.testOnRight ? QStringLiteral(", right") : QStringLiteral(", left");
    // The first point speaks for the whole series, because layoutAcrossPlot starts a new series
    // for each method.
    if (methodsDiffer && !s.points.isEmpty())
        text += QStringLiteral(", ") + methodName(s.points.first().condition.method);
    return text;
}

QList<LegendEntry> acrossLegend(const AcrossPlot &plot, double level)
{
    // Compares each series with the first by the given key. With no series any_of returns false
    // before it touches first(), so an empty plot is fine here.
    auto differ = [&](auto key) {
        return std::any_of(plot.series.begin(), plot.series.end(),
                           [&](const AcrossSeries &s) { return key(s) != key(plot.series.first()); });
    };
    const bool positionsDiffer = differ([](const AcrossSeries &s) { return s.testOnRight; });
    // Relies on each series having at least one point, which layoutAcrossPlot ensures by adding
    // the point as soon as it makes the series.
    const bool methodsDiffer = differ([](const AcrossSeries &s) { return int(s.points.first().condition.method); });
    QList<LegendEntry> entries;
    for (int k = 0; k < plot.series.size(); ++k)
        entries.append({LegendEntry::Marker, plot.series[k].colour, k,
                        seriesText(plot.series[k], positionsDiffer, methodsDiffer)});
    // One line's participants in its own faint colour; several lines' in a neutral one.
    const QColor participant = plot.series.size() == 1 ? plot.series.first().colour : QColor(60, 60, 60);
    entries.append({LegendEntry::Marker, faintColour(participant), 0, QStringLiteral("a participant")});
    entries.append({LegendEntry::ErrorBar, Qt::black, 0, QStringLiteral("%1 CI").arg(percentText(level))});
    entries.append({LegendEntry::Count, Qt::black, 0, QStringLiteral("participants")});
    // The same line colour stands for the test side in a PSE plot and for zero in an illusion
    // plot, matching the references set in layoutAcrossPlot.
    entries.append({LegendEntry::Line, kTestSideColour, 0,
                    plot.quantity == PlotQuantity::Pse ? QStringLiteral("test side") : QStringLiteral("no illusion")});
    return entries;
}

double levelOf(const QList<AcrossLine> &lines)
{
    // The first line's level is taken for the whole figure, so the lines passed in should share
    // one. The fallback matters because the legend names an interval even when there is nothing to
    // plot.
    return lines.isEmpty() ? 0.95 : lines.first().level;
}

// Labels the pixel scale in degrees without a scale of its own. Round degree values are chosen
// first, turned back into pixels and placed with the same row() as the marks, so both axes agree
// at each height. The ticks need not be evenly spaced, as the angle is not proportional to the
// size.
void drawDegreeAxis(QPainter &painter, const PlotScale &s, const PlotCalibration &c)
{
    const QRect &a = s.area;
    painter.setPen(Qt::black);
    painter.drawLine(a.right() + 1, a.top(), a.right() + 1, a.bottom() + 1);
    const double low = c.degrees(s.yMin), high = c.degrees(s.yMax);
    // Also stops on NaN, for which high > low is false. The tick step below needs a finite span
    // above zero.
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low))
        return;
    const double step = tickStep(high - low, std::max(2, a.height() / 50));
    for (double v = std::ceil(low / step) * step; v <= high; v += step) {
        const int y = s.row(c.pixels(v));
        painter.drawLine(a.right() + 2, y, a.right() + 5, y);
        painter.drawText(QRect(a.right() + 8, y - 8, kDegreeAxis - 26, 16), Qt::AlignLeft | Qt::AlignVCenter,
                         tickText(v));
    }
    painter.save();
    painter.translate(a.right() + kDegreeAxis - 9, a.center().y());
    // Turned the opposite way from the left axis, so this label reads downwards.
    painter.rotate(90);
    painter.drawText(QRect(-a.height(), -9, 2 * a.height(), 18), Qt::AlignHCenter, QStringLiteral("visual angle (°)"));
    painter.restore();
}

// Added wherever room to the right of a plot area is summed up, in the layouts and in the minimum
// sizes alike.
int degreeAxisWidth(const PlotStyle &style)
{
    return style.degrees ? kDegreeAxis : 0;
}

// Said in a picture whose panels cannot be drawn readably, so that it is never blank.
void drawTooSmall(QPainter &painter, QSize size, int count, QSize needed)
{
    painter.setPen(Qt::black);
    painter.setFont(programFont(kLabelFontPx));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("%1 panels need a picture of at least %2x%3 to be readable")
                         .arg(count)
                         .arg(needed.width())
                         .arg(needed.height()));
}

int squareColumns(int count)
{
    // Rounds the root up: 5 panels get 3 columns, which rowsFor turns into 2 rows.
    return int(std::ceil(std::sqrt(double(count))));
}

int rowsFor(int count, int columns)
{
    // Rounds up, so a part-filled last row counts: 5 panels in 3 columns give (5 + 2) / 3 = 2. The
    // columns must be at least 1.
    return (count + columns - 1) / columns;
}

// The smallest picture, no smaller than `size`, in which `count` panels of at least `panel` fit:
// the squarest grid grown, or where that is too large for a picture, the grid that fits in the
// smallest one.
QSize neededGridSize(int count, QSize panel, QSize size)
{
    // A size that already holds the panels comes back unchanged, by the same test that gridFrames
    // uses to pick its grid.
    if (count == 0 || panelGrid(count, size, panel))
        return size;
    // The picture that a grid with this many columns needs, with neither side below the given
    // size. The products are taken in 64 bits and capped at 2^30 so that a large count cannot
    // overflow an int.
    auto grown = [&](int columns) {
        return size.expandedTo(QSize(int(std::min<qint64>(qint64(columns) * panel.width(), 1 << 30)),
                                     int(std::min<qint64>(qint64(rowsFor(count, columns)) * panel.height(), 1 << 30))));
    };
    // Seven panels of at least 300x200 in a 400x400 picture make 3 columns and 3 rows, so 900x600
    // is returned if that is within kMaxPlotSide.
    const QSize square = grown(squareColumns(count));
    if (square.width() <= kMaxPlotSide && square.height() <= kMaxPlotSide)
        return square;
    QSize smallest = square;
    for (int columns = 1; columns <= count; ++columns) {
        const QSize s = grown(columns);
        const bool fits = s.width() <= kMaxPlotSide && s.height() <= kMaxPlotSide;
        const bool smallestFits = smallest.width() <= kMaxPlotSide && smallest.height() <= kMaxPlotSide;
        // A grid within the side limit beats one outside it, and between two of the same kind the
        // smaller area wins. If no grid is within the limit the result still exceeds it, so
        // callers have to check.
        if ((fits && !smallestFits) ||
            (fits == smallestFits && qint64(s.width()) * s.height() < qint64(smallest.width()) * smallest.height()))
            smallest = s;
    }
    return smallest;
}

// The frames of `count` panels over the picture: the grid that fits, else the squarest.
QList<QRect> gridFrames(int count, QSize size, QSize panel)
{
    // Without a grid that fits, the squarest one is used all the same and its frames are below the
    // minimum; the draw functions notice this through readable(). The layouts return before this
    // call when they have no panels.
    const auto grid = panelGrid(count, size, panel);
    const int columns = grid ? grid->columns : squareColumns(count);
    const int rows = grid ? grid->rows : rowsFor(count, columns);
    // Whole-number division gives all frames the same size and leaves any remainder blank: 800
    // pixels over 3 columns are 266 each with 2 left at the right edge.
    const int width = size.width() / columns;
    const int height = size.height() / rows;
    QList<QRect> frames;
    frames.reserve(count);
    // Fills row by row: with 3 columns, panel 4 stands in column 1 of row 1, counted from 0.
    for (int k = 0; k < count; ++k)
        frames << QRect((k % columns) * width, (k / columns) * height, width, height);
    return frames;
}

// Asked of the first panel alone, which is enough because all panels of a figure have equal frames
// and equal margins.
bool readable(const QRect &area)
{
    return area.width() >= kMinAreaWidth && area.height() >= kMinAreaHeight;
}

} // namespace

int PlotScale::column(double x) const
{
    const double at = std::clamp((x - xMin) / (xMax - xMin) * (area.width() - 1), -1e6, 1e6);
    return area.left() + int(std::lround(std::isfinite(at) ? at : 0));
}

// Counts up from the bottom, because pixel rows grow downwards: a larger value gives a smaller
// row. Code that compares rows has to allow for that reversal. The clamp and the NaN case work as
// in column().
int PlotScale::row(double y) const
{
    const double at = std::clamp((y - yMin) / (yMax - yMin) * (area.height() - 1), -1e6, 1e6);
    return area.bottom() - int(std::lround(std::isfinite(at) ? at : 0));
}

// The colours repeat after four, so index 4 looks like index 0.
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
    // The result is opaque, (20, 90, 200) becoming (173, 198, 236), so overlapping participants do
    // not add up to a darker spot.
    return QColor(faint(colour.red()), faint(colour.green()), faint(colour.blue()));
}

// Device pixels for one layout pixel. On paper it is chosen so that the label font prints at
// kPlotTextPoints: for 8 points at 300 dpi a label would be 8 / 72 * 300 = 33.3 dots high, and
// over 13 layout pixels that is a scale of 2.56.
double PlotMedium::scale() const
{
    if (!onPaper())
        return 1;
    return kPlotTextPoints / 72.0 * dotsPerInch / kLabelFontPx;
}

// The size to pass to the layout and draw functions for this medium. It is rounded down so that
// the scaled drawing stays on the picture, and the small addition keeps a quotient like
// 599.9999999 from losing a pixel.
QSize PlotMedium::layoutSize() const
{
    const double s = scale();
    return QSize(int(std::floor(pixels.width() / s + 1e-6)), int(std::floor(pixels.height() / s + 1e-6)));
}

PlotMedium pixelMedium(QSize pixels)
{
    PlotMedium medium;
    medium.pixels = pixels;
    return medium;
}

PlotMedium paperMedium(QSizeF millimetres, int dotsPerInch)
{
    PlotMedium medium;
    medium.millimetres = millimetres;
    medium.dotsPerInch = dotsPerInch;
    // Rounds up so that the dots cover the whole size asked for. The small subtraction keeps 25.4
    // mm at 300 dpi at 300 dots when the arithmetic lands a hair above it.
    auto pixels = [&](double mm) { return int(std::ceil(mm / 25.4 * dotsPerInch - 1e-6)); };
    medium.pixels = QSize(pixels(millimetres.width()), pixels(millimetres.height()));
    return medium;
}

// Returns a medium whose layout size is meant to reach the given one in both directions. It never
// gets smaller than the medium passed in, and on paper it keeps the resolution and so the text
// size.
PlotMedium grownMedium(const PlotMedium &medium, QSize layout)
{
    if (!medium.onPaper())
        return pixelMedium(medium.pixels.expandedTo(layout));
    const QSize have = medium.layoutSize();
    if (have.width() >= layout.width() && have.height() >= layout.height())
        return medium;
    // Whole millimetres, enough for the layout's pixels.
    auto mm = [&](int pixels, double given) {
        // A layout of 500 pixels at a scale of 2.5 and 300 dpi is 1250 dots or 105.83 mm, which
        // becomes 106 mm. A side that is already long enough keeps its given length, even if that
        // is not a whole number.
        return std::max(given, std::ceil(pixels * medium.scale() / medium.dotsPerInch * 25.4));
    };
    PlotMedium grown = paperMedium(
        QSizeF(mm(layout.width(), medium.millimetres.width()), mm(layout.height(), medium.millimetres.height())),
        medium.dotsPerInch);
    // The roundings in paperMedium and layoutSize can leave the result a pixel short, so each side
    // may grow by up to two more millimetres. Width and height are tested separately so that one
    // does not stretch the other.
    for (int k = 0; k < 2 && grown.layoutSize().width() < layout.width(); ++k)
        grown = paperMedium(grown.millimetres + QSizeF(1, 0), medium.dotsPerInch);
    for (int k = 0; k < 2 && grown.layoutSize().height() < layout.height(); ++k)
        grown = paperMedium(grown.millimetres + QSizeF(0, 1), medium.dotsPerInch);
    return grown;
}

QString mediumText(const PlotMedium &medium)
{
    if (!medium.onPaper())
        return QStringLiteral("%1x%2").arg(medium.pixels.width()).arg(medium.pixels.height());
    return QStringLiteral("%1x%2mm").arg(QString::number(medium.millimetres.width(), 'g', 6),
                                         QString::number(medium.millimetres.height(), 'g', 6));
}

QFont plotTitleFont()
{
    return programFont(kTitleFontPx);
}

// The label font is the smaller of the two fonts in use, so its size on the medium is the limit
// for legibility.
double smallestTextPixels(const PlotMedium &medium)
{
    return kLabelFontPx * medium.scale();
}

double smallestTextPoints(const PlotMedium &medium)
{
    // Pixel pictures have no resolution of their own and are taken at 96 dpi, where 13 pixels are
    // 9.75 points.
    return smallestTextPixels(medium) * 72.0 / (medium.onPaper() ? medium.dotsPerInch : 96);
}

double PlotCalibration::degrees(double px) const
{
    // The size goes from pixels to millimetres first, so that it is in the same unit as the
    // viewing distance.
    return visualAngleDegrees(px / pxPerMm, viewingDistanceMm);
}

// Must stay the inverse of degrees(), or drawDegreeAxis puts its ticks at the wrong heights. One
// degree at 600 mm and 4 pixels per mm is 2 * 600 * tan(0.5°) = 10.47 mm, about 42 pixels.
double PlotCalibration::pixels(double degrees) const
{
    return 2 * viewingDistanceMm * std::tan(degrees / 2 * M_PI / 180) * pxPerMm;
}

// Gives a calibration only when all the lines considered have one and it is the same. A single
// degree axis serves the whole picture, so one line that lacks a value or differs is enough for no
// axis.
std::optional<PlotCalibration> commonCalibration(const QList<SummaryLine> &lines, const QList<FitLine> &fits)
{
    std::optional<PlotCalibration> found;
    bool one = true;
    auto see = [&](const std::optional<double> &pxPerMm, const std::optional<double> &distance) {
        // Written as !(x > 0) so that NaN is turned down along with zero and negative values.
        if (!pxPerMm || !distance || !(*pxPerMm > 0) || !(*distance > 0)) {
            one = false;
            return;
        }
        if (!found)
            found = PlotCalibration{*pxPerMm, *distance};
        else if (found->pxPerMm != *pxPerMm || found->viewingDistanceMm != *distance)
            one = false;
    };
    // Lines for a single start size are passed over, as in panelsOf, since they get no panel of
    // their own.
    for (const SummaryLine &l : lines)
        if (!l.startSize)
            see(l.pxPerMm, l.viewingDistanceMm);
    for (const FitLine &f : fits)
        see(f.pxPerMm, f.viewingDistanceMm);
    // With no lines at all nothing was found, so the result is empty in that case too.
    return one ? found : std::nullopt;
}

namespace {

// Makes the sorted panel list that the layout and the minimum size both start from, so they agree
// on the number of panels and on their legends.
QList<PlotPanel> panelsOf(const QList<SummaryLine> &lines)
{
    QList<PlotPanel> panels;
    for (const SummaryLine &line : lines) {
        // A line with a start size covers part of a condition's trials. The panel is made from the
        // line without one, which carries the list of start sizes for the legend.
        if (line.startSize)
            continue;
        PlotPanel panel;
        panel.all = line;
        panel.startSizes = line.startSizes;
        panels.append(panel);
    }
    sortPanels(
        panels, [](const PlotPanel &p) { return p.all.participant; },
        [](const PlotPanel &p) { return p.all.condition; });
    return panels;
}

int widestLegend(const QList<PlotPanel> &panels)
{
    int widest = 0;
    for (const PlotPanel &p : panels)
        widest = std::max(widest, legendWidth(panelLegend(p)));
    return widest;
}

// Adds up the same margins that layoutPlot takes off a frame, so a frame of just this size leaves
// a plot area of kMinAreaWidth by at least kMinAreaHeight. The widest and the tallest legend
// count, as all frames are equal.
QSize minimumPanelSize(const QList<PlotPanel> &panels, const PlotStyle &style)
{
    int height = 0;
    for (const PlotPanel &p : panels)
        height = std::max(height, legendHeight(panelLegend(p)));
    return QSize(kMarginLeft + kMinAreaWidth + degreeAxisWidth(style) + kLegendGap + widestLegend(panels) +
                     kMarginRight,
                 kMarginTop + std::max(kMinAreaHeight, height) + kMarginBottom);
}

} // namespace

QSize minimumPanelSize(const QList<SummaryLine> &lines, const PlotStyle &style)
{
    return minimumPanelSize(panelsOf(lines), style);
}

// Picks columns and rows so that each panel gets at least the given size, or nothing when no grid
// does. The squarest grid is preferred if it fits, even where another would leave the panels more
// room.
std::optional<PanelGrid> panelGrid(int count, QSize size, QSize panel)
{
    if (count < 1)
        return PanelGrid{};
    if (panel.width() < 1 || panel.height() < 1)
        return std::nullopt;
    // Divides the way gridFrames does, rounding down, so a grid accepted here yields frames that
    // really are large enough.
    auto fits = [&](int columns) {
        return size.width() / columns >= panel.width() && size.height() / rowsFor(count, columns) >= panel.height();
    };
    if (fits(squareColumns(count)))
        return PanelGrid{squareColumns(count), rowsFor(count, squareColumns(count))};
    std::optional<PanelGrid> best;
    double bestRoom = 0;
    // No more columns than fit side by side.
    const int most = std::min(count, std::max(1, size.width() / panel.width()));
    for (int columns = 1; columns <= most; ++columns) {
        if (!fits(columns))
            continue;
        const int rows = rowsFor(count, columns);
        // The tighter of the two directions decides. Three panels of 300x200 in 900x250 do not fit
        // in 2 columns, as two rows would be 125 high, but 3 columns in one row have room min(1.0,
        // 1.25) = 1.0. On a tie the grid with fewer columns stays.
        const double room =
            std::min(double(size.width() / columns) / panel.width(), double(size.height() / rows) / panel.height());
        if (!best || room > bestRoom) {
            best = PanelGrid{columns, rows};
            bestRoom = room;
        }
    }
    return best;
}

QSize neededPlotSize(const QList<SummaryLine> &lines, QSize size, const PlotStyle &style)
{
    // The panels are built once and used for both the count and the minimum size, so the two
    // describe the same grid.
    const QList<PlotPanel> panels = panelsOf(lines);
    return neededGridSize(int(panels.size()), minimumPanelSize(panels, style), size);
}

QList<PlotPanel> layoutPlot(const QList<SummaryLine> &lines, QSize size, const PlotStyle &style)
{
    QList<PlotPanel> panels = panelsOf(lines);
    if (panels.isEmpty())
        return panels;

    // One size scale for every panel, so that panels compare at a glance; one legend width, so
    // that their plot areas line up.
    double low = panels.first().all.condition.testSide, high = low;
    // The shared range takes in the test side, the PSE and each trial of all panels, so none of
    // these lines or marks falls outside its area.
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

    // Taken after panelsOf has sorted the panels, so frame k belongs to panel k and reading order
    // follows participant and condition.
    const QList<QRect> frames = gridFrames(int(panels.size()), size, minimumPanelSize(panels, style));
    for (qsizetype k = 0; k < panels.size(); ++k) {
        PlotPanel &p = panels[k];
        p.frame = frames[k];
        p.titleBox = titleBoxOf(p.frame);
        p.title = fittedTitle(conditionTitles(p.all.participant, p.all.condition, p.all.n), p.titleBox.width());
        PlotScale &s = p.scale;
        // The widest legend of all panels is subtracted rather than the panel's own, so the plot
        // areas in a column line up.
        s.area = p.frame.adjusted(kMarginLeft, kMarginTop,
                                  -(kMarginRight + kLegendGap + widest + degreeAxisWidth(style)), -kMarginBottom);
        // Starts beyond the degree axis when there is one, so its numbers and label do not run
        // into the legend.
        p.legend = QRect(s.area.right() + degreeAxisWidth(style) + kLegendGap, s.area.top(), widest,
                         legendHeight(panelLegend(p)));
        // Starting from 1 keeps the x range at least one trial wide for a panel without trials.
        int lastTrial = 1;
        for (const GroupTrial &t : p.all.trials)
            lastTrial = std::max(lastTrial, t.trial);
        // Half a trial of room on either side keeps the first and last marks off the frame. Unlike
        // the y range, the x range belongs to the panel, as sessions differ in length.
        s.xMin = 0.5;
        s.xMax = lastTrial + 0.5;
        s.yMin = yMin;
        s.yMax = yMax;
    }
    return panels;
}

// Repeats the layout from the lines, so a caller that lays the plot out itself gets the same
// geometry only with the same size and style. The size is in layout pixels; any scaling must
// already be set on the painter.
void drawPlot(QPainter &painter, const QList<SummaryLine> &lines, QSize size, const PlotStyle &style)
{
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    // Lines and markers without smoothing, so that they sit on whole pixels; text is smoothed.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QFont labelFont = programFont(kLabelFontPx);

    const QList<PlotPanel> panels = layoutPlot(lines, size, style);
    if (!panels.isEmpty() && !readable(panels.first().scale.area)) {
        drawTooSmall(painter, size, int(panels.size()), neededPlotSize(lines, size, style));
        return;
    }
    for (const PlotPanel &p : panels) {
        const PlotScale &s = p.scale;
        const QRect &a = s.area;
        drawTitle(painter, p.titleBox, p.title);

        // Set again for each panel, because drawTitle has just switched the painter to the title
        // font.
        painter.setFont(labelFont);
        const SummaryCondition &c = p.all.condition;
        drawValueAxis(painter, s, a.left() - 8, QStringLiteral("adjusted size (px)"), p.frame.left() + 12);
        if (style.degrees)
            drawDegreeAxis(painter, s, *style.degrees);
        // The scale begins at 0.5, so the ticks start at 1 and move in whole steps; there is no
        // trial 0 or 1.5.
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

QImage drawPlot(const QList<SummaryLine> &lines, QSize size, const PlotStyle &style)
{
    // The image's pixels start out undefined, and the other overload fills them with white before
    // it draws.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    drawPlot(painter, lines, size, style);
    // The painter has to let go of the image before it is returned.
    painter.end();
    return image;
}

// The fallback of 0 is not met through layoutAcrossPlot, which leaves out lines without a
// magnitude when the illusion is plotted.
double plottedValue(const AcrossLine &line, PlotQuantity quantity)
{
    return quantity == PlotQuantity::Pse ? line.pse : line.magnitudePercent.value_or(0);
}

// Gives the bounds in the units of the plotted value, or nothing when the line has none; callers
// then draw the mean without an error bar and leave the range to the other values.
std::optional<std::pair<double, double>> plottedInterval(const AcrossLine &line, PlotQuantity quantity)
{
    if (!line.pseCiLow || !line.pseCiHigh)
        return std::nullopt;
    if (quantity == PlotQuantity::Pse)
        return std::pair{*line.pseCiLow, *line.pseCiHigh};
    if (line.condition.testSide == 0)
        return std::nullopt;
    // The illusion is the constant error as a percentage of the test side: bounds of 2 and 5
    // pixels on a side of 50 become 4 and 10 %. The constant error's bounds must be set whenever
    // the PSE's are.
    const double side = line.condition.testSide;
    return std::pair{100.0 * *line.constantErrorCiLow / side, 100.0 * *line.constantErrorCiHigh / side};
}

double plottedParticipantValue(const AcrossLine &line, double pse, PlotQuantity quantity)
{
    if (quantity == PlotQuantity::Pse || line.condition.testSide == 0)
        return pse;
    // A PSE of 55 against a test side of 50 is an illusion of 10 %.
    return 100.0 * (pse - line.condition.testSide) / line.condition.testSide;
}

// Spreads the participants evenly about the mean's column so that equal values do not hide each
// other. Three of them stand at -3, 0 and 3; nine have their step cut to 16 / 8 = 2 and run from
// -8 to 8.
int participantOffset(int k, int n)
{
    if (n < 2)
        return 0;
    const double step = std::min(3.0, double(kParticipantSpread) / (n - 1));
    return int(std::lround((k - (n - 1) / 2.0) * step));
}

namespace {

QString acrossTitleCount(const AcrossPlot &plot)
{
    // Needs at least one line, since fewest would otherwise stay at the largest int. acrossTitles
    // returns before the call when there is no series.
    int fewest = std::numeric_limits<int>::max(), most = 0;
    for (const AcrossSeries &series : plot.series)
        for (const AcrossLine &line : series.points) {
            fewest = std::min(fewest, line.n);
            most = std::max(most, line.n);
        }
    return fewest == most ? QStringLiteral("n = %1").arg(most) : QStringLiteral("n = %1 to %2").arg(fewest).arg(most);
}

QStringList acrossTitles(const AcrossPlot &plot, double level)
{
    const QString what = plot.quantity == PlotQuantity::Pse ? QStringLiteral("Mean PSE over participants")
                                                            : QStringLiteral("Mean illusion over participants");
    const QString shortWhat =
        plot.quantity == PlotQuantity::Pse ? QStringLiteral("Mean PSE") : QStringLiteral("Mean illusion");
    if (plot.series.isEmpty())
        return {what + QStringLiteral(": nothing to show")};
    const QString count = acrossTitleCount(plot);
    // Ordered from long to short for fittedTitle. The shortest drops the level, which the legend
    // still shows.
    return {QStringLiteral("%1 (%2), %3 confidence intervals").arg(what, count, percentText(level)),
            QStringLiteral("%1 (%2), %3 CIs").arg(shortWhat, count, percentText(level)),
            QStringLiteral("%1 (%2)").arg(shortWhat, count)};
}

// The insets beyond the usual margins, 8 at the left and top and 4 at the bottom, are repeated in
// neededAcrossPlotSize and must change there too.
QRect acrossArea(QSize size, int legendWidth, const PlotStyle &style)
{
    return QRect(QPoint(0, 0), size)
        .adjusted(kMarginLeft + 8, kMarginTop + 8, -(kMarginRight + kLegendGap + legendWidth + degreeAxisWidth(style)),
                  -kMarginBottom - 4);
}

} // namespace

// Groups the lines into series, then fixes the area, the ranges and the sideways shifts. The order
// matters: the legend's width depends on the series, the area on the legend, and the shifts on the
// finished x scale.
AcrossPlot layoutAcrossPlot(const QList<AcrossLine> &lines, PlotQuantity quantity, QSize size, const PlotStyle &style)
{
    AcrossPlot plot;
    plot.quantity = quantity;
    QList<AcrossLine> shown;
    // A line without a magnitude has no place in an illusion plot and is left out of the series,
    // the title's count and the ranges.
    for (const AcrossLine &line : lines)
        if (quantity == PlotQuantity::Pse || line.magnitudePercent)
            shown << line;
    // Sorted before grouping, so the points of a series are joined in the order that
    // conditionBefore gives.
    std::stable_sort(shown.begin(), shown.end(), [](const AcrossLine &a, const AcrossLine &b) {
        return conditionBefore(a.condition, b.condition);
    });
    for (const AcrossLine &line : std::as_const(shown)) {
        // One line per test side, position and method: conditions of one family.
        auto it = std::find_if(plot.series.begin(), plot.series.end(), [&](const AcrossSeries &s) {
            const SummaryCondition &first = s.points.first().condition;
            return s.testSide == line.condition.testSide && s.testOnRight == line.condition.testOnRight &&
                   first.method == line.condition.method;
        });
        if (it == plot.series.end()) {
            plot.series.append(
                {line.condition.testSide, line.condition.testOnRight, markerColour(int(plot.series.size())), {}, 0});
            // Appending can move the list's storage, so the iterator is taken afresh rather than
            // kept from the search.
            it = plot.series.end() - 1;
        }
        // Added straight after the series is made, so no series is ever without points; the legend
        // and the search above call points.first() on that ground.
        it->points.append(line);
        // A PSE plot gets one reference line for each distinct test side, an illusion plot a
        // single one at zero.
        const double reference = quantity == PlotQuantity::Pse ? line.condition.testSide : 0.0;
        if (!plot.references.contains(reference))
            plot.references.append(reference);
    }

    const QList<LegendEntry> legend = acrossLegend(plot, levelOf(lines));
    const int widest = legendWidth(legend);
    PlotScale &s = plot.scale;
    s.area = acrossArea(size, widest, style);
    plot.legend =
        QRect(s.area.right() + degreeAxisWidth(style) + kLegendGap, s.area.top(), widest, legendHeight(legend));
    plot.titleBox = QRect(s.area.left(), 6, std::max(0, size.width() - s.area.left() - kMarginRight), kTitleHeight);
    plot.title = fittedTitle(acrossTitles(plot, levelOf(lines)), plot.titleBox.width());
    // An empty plot still has its area, legend and title, so it can be drawn with a message as its
    // title. The ranges below need a first series.
    if (plot.series.isEmpty())
        return plot;

    double xLow = plot.series.first().points.first().condition.inducingSide, xHigh = xLow;
    double yLow = plot.references.first(), yHigh = yLow;
    QList<double> sides;
    for (const AcrossSeries &series : std::as_const(plot.series)) {
        for (const AcrossLine &line : series.points) {
            xLow = std::min(xLow, double(line.condition.inducingSide));
            xHigh = std::max(xHigh, double(line.condition.inducingSide));
            if (!sides.contains(line.condition.inducingSide))
                sides << line.condition.inducingSide;
            // The mean, its interval and each participant all widen the range, so none of them is
            // cut off at the frame.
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
    // The least pad is 1 pixel of size for a PSE and 2 percentage points for an illusion.
    setRange(yLow, yHigh, quantity == PlotQuantity::Pse ? 1.0 : 2.0, &s.yMin, &s.yMax);

    // Several series stand side by side at each inducing side, no further apart than a share of
    // the narrowest gap between sides, so that each keeps to its own side.
    const int count = int(plot.series.size());
    if (count > 1) {
        std::sort(sides.begin(), sides.end());
        // A single inducing side has no neighbour to avoid, so the gap starts at the full width
        // and the step then ends at its upper limit or close to it.
        int gap = s.area.width();
        for (qsizetype k = 1; k < sides.size(); ++k)
            gap = std::min(gap, s.column(sides[k]) - s.column(sides[k - 1]));
        // With 3 series and a gap of 40 pixels the step is 40 / 4 = 10, which puts them at -10, 0
        // and 10. Dividing by count + 1 leaves space between neighbouring groups. A wide gap is
        // held to kDodgeStep, and the lower limit of 1 keeps series apart where sides are crowded.
        const double step = std::clamp(double(gap) / (count + 1), 1.0, double(kDodgeStep));
        for (int k = 0; k < count; ++k)
            plot.series[k].dodge = int(std::lround((k - (count - 1) / 2.0) * step));
    }
    return plot;
}

QSize neededAcrossPlotSize(const QList<AcrossLine> &lines, PlotQuantity quantity, QSize size, const PlotStyle &style)
{
    // The layout is made here for its series, on which the legend's text depends; the size passed
    // in does not alter that text.
    const AcrossPlot plot = layoutAcrossPlot(lines, quantity, size, style);
    const QList<LegendEntry> legend = acrossLegend(plot, levelOf(lines));
    const QSize least(kMarginLeft + 8 + kMinAreaWidth + degreeAxisWidth(style) + kLegendGap + legendWidth(legend) +
                          kMarginRight,
                      kMarginTop + 8 + std::max(kMinAreaHeight, legendHeight(legend)) + kMarginBottom + 4);
    return size.expandedTo(least);
}

// Places the n of one mean, given by its indices in the series and in its points. It is shared by
// the painting and by whoever needs to know where the number stands.
QRect acrossCountBox(const AcrossPlot &plot, int series, int point)
{
    const AcrossSeries &s = plot.series[series];
    const AcrossLine &line = s.points[point];
    const int x = plot.scale.column(line.condition.inducingSide) + s.dodge;
    const auto interval = plottedInterval(line, plot.quantity);
    const double value = plottedValue(line, plot.quantity);
    // The larger bound is the higher one on the picture. With its upper end at row 100 the box
    // ends at 94 and starts at 79; without an interval the mean itself is the reference.
    const int top = plot.scale.row(interval ? std::max(interval->first, interval->second) : value) - kMarkerRadius - 2;
    const int bottom = plot.scale.row(interval ? std::min(interval->first, interval->second) : value) + kMarkerRadius;
    constexpr int kWidth = 30, kHeight = 15;
    QRect box(x - kWidth / 2, top - kHeight, kWidth, kHeight);
    // Below the interval where there is no room above it.
    if (box.top() < plot.scale.area.top())
        box.moveTop(bottom + 2);
    return box;
}

// Paints in layers from back to front: reference lines, participants, lines through the means,
// then intervals, means and their n. Each layer runs over all the series before the next begins,
// so one series cannot cover another's means.
void drawAcrossPlot(QPainter &painter, const QList<AcrossLine> &lines, PlotQuantity quantity, QSize size,
                    const PlotStyle &style)
{
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const AcrossPlot plot = layoutAcrossPlot(lines, quantity, size, style);
    const PlotScale &s = plot.scale;
    const QRect &a = s.area;
    // Below this there is hardly room for an axis, so the needed size is written instead of a
    // plot.
    if (a.width() < 10 || a.height() < 10) {
        drawTooSmall(painter, size, 1, neededAcrossPlotSize(lines, quantity, size, style));
        return;
    }
    const double level = levelOf(lines);
    drawTitle(painter, plot.titleBox, plot.title);

    painter.setFont(programFont(kLabelFontPx));
    drawValueAxis(painter, s, a.left() - 8,
                  quantity == PlotQuantity::Pse ? QStringLiteral("PSE (px)")
                                                : QStringLiteral("illusion (% of the test side)"),
                  14);
    // Degrees belong to a size in pixels, so an illusion in percent gets no such axis.
    if (style.degrees && quantity == PlotQuantity::Pse)
        drawDegreeAxis(painter, s, *style.degrees);
    // Ticks at the inducing sides measured, where they leave room for their numbers.
    QList<double> sides;
    for (const AcrossSeries &series : plot.series)
        for (const AcrossLine &line : series.points)
            if (!sides.contains(line.condition.inducingSide))
                sides << line.condition.inducingSide;
    std::sort(sides.begin(), sides.end());
    const QFontMetrics metrics(programFont(kLabelFontPx));
    int widestTick = 0;
    for (const double side : std::as_const(sides))
        widestTick = std::max(widestTick, metrics.horizontalAdvance(tickText(side)));
    // All neighbouring sides must be far enough apart for the widest number and 4 pixels of space.
    // One crowded pair is enough to fall back on regular ticks, and so is having no sides.
    bool roomy = !sides.isEmpty();
    for (qsizetype k = 1; k < sides.size(); ++k)
        roomy = roomy && s.column(sides[k]) - s.column(sides[k - 1]) >= widestTick + 4;
    drawAlongAxis(painter, s, roomy ? sides : regularTicks(s.xMin, s.xMax, std::max(2, a.width() / 40), 0),
                  QStringLiteral("inducing side (px)"));

    painter.setPen(QPen(kTestSideColour, 1));
    for (const double r : plot.references)
        painter.drawLine(a.left(), s.row(r), a.right(), s.row(r));

    // Each participant first, faint, then the lines through the means, so that the means, their
    // intervals and their n stay in front of every line.
    for (const AcrossSeries &series : plot.series) {
        for (const AcrossLine &line : series.points)
            for (int j = 0; j < line.participants.size(); ++j) {
                // The series' shift and the participant's own offset add up, so the cloud stays
                // centred on the mean it belongs to.
                const QPoint c(s.column(line.condition.inducingSide) + series.dodge + participantOffset(j, line.n),
                               s.row(plottedParticipantValue(line, line.participants[j].pse, quantity)));
                drawMarker(painter, c, 0, kParticipantRadius, faintColour(series.colour));
            }
    }
    for (const AcrossSeries &series : plot.series) {
        // The line through the means is the one slanted stroke: smoothed.
        painter.save();
        // Switched on between save and restore, so the whole-pixel strokes that follow are drawn
        // without smoothing again.
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(series.colour, 2));
        QPainterPath path;
        for (int j = 0; j < series.points.size(); ++j) {
            const QPointF point(s.column(series.points[j].condition.inducingSide) + series.dodge,
                                s.row(plottedValue(series.points[j], quantity)));
            if (j == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        painter.drawPath(path);
        painter.restore();
    }
    // The index k doubles as the marker's shape, the same number that acrossLegend gives its
    // entry.
    for (int k = 0; k < plot.series.size(); ++k) {
        const AcrossSeries &series = plot.series[k];
        for (int j = 0; j < series.points.size(); ++j) {
            const AcrossLine &line = series.points[j];
            const int x = s.column(line.condition.inducingSide) + series.dodge;
            // The ends are drawn alike, so it does not matter which bound comes first.
            if (const auto interval = plottedInterval(line, quantity)) {
                painter.setPen(QPen(series.colour, 1));
                const int low = s.row(interval->first), high = s.row(interval->second);
                painter.drawLine(x, low, x, high);
                painter.drawLine(x - kErrorBarCap, low, x + kErrorBarCap, low);
                painter.drawLine(x - kErrorBarCap, high, x + kErrorBarCap, high);
            }
            drawMarker(painter, QPoint(x, s.row(plottedValue(line, quantity))), k, kMarkerRadius, series.colour);
            painter.setPen(series.colour);
            // Uses acrossCountBox rather than working out the place again, so the number is
            // painted where that function reports it.
            painter.drawText(acrossCountBox(plot, k, j), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                             QString::number(line.n));
        }
    }
    drawLegend(painter, plot.legend, acrossLegend(plot, level));
}

namespace {

bool staircaseWithTrials(const FitLine &line)
{
    return line.condition.method == Method::Staircase && !line.trials.isEmpty();
}

// Each track's trials in the order it ran, the tracks by their number.
std::map<int, std::vector<FitTrial>> tracksOf(const FitLine &line)
{
    // The map orders tracks by number and each vector keeps the trials as they came. trackLegend
    // and drawTrackPanel both walk this map with a counter, which is how their colours come to
    // match.
    std::map<int, std::vector<FitTrial>> tracks;
    for (const FitTrial &t : line.trials)
        tracks[t.track].push_back(t);
    return tracks;
}

QString numberText(double value)
{
    return QString::number(value, 'f', 2);
}

QList<LegendEntry> fitLegend(const FitLine &line)
{
    QList<LegendEntry> entries;
    entries.append({LegendEntry::Marker, kFitColour, 0, QStringLiteral("share larger")});
    // The estimate is read only once exists() has said that there is one.
    if (line.fit.exists()) {
        entries.append({LegendEntry::Line, kFitColour, 0, QStringLiteral("%1 fit").arg(linkName(line.link))});
        entries.append(
            {LegendEntry::Line, kPseColour, 0, QStringLiteral("PSE %1").arg(numberText(line.fit.estimate->pse))});
        if (line.bootstrap)
            entries.append({LegendEntry::Interval, kPseColour, 0, QStringLiteral("95 % interval")});
    } else {
        // White on the white background: no glyph is seen, and only the text tells the reader why
        // there is no curve.
        entries.append({LegendEntry::Line, Qt::white, 0, QStringLiteral("no fit")});
    }
    entries.append({LegendEntry::Line, kTestSideColour, 0, QStringLiteral("test side")});
    return entries;
}

QList<LegendEntry> trackLegend(const FitLine &line)
{
    QList<LegendEntry> entries;
    int k = 0;
    for (const auto &[track, trials] : tracksOf(line)) {
        Q_UNUSED(trials);
        // Colour and shape follow the same k % 4 and k % 2 as the marks in drawTrackPanel.
        entries.append({LegendEntry::Marker, kTrackColours[k % 4], k % 2, QStringLiteral("track %1").arg(track)});
        ++k;
    }
    entries.append({LegendEntry::Ring, Qt::black, 0, QStringLiteral("reversal")});
    entries.append({LegendEntry::Line, kTestSideColour, 0, QStringLiteral("test side")});
    if (line.staircase)
        entries.append(
            {LegendEntry::Line, kPseColour, 0, QStringLiteral("estimate %1").arg(numberText(*line.staircase))});
    return entries;
}

// One place to choose the legend, used for measuring, for the box's height and for painting.
QList<LegendEntry> figureLegend(const FitLine &line, FitFigure figure)
{
    return figure == FitFigure::Fits ? fitLegend(line) : trackLegend(line);
}

// The counterpart of the margins taken off in layoutFitFigure; the two must change together or
// frames judged large enough would turn out too small.
QSize minimumFitPanelSize(const QList<FitLine> &lines, FitFigure figure)
{
    int width = 0, height = 0;
    for (const FitLine &l : lines) {
        const QList<LegendEntry> legend = figureLegend(l, figure);
        width = std::max(width, legendWidth(legend));
        height = std::max(height, legendHeight(legend));
    }
    return QSize(kMarginLeft + kMinAreaWidth + kLegendGap + width + kMarginRight,
                 kMarginTop + std::max(kMinAreaHeight, height) + kMarginBottom);
}

} // namespace

// Selects and sorts the lines that get a panel: those with counts for the fits, staircases with
// recorded trials for the tracks. The layout and the needed size both use it, so they count the
// same panels.
QList<FitLine> fitFigureLines(const QList<FitLine> &fits, FitFigure figure)
{
    QList<FitLine> lines;
    for (const FitLine &line : fits)
        if (figure == FitFigure::Fits ? !line.counts.empty() : staircaseWithTrials(line))
            lines << line;
    sortPanels(
        lines, [](const FitLine &l) { return l.participant; }, [](const FitLine &l) { return l.condition; });
    return lines;
}

// The disc's area, not its radius, grows with the number of trials. Against a fullest side of 100,
// 25 trials give 8 * sqrt(0.25) = 4, and a single one would give 0.8 and is raised to 1.5 so that
// it can be seen.
double fitMarkerRadius(std::int64_t trials, std::int64_t most)
{
    if (trials <= 0 || most <= 0)
        return 0;
    return std::max(kFitMinRadius, kFitMaxRadius * std::sqrt(double(trials) / double(most)));
}

QList<FitPanel> layoutFitFigure(const QList<FitLine> &fits, FitFigure figure, QSize size)
{
    const QList<FitLine> lines = fitFigureLines(fits, figure);
    QList<FitPanel> panels;
    if (lines.isEmpty())
        return panels;
    int widest = 0;
    for (const FitLine &l : lines)
        widest = std::max(widest, legendWidth(figureLegend(l, figure)));
    // Frames follow the sorted lines, so index k means the same panel in both lists.
    const QList<QRect> frames = gridFrames(int(lines.size()), size, minimumFitPanelSize(lines, figure));
    for (qsizetype k = 0; k < lines.size(); ++k) {
        FitPanel p;
        p.line = lines[k];
        p.frame = frames[k];
        p.titleBox = titleBoxOf(p.frame);
        p.title = fittedTitle(conditionTitles(p.line.participant, p.line.condition, p.line.n), p.titleBox.width());
        PlotScale &s = p.scale;
        s.area = p.frame.adjusted(kMarginLeft, kMarginTop, -(kMarginRight + kLegendGap + widest), -kMarginBottom);
        p.legend = QRect(s.area.right() + kLegendGap, s.area.top(), widest, legendHeight(figureLegend(p.line, figure)));
        const double test = p.line.condition.testSide;
        if (figure == FitFigure::Fits) {
            // The sides shown and the test side; the PSE and its interval where they are near.
            double low = test, high = test;
            for (const SideCount &c : p.line.counts) {
                low = std::min(low, c.side);
                high = std::max(high, c.side);
            }
            // For sides from 40 to 60 the span is 20, and a PSE between 20 and 80 may widen the
            // axis. One farther away is ignored, as following it would squeeze the measured sides
            // together. The minimum of 1 keeps the test usable when all sides are equal.
            const double span = std::max(1.0, high - low);
            auto near = [&](double v) { return std::isfinite(v) && v > low - span && v < high + span; };
            if (p.line.fit.exists() && near(p.line.fit.estimate->pse)) {
                low = std::min(low, p.line.fit.estimate->pse);
                high = std::max(high, p.line.fit.estimate->pse);
            }
            setRange(low, high, 1.0, &s.xMin, &s.xMax);
            // Shares run from 0 to 1 in each panel, and the margin keeps the discs at either end
            // off the axis.
            s.yMin = -0.05;
            s.yMax = 1.05;
        } else {
            double low = test, high = test;
            // The longest track sets the length of the x axis, so shorter ones end before the
            // right edge. It starts at 1 to keep the range from being empty.
            qsizetype longest = 1;
            for (const auto &[track, trials] : tracksOf(p.line)) {
                Q_UNUSED(track);
                longest = std::max(longest, qsizetype(trials.size()));
                for (const FitTrial &t : trials) {
                    low = std::min(low, t.side);
                    high = std::max(high, t.side);
                }
            }
            if (p.line.staircase) {
                low = std::min(low, *p.line.staircase);
                high = std::max(high, *p.line.staircase);
            }
            // Trials are numbered from 1 within each track, with half a trial of room at both
            // ends. The y range is the panel's own, unlike the shared one in layoutPlot.
            s.xMin = 0.5;
            s.xMax = double(longest) + 0.5;
            setRange(low, high, 1.0, &s.yMin, &s.yMax);
        }
        panels << p;
    }
    return panels;
}

QSize neededFitFigureSize(const QList<FitLine> &fits, FitFigure figure, QSize size)
{
    const QList<FitLine> lines = fitFigureLines(fits, figure);
    return neededGridSize(int(lines.size()), minimumFitPanelSize(lines, figure), size);
}

namespace {

// Expects the label font on the painter. The axes are drawn before the clip is set, as their
// numbers lie outside the plot area.
void drawFitPanel(QPainter &painter, const FitPanel &p)
{
    const PlotScale &s = p.scale;
    const QRect &a = s.area;
    const FitLine &line = p.line;
    drawValueAxis(painter, s, a.left() - 8, QStringLiteral("share judged larger"), p.frame.left() + 12);
    drawAlongAxis(painter, s, regularTicks(s.xMin, s.xMax, std::max(2, a.width() / 45), 0),
                  QStringLiteral("comparison side (px)"));
    painter.setPen(QPen(kTestSideColour, 1));
    painter.drawLine(s.column(line.condition.testSide), a.top(), s.column(line.condition.testSide), a.bottom());
    painter.setPen(QPen(QColor(200, 200, 200), 1, Qt::DashLine));
    painter.drawLine(a.left(), s.row(0.5), a.right(), s.row(0.5));
    painter.save();
    // The PSE, its interval and the curve can reach beyond the axis ranges, since a far-off PSE
    // does not widen them. The clip keeps them out of the margins and ends with the restore below.
    painter.setClipRect(a);
    if (line.fit.exists()) {
        const PsychometricEstimate &e = *line.fit.estimate;
        painter.setPen(QPen(kPseColour, 1));
        painter.drawLine(s.column(e.pse), a.top(), s.column(e.pse), a.bottom());
        if (line.bootstrap) {
            // The interval lies on the line for a share of one half and spans the PSE's bounds
            // along the x axis.
            const int y = s.row(0.5), left = s.column(line.bootstrap->pseLow),
                      right = s.column(line.bootstrap->pseHigh);
            painter.setPen(QPen(kPseColour, 2));
            painter.drawLine(left, y, right, y);
            painter.drawLine(left, y - 4, left, y + 4);
            painter.drawLine(right, y - 4, right, y + 4);
        }
        // The curve, smoothed, one point every other pixel.
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(kFitColour, 1.5));
        QPainterPath path;
        for (int x = a.left(); x <= a.right(); x += 2) {
            // The reverse of PlotScale::column(): the pixel is turned back into a side with the
            // same width - 1, so the curve lines up with the discs. The max avoids dividing by
            // zero in an area one pixel wide.
            const double side = s.xMin + (x - a.left()) * (s.xMax - s.xMin) / std::max(1, a.width() - 1);
            const QPointF point(x, s.row(psychometricChance(line.link, e.lapse, e.pse, e.sigma, side)));
            if (x == a.left())
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        painter.drawPath(path);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    // Taken over this panel's sides, so disc sizes compare within a panel but not between panels.
    std::int64_t most = 0;
    for (const SideCount &c : line.counts)
        most = std::max(most, c.trials);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const SideCount &c : line.counts) {
        // Without trials there is no share to show, and the division below would be by zero.
        if (c.trials <= 0)
            continue;
        const double r = fitMarkerRadius(c.trials, most);
        // The height is the share of trials judged larger: 7 of 10 stands at 0.7.
        const QPointF centre(s.column(c.side), s.row(double(c.larger) / double(c.trials)));
        painter.setPen(QPen(kFitColour, 1));
        painter.setBrush(faintColour(kFitColour));
        painter.drawEllipse(centre, r, r);
    }
    // The brush and the smoothing go back to what the legend and the next panel's axes expect.
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.restore();
}

void drawTrackPanel(QPainter &painter, const FitPanel &p)
{
    const PlotScale &s = p.scale;
    const QRect &a = s.area;
    const FitLine &line = p.line;
    drawValueAxis(painter, s, a.left() - 8, QStringLiteral("comparison side (px)"), p.frame.left() + 12);
    drawAlongAxis(painter, s, regularTicks(std::max(1.0, s.xMin), s.xMax, std::max(2, a.width() / 45), 1.0),
                  QStringLiteral("trial of the track"));
    painter.setPen(QPen(kTestSideColour, 1));
    painter.drawLine(a.left(), s.row(line.condition.testSide), a.right(), s.row(line.condition.testSide));
    if (line.staircase) {
        painter.setPen(QPen(kPseColour, 1));
        painter.drawLine(a.left(), s.row(*line.staircase), a.right(), s.row(*line.staircase));
    }
    int k = 0;
    for (const auto &[track, trials] : tracksOf(line)) {
        Q_UNUSED(track);
        const QColor colour = kTrackColours[k % 4];
        // staircaseReversals gets the sides and answers of one track in the order they ran, so
        // tracks that were interleaved in the session are not mixed.
        std::vector<StaircaseTrial> steps;
        for (const FitTrial &t : trials)
            steps.push_back({t.side, t.larger});
        const std::vector<int> reversals = staircaseReversals(steps);
        painter.setPen(QPen(faintColour(colour), 1));
        // Joins each trial to the one before it, which is why it starts at 1; the trial at index j
        // stands at x = j + 1. The faint lines come first so that the markers cover them.
        for (size_t j = 1; j < trials.size(); ++j)
            painter.drawLine(s.column(double(j)), s.row(trials[j - 1].side), s.column(double(j + 1)),
                             s.row(trials[j].side));
        for (size_t j = 0; j < trials.size(); ++j)
            drawMarker(painter, QPoint(s.column(double(j + 1)), s.row(trials[j].side)), k % 2, 3, colour);
        painter.setPen(QPen(Qt::black, 1));
        // The reversals are indices from 0 into the track, hence r + 1 for the column. A radius of
        // 6 leaves a gap around the marker's 3, and the ring is hollow as drawMarker has cleared
        // the brush.
        for (const int r : reversals)
            painter.drawEllipse(QPoint(s.column(double(r + 1)), s.row(trials[size_t(r)].side)), 6, 6);
        ++k;
    }
}

} // namespace

void drawFitFigure(QPainter &painter, const QList<FitLine> &fits, FitFigure figure, QSize size)
{
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QList<FitPanel> panels = layoutFitFigure(fits, figure, size);
    if (!panels.isEmpty() && !readable(panels.first().scale.area)) {
        drawTooSmall(painter, size, int(panels.size()), neededFitFigureSize(fits, figure, size));
        return;
    }
    for (const FitPanel &p : panels) {
        drawTitle(painter, p.titleBox, p.title);
        // Needed for each panel, since drawTitle leaves the title font set; the axes and the
        // legend both depend on it.
        painter.setFont(programFont(kLabelFontPx));
        if (figure == FitFigure::Fits)
            drawFitPanel(painter, p);
        else
            drawTrackPanel(painter, p);
        drawLegend(painter, p.legend, figureLegend(p.line, figure));
    }
}

// Puts a suffix before the extension, so that "out/plot.png" becomes "out/plot-fits.png" and the
// figures of one run stand next to each other.
QString besidePlotPath(const QString &plotPath, FitFigure figure)
{
    const QString suffix = figure == FitFigure::Fits ? QStringLiteral("-fits") : QStringLiteral("-tracks");
    const qsizetype slash = plotPath.lastIndexOf(u'/');
    const qsizetype dot = plotPath.lastIndexOf(u'.');
    // A dot counts as an extension's only after the file name's first character. "out/.plot" and
    // "a.b/plot" therefore get the suffix at their end, as does a name without any dot.
    if (dot <= slash + 1)
        return plotPath + suffix;
    return plotPath.left(dot) + suffix + plotPath.mid(dot);
}

std::optional<QByteArray> encodePlot(PlotFormat format, QSize size, const QString &title,
                                     const std::function<void(QPainter &)> &draw)
{
    // A plain pixel size has a scale of 1, so here the layout size and the picture's size are the
    // same.
    return encodePlot(format, pixelMedium(size), title, draw);
}

// The callback draws in layout pixels, for the size that medium.layoutSize() gives, and the
// painter's scale carries that to device pixels. An empty result means that the picture could not
// be made or written.
std::optional<QByteArray> encodePlot(PlotFormat format, const PlotMedium &medium, const QString &title,
                                     const std::function<void(QPainter &)> &draw)
{
    const QSize size = medium.pixels;
    const double scale = medium.scale();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == PlotFormat::Png) {
        QImage image(size, QImage::Format_RGB32);
        // Qt gives a null image when the size is empty or cannot be allocated.
        if (image.isNull())
            return std::nullopt;
        // Fills the whole image before any scaling. The layout size is rounded down, so the
        // callback's own background may stop short of the right and bottom edges.
        image.fill(Qt::white);
        if (medium.onPaper()) {
            // PNG stores its resolution in dots per metre: 300 dpi become 11811. Without it a
            // program that places the picture could not tell its size on paper.
            const int dotsPerMetre = int(std::lround(medium.dotsPerInch / 0.0254));
            image.setDotsPerMeterX(dotsPerMetre);
            image.setDotsPerMeterY(dotsPerMetre);
        }
        QPainter painter;
        if (!painter.begin(&image))
            return std::nullopt;
        painter.scale(scale, scale);
        draw(painter);
        // Painting has to be finished before the image is saved.
        painter.end();
        if (!image.save(&buffer, "PNG"))
            return std::nullopt;
        return bytes;
    }
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    // The generator works out the physical width and height it writes from the pixels and this
    // resolution.
    if (medium.onPaper())
        generator.setResolution(medium.dotsPerInch);
    generator.setTitle(title);
    QPainter painter;
    if (!painter.begin(&generator))
        return std::nullopt;
    // Painted before the scale is set, so the rectangle is in device pixels and reaches the edges
    // that the rounded-down layout size may miss.
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.scale(scale, scale);
    draw(painter);
    // The generator writes the finished document when painting ends, so the bytes are complete,
    // and can be edited, only from here on.
    if (!painter.end() || bytes.isEmpty())
        return std::nullopt;
    // The generator names only the font's first family, the one installed here: the picture then
    // lists every family the program asks for, and a sans-serif for the rest.
    QStringList families;
    // Escaped because the names go into an XML attribute.
    for (const QString &family : programFontFamilies())
        families << QStringLiteral("'%1'").arg(family.toHtmlEscaped());
    families << QStringLiteral("sans-serif");
    // This has to match the attribute just as the generator writes it. If it does not occur, the
    // replacement below changes nothing and the picture keeps its single family.
    const QByteArray first =
        "font-family=\"" + programFont(kLabelFontPx).families().first().toHtmlEscaped().toUtf8() + '"';
    bytes.replace(first, "font-family=\"" + families.join(QStringLiteral(", ")).toUtf8() + '"');
    // On paper the size is the one asked for, not the pixels' rounded one.
    if (medium.onPaper()) {
        // The pixels were rounded up, so the generator's millimetres can be slightly more than
        // those asked for. The pattern finds the first such pair of sizes in the text.
        static const QRegularExpression physical(QStringLiteral("width=\"[0-9.]+mm\" height=\"[0-9.]+mm\""));
        QString text = QString::fromUtf8(bytes);
        const auto m = physical.match(text);
        // Without a match the document is left as the generator wrote it.
        if (m.hasMatch()) {
            text.replace(m.capturedStart(), m.capturedLength(),
                         QStringLiteral("width=\"%1mm\" height=\"%2mm\"")
                             .arg(QString::number(medium.millimetres.width(), 'g', 6),
                                  QString::number(medium.millimetres.height(), 'g', 6)));
            bytes = text.toUtf8();
        }
    }
    return bytes;
}

// The summary as a picture, as PNG or SVG. Per participant: one panel per participant and
// condition, each trial's adjusted size against its trial number, marked by starting size, with
// lines at the test side and the PSE, on one size scale for all panels. Across participants: the
// mean PSE (or the illusion in %) against the inducing side, one line per test side and
// position, with confidence intervals, each participant's value and the test side (or 0).
#pragma once

#include "summary.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

enum class PlotFormat { Png, Svg };
// The largest picture the tool draws, either way, in pixels.
inline constexpr int kMaxPlotSide = 10000;
// What the plot across participants shows up its y axis.
enum class PlotQuantity { Pse, ConstantErrorPercent };

// Where data go in the picture: x along, y up.
struct PlotScale
{
    QRect area; // the plot area inside the axes, in picture pixels
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;

    int column(double x) const;
    int row(double y) const;
};

struct PlotPanel
{
    QRect frame; // the panel's whole rectangle
    PlotScale scale;
    QRect legend;                   // right of the plot area, clear of the data
    SummaryLine all;                // the group's "all" line: its trials and its PSE
    QList<std::int32_t> startSizes; // ascending: the order of the marker styles
};

// Marker colours by starting size or by series, and the colours of the reference lines.
QColor markerColour(int index);
inline const QColor kTestSideColour(110, 110, 110);
inline const QColor kPseColour(0, 150, 60);
// A participant's point across participants: the series' colour, faint.
QColor faintColour(const QColor &colour);

// The smallest panel that keeps its plot area readable beside the widest of these lines' legends.
QSize minimumPanelSize(const QList<SummaryLine> &lines);
// How `count` panels of at least `panel` tile a picture of `size`: the squarest grid when it
// fits, else the fitting grid whose panels keep the most room; none when no grid fits.
struct PanelGrid
{
    int columns = 1, rows = 1;
};
std::optional<PanelGrid> panelGrid(int count, QSize size, QSize panel);
// The smallest picture, no smaller than `size` either way, in which every panel is at least
// minimumPanelSize(): `size` itself when they fit in it. It may exceed the largest picture the
// tool writes, which then cannot show them all.
QSize neededPlotSize(const QList<SummaryLine> &lines, QSize size);
// Panels tiled over a picture of the given size, in the order of the summary's groups; in a
// picture smaller than neededPlotSize() the panels are smaller than readable.
QList<PlotPanel> layoutPlot(const QList<SummaryLine> &lines, QSize size);
// Draws onto a painter whose device is `size` large. Needs a QGuiApplication (for the fonts).
void drawPlot(QPainter &painter, const QList<SummaryLine> &lines, QSize size);
QImage drawPlot(const QList<SummaryLine> &lines, QSize size);

// One line of the plot across participants: the conditions of one test side and position, by
// inducing side.
struct AcrossSeries
{
    std::int32_t testSide = 0;
    bool testOnRight = false;
    QColor colour;
    QList<AcrossLine> points; // ascending inducing side
};

struct AcrossPlot
{
    PlotQuantity quantity = PlotQuantity::Pse;
    PlotScale scale;
    QRect legend; // right of the plot area, clear of the data
    QList<AcrossSeries> series;
    QList<double> references; // the test sides, or 0 for the illusion in %
};

// What the plot shows of a line: its mean, and its interval's ends where it has one, as the
// quantity says; a PSE of a participant of that line likewise.
double plottedValue(const AcrossLine &line, PlotQuantity quantity);
std::optional<std::pair<double, double>> plottedInterval(const AcrossLine &line, PlotQuantity quantity);
double plottedParticipantValue(const AcrossLine &line, double pse, PlotQuantity quantity);
// The horizontal offset in pixels of the k-th of n participants' points, so that equal values
// stay apart.
int participantOffset(int k, int n);

// Lines without a test side (0) have no illusion in %: they are left out of that plot.
AcrossPlot layoutAcrossPlot(const QList<AcrossLine> &lines, PlotQuantity quantity, QSize size);
void drawAcrossPlot(QPainter &painter, const QList<AcrossLine> &lines, PlotQuantity quantity, QSize size);
// The smallest picture, no smaller than `size`, whose plot area is readable beside its legend.
QSize neededAcrossPlotSize(const QList<AcrossLine> &lines, PlotQuantity quantity, QSize size);

// The picture encoded in the format; none when the encoder fails.
std::optional<QByteArray> encodePlot(PlotFormat format, QSize size, const QString &title,
                                     const std::function<void(QPainter &)> &draw);

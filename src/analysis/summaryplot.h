// The summary as a picture, as PNG or SVG, in pixels or on paper (millimetres at a resolution).
// Per participant: one panel per participant and condition, each trial's adjusted size against
// its trial number, marked by starting size, with lines at the test side and the PSE, on one size
// scale for all panels. Across participants: the mean PSE (or the illusion in %) against the
// inducing side, one line per test side and position, with confidence intervals, each
// participant's value, the test side (or 0) and n at each mean. Forced choice: per participant and
// condition the share of "larger" answers at each side with the fitted curve, the PSE with its
// interval and the test side; for a staircase also its tracks. Conditions come in the order of
// conditionBefore() (conditionorder.h), participants in the order first seen.
#pragma once

#include "forcedchoicefits.h"
#include "summary.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

enum class PlotFormat { Png, Svg };
// The largest picture the tool draws, either way, in pixels.
inline constexpr int kMaxPlotSide = 10000;
// What the plot across participants shows up its y axis.
enum class PlotQuantity { Pse, ConstantErrorPercent };

// The resolutions a picture on paper may have, in dots per inch.
inline constexpr int kMinPlotDpi = 72, kMaxPlotDpi = 2400, kDefaultPlotDpi = 300;
// The smallest text of a picture on paper, in points (1/72 inch).
inline constexpr double kPlotTextPoints = 7.5;

// The picture's pixels, and what they are on paper. The plots are laid out in layout pixels: in a
// picture in pixels one layout pixel is one picture pixel; on paper a layout pixel is as many
// picture pixels as make the smallest text kPlotTextPoints at the resolution, so that a figure
// keeps its proportions and its text a size one can read at any resolution.
struct PlotMedium
{
    QSize pixels{900, 560};
    QSizeF millimetres;  // on paper; empty for a picture in pixels
    int dotsPerInch = 0; // on paper; 0 for a picture in pixels
    bool onPaper() const { return dotsPerInch > 0; }
    // Picture pixels per layout pixel.
    double scale() const;
    // The picture's size in layout pixels.
    QSize layoutSize() const;
};
PlotMedium pixelMedium(QSize pixels);
// The pixels are the millimetres at the resolution, rounded up.
PlotMedium paperMedium(QSizeF millimetres, int dotsPerInch);
// The medium, grown where the layout needs more than it has: on paper by whole millimetres.
PlotMedium grownMedium(const PlotMedium &medium, QSize layout);
// The medium's size as a person gives it: "900x560" or "85x60mm".
QString mediumText(const PlotMedium &medium);
// The height of the plots' smallest text in picture pixels, and in points: on paper at its
// resolution, in pixels at 96 dots per inch, as a PNG's default resolution says.
double smallestTextPixels(const PlotMedium &medium);
double smallestTextPoints(const PlotMedium &medium);

// The font of the panels' and the plots' titles, in layout pixels.
QFont plotTitleFont();

// A calibration, for a second axis in degrees of visual angle.
struct PlotCalibration
{
    double pxPerMm = 0;
    double viewingDistanceMm = 0;
    double degrees(double px) const;
    double pixels(double degrees) const; // the inverse
};

// How the plots are drawn beyond their data.
struct PlotStyle
{
    // A second axis in degrees of visual angle beside the sizes in pixels.
    std::optional<PlotCalibration> degrees;
};

// The one calibration of every line that has one; none when a line lacks it or two differ.
std::optional<PlotCalibration> commonCalibration(const QList<SummaryLine> &lines, const QList<FitLine> &fits);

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
    QRect frame;    // the panel's whole rectangle
    QString title;  // the participant, the condition and n, shortened or elided to fit titleBox
    QRect titleBox; // inside the frame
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
QSize minimumPanelSize(const QList<SummaryLine> &lines, const PlotStyle &style = {});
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
QSize neededPlotSize(const QList<SummaryLine> &lines, QSize size, const PlotStyle &style = {});
// Panels tiled over a picture of the given size, by participant in the order first seen and
// within each by condition (conditionBefore()); in a picture smaller than neededPlotSize() the
// panels are smaller than readable.
QList<PlotPanel> layoutPlot(const QList<SummaryLine> &lines, QSize size, const PlotStyle &style = {});
// Draws onto a painter whose device is `size` large (in layout pixels: encodePlot() scales the
// painter to the medium). Needs a QGuiApplication (for the fonts). Panels too small to read are
// not drawn; the picture then says so.
void drawPlot(QPainter &painter, const QList<SummaryLine> &lines, QSize size, const PlotStyle &style = {});
QImage drawPlot(const QList<SummaryLine> &lines, QSize size, const PlotStyle &style = {});

// One line of the plot across participants: the conditions of one test side and position, by
// inducing side.
struct AcrossSeries
{
    std::int32_t testSide = 0;
    bool testOnRight = false;
    QColor colour;
    QList<AcrossLine> points; // ascending inducing side
    // In layout pixels, added to each point's column: series that share an inducing side stand
    // side by side, not on top of each other.
    int dodge = 0;
};

struct AcrossPlot
{
    PlotQuantity quantity = PlotQuantity::Pse;
    QString title; // shortened or elided to fit titleBox
    QRect titleBox;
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

// Lines without a test side (0) have no illusion in %: they are left out of that plot. The series
// go in the order of conditionBefore().
AcrossPlot layoutAcrossPlot(const QList<AcrossLine> &lines, PlotQuantity quantity, QSize size,
                            const PlotStyle &style = {});
void drawAcrossPlot(QPainter &painter, const QList<AcrossLine> &lines, PlotQuantity quantity, QSize size,
                    const PlotStyle &style = {});
// The smallest picture, no smaller than `size`, whose plot area is readable beside its legend.
QSize neededAcrossPlotSize(const QList<AcrossLine> &lines, PlotQuantity quantity, QSize size,
                           const PlotStyle &style = {});
// Where the text "n = N" of a mean is written: above its interval (or its marker), in its column.
QRect acrossCountBox(const AcrossPlot &plot, int series, int point);

// The forced-choice figures, one panel per group. Fits: every group with counts, the share of
// "larger" answers at each side (a disc whose area is proportional to its trials), the fitted
// curve where the fit exists, the PSE with its bootstrap interval, the test side. Tracks: every
// staircase group, each track's side by trial (in the order it ran), its reversals ringed.
enum class FitFigure { Fits, Tracks };
struct FitPanel
{
    QRect frame;
    QString title;
    QRect titleBox;
    PlotScale scale;
    QRect legend;
    FitLine line;
};
// The groups a figure shows, in the panels' order (by participant as first seen, then by
// condition); empty when it shows none.
QList<FitLine> fitFigureLines(const QList<FitLine> &fits, FitFigure figure);
QList<FitPanel> layoutFitFigure(const QList<FitLine> &fits, FitFigure figure, QSize size);
QSize neededFitFigureSize(const QList<FitLine> &fits, FitFigure figure, QSize size);
void drawFitFigure(QPainter &painter, const QList<FitLine> &fits, FitFigure figure, QSize size);
// The radius in layout pixels of the disc of a side with `trials` of a group whose fullest side
// has `most`: its area proportional to the trials.
double fitMarkerRadius(std::int64_t trials, std::int64_t most);
// Where a figure beside the plot goes: out.png gives out-fits.png and out-tracks.png.
QString besidePlotPath(const QString &plotPath, FitFigure figure);

// The picture encoded in the format; none when the encoder fails. `draw` is given the painter
// scaled to the medium, to draw a picture of the medium's layoutSize(). A PNG records the
// resolution (dots per metre), an SVG its size in millimetres (in pixels: at 72 dots per inch, as
// QSvgGenerator has it); on paper both are those of the medium.
std::optional<QByteArray> encodePlot(PlotFormat format, const PlotMedium &medium, const QString &title,
                                     const std::function<void(QPainter &)> &draw);
// The same for a picture in pixels.
std::optional<QByteArray> encodePlot(PlotFormat format, QSize size, const QString &title,
                                     const std::function<void(QPainter &)> &draw);

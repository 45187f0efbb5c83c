// The summary as a picture: one panel per participant and condition, each trial's adjusted size
// against its trial number, marked by starting size, with lines at the test side and the PSE.
#pragma once

#include "summary.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

// Where one panel's data go: trial numbers along x, sizes in pixels up the y axis.
struct PlotScale
{
    QRect area; // the plot area inside the axes, in picture pixels
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;

    int column(double trial) const;
    int row(double size) const;
};

struct PlotPanel
{
    QRect frame; // the panel's whole rectangle
    PlotScale scale;
    SummaryLine all;                // the condition's "all" line: its trials and its PSE
    QList<std::int32_t> startSizes; // ascending: the order of the marker styles
};

// Marker colours by starting size (ascending), and the colours of the two lines.
QColor markerColour(int startIndex);
inline const QColor kTestSideColour(110, 110, 110);
inline const QColor kPseColour(0, 150, 60);

// Panels tiled over a picture of the given size, in the order of the summary's conditions.
QList<PlotPanel> layoutPlot(const QList<SummaryLine> &lines, QSize size);

// Draws the picture. Needs a QGuiApplication (for the fonts); no display.
QImage drawPlot(const QList<SummaryLine> &lines, QSize size);

// The outline of an ID-1 card (bank cards, most identity cards: 85.60 x 53.98 mm with corners of
// radius 3.18 mm), which anyone can hold against a screen to measure its pixels per millimetre.
// Sizes are in device pixels; real numbers are rounded to the nearest whole pixel, halves to even.
#pragma once

#include <QImage>

inline constexpr double kCardWidthMm = 85.60;
inline constexpr double kCardHeightMm = 53.98;
inline constexpr double kCardCornerMm = 3.18;

struct CardOutline
{
    int width = 0;  // device pixels, outline included
    int height = 0; // from the width, by the card's aspect ratio
    int radius = 0; // the corners' radius
};

// The outline for a width in device pixels (at least 1).
CardOutline cardForWidth(int widthPx);
// The width that a screen of `pxPerMm` gives the card.
int cardWidthFor(double pxPerMm);

// The outline as black one-pixel lines on white, width x height pixels: the straight edges between
// the corners, and each corner a quarter circle of the radius around the point `radius` pixels in
// from both of its edges, drawn by the midpoint circle rule.
QImage drawCard(const CardOutline &card);

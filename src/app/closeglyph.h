// The close button's glyph: a cross, drawn by the program rather than looked up in the desktop's
// icon theme. Qt Gui alone, so that the build can draw its usual size ahead of time.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

class QPainter;

// The size a button shows it at on a screen of scale 1, compiled in as pixels (kCloseGlyph16).
inline constexpr int kCloseGlyphSide = 16;

// Draws the cross into the rectangle, in a 16 x 16 design scaled to it.
void paintCloseGlyph(QPainter *painter, const QRect &rect);

// The glyph on a transparent ground, premultiplied ARGB32.
QImage drawnCloseGlyph(QSize size);

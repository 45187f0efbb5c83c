// A figure's raster with the drawing state the figures use: a pen colour for one-pixel outlines,
// a brush colour for fills, and one primitive, the rectangle, whose rule also gives the parts a
// display paints.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>

// A colour as 0x00BBGGRR, with one value outside that range meaning "no colour".
struct Colour
{
    std::uint32_t value;
    friend bool operator==(Colour, Colour) = default;
};

inline constexpr Colour clBlack{0x000000};
inline constexpr Colour clWhite{0xFFFFFF};
inline constexpr Colour clNone{0x1FFFFFFF};

// One stretch of a rectangle as the rule draws it, in one colour: a row or a column of its
// border, or its inside.
struct RectanglePart
{
    QRect rect;
    Colour colour;
};

// A rectangle's parts, at most five, that do not overlap.
struct RectangleParts
{
    std::array<RectanglePart, 5> parts;
    int count = 0;
    void add(const QRect &rect, Colour colour) { parts[std::size_t(count++)] = {rect, colour}; }
    const RectanglePart *begin() const { return parts.data(); }
    const RectanglePart *end() const { return parts.data() + count; }
};

// What Canvas::rectangle() covers in a raster of `size` with this pen and brush, part by part.
RectangleParts rectangleParts(QSize size, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                              Colour pen, Colour brush);

// A colour as Qt's opaque RGB.
QRgb toQRgb(Colour colour);

class Canvas
{
public:
    // The raster starts filled white, in the screen's 32-bit format or, for a raster that is
    // saved as it stands, in 24 bits (QImage::Format_RGB888).
    explicit Canvas(QSize size, QImage::Format format = QImage::Format_RGB32);

    const QImage &raster() const { return m_raster; }
    int width() const { return m_raster.width(); }
    int height() const { return m_raster.height(); }

    void setPenColour(Colour colour) { m_pen = colour; }
    void setBrushColour(Colour colour) { m_brush = colour; }

    // Covers columns min(x1, x2) .. max(x1, x2) - 1 and rows min(y1, y2) .. max(y1, y2) - 1:
    // the block's one-pixel border in the pen colour, its inside in the brush colour, clipped to
    // the raster. A block without extent draws nothing. With the pen clNone the border takes
    // the brush colour, so a clearing rectangle leaves no frame behind.
    void rectangle(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2);

    // Converts the raster to 24 bits per pixel (blue, green, red in files). The content stays the
    // same, so nothing needs repainting.
    void convertTo24Bit();

private:
    void fillSpan(uchar *line, int x0, int x1, QRgb colour);

    QImage m_raster;
    Colour m_pen = clBlack;
    Colour m_brush = clWhite;
};

/*
 * Derives a card outline in whole pixels and rasterises it; edges and corner arcs meet because
 * both are laid out from the same radius.
 */
#include "card.h"

#include <algorithm>
#include <cmath>

CardOutline cardForWidth(int widthPx)
{
    CardOutline card;
    card.width = std::max(1, widthPx);
    // A width of 856 gives a height of 539.8, so 540, and a radius of 31.8, so 32.
    card.height = std::max(1, int(std::nearbyint(card.width * kCardHeightMm / kCardWidthMm)));
    card.radius = int(std::nearbyint(card.width * kCardCornerMm / kCardWidthMm));
    // Leaves opposite arcs room on the shorter side; both sides are at least 1, so the upper bound
    // never drops below 0.
    card.radius = std::clamp(card.radius, 0, (std::min(card.width, card.height) - 1) / 2);
    return card;
}

int cardWidthFor(double pxPerMm)
{
    return std::max(1, int(std::nearbyint(kCardWidthMm * pxPerMm)));
}

QImage drawCard(const CardOutline &card)
{
    QImage image(card.width, card.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRgb black = qRgb(0, 0, 0);
    auto plot = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < card.width && y < card.height)
            image.setPixel(x, y, black);
    };
    const int r = card.radius;
    const int right = card.width - 1, bottom = card.height - 1;
    for (int x = r; x <= right - r; ++x) {
        plot(x, 0);
        plot(x, bottom);
    }
    for (int y = r; y <= bottom - r; ++y) {
        plot(0, y);
        plot(right, y);
    }
    // Midpoint circle: one octant walked, mirrored into the quarter each corner needs.
    int x = r, y = 0, err = 1 - r;
    // A negative err keeps x for the next row, otherwise x steps inward: r = 3 visits (3, 0), (3,
    // 1) and (2, 2).
    while (x >= y) {
        for (const auto &[dx, dy] : {std::pair(x, y), std::pair(y, x)}) {
            plot(r - dx, r - dy);
            plot(right - r + dx, r - dy);
            plot(r - dx, bottom - r + dy);
            plot(right - r + dx, bottom - r + dy);
        }
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
    return image;
}

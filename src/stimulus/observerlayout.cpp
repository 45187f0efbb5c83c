/*
 * Centres the two figures as a pair, if they fit.
 */
#include "observerlayout.h"

std::optional<ObserverLayout> observerLayout(QSize screen, int separation, bool testOnRight)
{
    if (separation < kMinSeparationPx || qint64{screen.width()} < qint64{separation} + 400 || screen.height() < 400)
        return std::nullopt;
    const int cx = screen.width() / 2, cy = screen.height() / 2;
    const QPoint left(cx - separation / 2 - 200, cy - 200);
    // Offset from left, so an odd separation stays exact: 425 gives cx - 412 and cx + 13.
    const QPoint right(left.x() + separation, cy - 200);
    return testOnRight ? ObserverLayout{right, left} : ObserverLayout{left, right};
}

// Where the observer's full-screen display puts the two 400 x 400 figures, in device pixels.
//
// With the screen W x H device pixels, cx = W div 2, cy = H div 2 and D the distance between the
// two figures' centres: the left figure's top-left corner is at (cx - D div 2 - 200, cy - 200)
// and the right one's at (cx - D div 2 + D - 200, cy - 200). The test figure is on the left unless
// a condition puts it on the right.
#pragma once

#include <QPoint>
#include <QSize>

#include <optional>

inline constexpr int kDefaultSeparationPx = 424; // the experiment window's distance between the figures
inline constexpr int kMinSeparationPx = 400;     // the figures touch, never overlap

struct ObserverLayout
{
    QPoint test;       // the test figure's top-left corner
    QPoint comparison; // the comparison's
};

// None when the screen is narrower than D + 400 or lower than 400 device pixels.
std::optional<ObserverLayout> observerLayout(QSize screenDevicePixels, int separation, bool testOnRight = false);

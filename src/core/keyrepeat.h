// The program's own key repeat: a held key steps once on press, again after the delay, then
// once every interval.
#pragma once

#include <cstdint>

// How many steps a key held for `heldMs` has made, the one on the press included.
inline std::int64_t keyRepeatStepsDue(int delayMs, int intervalMs, std::int64_t heldMs)
{
    if (heldMs < delayMs)
        return 1;
    return 2 + (heldMs - delayMs) / intervalMs;
}

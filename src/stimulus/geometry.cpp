#include "geometry.h"

#include <algorithm>

namespace geometry {

std::int64_t halfRoundedToEven(std::int64_t n)
{
    // Floor division, so that negative halves round the same way as positive ones.
    std::int64_t q = n / 2;
    if (n % 2 != 0 && n < 0)
        --q;
    const bool isHalf = (n - 2 * q) != 0;
    if (isHalf && q % 2 != 0)
        ++q;
    return q;
}

std::int64_t centringOffset(std::int64_t side)
{
    return kCentre - halfRoundedToEven(side + 1);
}

Block rectangleBlock(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2)
{
    return Block{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

} // namespace geometry

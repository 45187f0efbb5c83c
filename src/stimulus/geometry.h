// The arithmetic both figures share: the centring rule and the ordering of rectangle corners.
// Everything is 64-bit so that any pair of 32-bit field values stays exact.
#pragma once

#include <cstdint>

namespace geometry {

// Both figures are centred on this point in x and in y, whatever the panel's size.
inline constexpr std::int64_t kCentre = 200;

// n / 2 rounded to the nearest integer, halves to the even neighbour (5 / 2 gives 2, 7 / 2 gives 4).
std::int64_t halfRoundedToEven(std::int64_t n);

// Where a square of the given side starts, in x and in y: kCentre - round((side + 1) / 2).
std::int64_t centringOffset(std::int64_t side);

// A pixel block with exclusive right and bottom edges.
struct Block
{
    std::int64_t left;
    std::int64_t top;
    std::int64_t right;
    std::int64_t bottom;

    bool isEmpty() const { return right <= left || bottom <= top; }
};

// The block a Rectangle(x1, y1, x2, y2) call covers: corners put in order.
Block rectangleBlock(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2);

} // namespace geometry

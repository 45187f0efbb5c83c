// Rounding to a whole number without the maths library: the program's figures and displays round
// a handful of values, and linking libm for them would put it ahead of the C library in the order
// the dynamic linker searches for every symbol of every library at start-up. (Optimised for size,
// the compiler calls libm for std::floor and std::ceil too, rather than inlining them.)
#pragma once

#include <cmath>

// As std::nearbyint in the default rounding mode: to the nearest, ties to even. Adding and taking
// away 2^52 leaves no fraction bits, so the addition itself rounds; larger values are whole already.
inline double roundHalfEven(double x)
{
    if (!(std::fabs(x) < 0x1p52))
        return x;
    const double big = std::copysign(0x1p52, x);
    return (x + big) - big;
}

// As std::round: to the nearest, ties away from zero.
inline double roundHalfAway(double x)
{
    const double even = roundHalfEven(x);
    return x - even == std::copysign(0.5, x) ? even + std::copysign(1.0, x) : even;
}

// As std::floor: the whole number at or below.
inline double roundDown(double x)
{
    if (!(std::fabs(x) < 0x1p52))
        return x;
    const double near = roundHalfEven(x);
    return std::copysign(near > x ? near - 1 : near, x);
}

// As std::ceil: the whole number at or above.
inline double roundUp(double x)
{
    if (!(std::fabs(x) < 0x1p52))
        return x;
    const double near = roundHalfEven(x);
    return std::copysign(near < x ? near + 1 : near, x);
}

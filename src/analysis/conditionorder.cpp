/*
 * Compares two conditions by a tuple of design keys and uses the name only on ties.
 */
#include "conditionorder.h"

#include <tuple>

bool conditionBefore(const SummaryCondition &a, const SummaryCondition &b)
{
    const auto key = [](const SummaryCondition &c) {
        return std::tuple(c.testSide, c.testOnRight, c.inducingSide, int(c.method));
    };
    if (key(a) != key(b))
        return key(a) < key(b);
    return a.name < b.name;
}

// Counterbalancing across participants: the factors a study balances, the cells of their scheme,
// and the Williams square that orders a block's conditions. Which cell a participant gets is
// decided from the data folder (datafolder.h): the k-th participant to start, counted from 0,
// gets cell k mod cells.
#pragma once

#include <QList>
#include <QString>

#include <optional>

enum class BalancedFactor {
    TestPosition, // 2 levels: the test figure left, then right (for conditions that do not fix it)
    StartOrder,   // 2 levels: start_1 first in each pair, then start_2 first
    BlockOrder,   // one level per row of the Williams square of the design's conditions
};

// The factor's name in the study file (test_position, start_order, block_order), and back.
QString balancedFactorName(BalancedFactor factor);
std::optional<BalancedFactor> balancedFactorFromName(const QString &name);

// The rows of the Williams square for n conditions (0 to n-1): n rows when n is even or 1, 2n
// when n is odd (the square and its rows reversed). Across all rows every condition stands once
// in every position as often as any other, and immediately precedes every other condition once
// (n even) or twice (n odd). Empty for n < 1.
QList<QList<int>> williamsSquare(int n);

struct CounterbalanceScheme
{
    QList<BalancedFactor> factors; // as the study lists them; the first varies fastest
    int conditions = 0;            // the design's, for the block order
};

// The number of cells: the product of the factors' levels; 1 with none.
int counterbalanceCells(const CounterbalanceScheme &scheme);

// What one cell sets; a factor that is not balanced is left unset.
struct CounterbalanceCell
{
    int number = 1; // from 1 to counterbalanceCells()
    std::optional<bool> testOnRight;
    std::optional<bool> secondStartFirst;
    std::optional<QList<int>> blockOrder; // condition indices, a row of williamsSquare()
    bool operator==(const CounterbalanceCell &) const = default;
};

// The cell numbered `number` (from 1); the cell numbers wrap around past the last.
CounterbalanceCell counterbalanceCell(const CounterbalanceScheme &scheme, int number);

// The cell of the participant who started `rank`-th (from 0) among the real participants.
CounterbalanceCell cellForRank(const CounterbalanceScheme &scheme, int rank);

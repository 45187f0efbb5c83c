#include "counterbalance.h"

#include <limits>

namespace {

// Williams squares beyond this many conditions are never asked for: a design has far fewer.
constexpr int kMaxConditions = 1000;

int levels(BalancedFactor factor, int conditions)
{
    switch (factor) {
    case BalancedFactor::TestPosition:
    case BalancedFactor::StartOrder:
        return 2;
    case BalancedFactor::BlockOrder:
        return conditions < 1 ? 1 : (conditions % 2 == 0 || conditions == 1 ? conditions : 2 * conditions);
    }
    return 1;
}

} // namespace

QString balancedFactorName(BalancedFactor factor)
{
    switch (factor) {
    case BalancedFactor::TestPosition:
        return QStringLiteral("test_position");
    case BalancedFactor::StartOrder:
        return QStringLiteral("start_order");
    case BalancedFactor::BlockOrder:
        return QStringLiteral("block_order");
    }
    return {};
}

std::optional<BalancedFactor> balancedFactorFromName(const QString &name)
{
    for (BalancedFactor factor : {BalancedFactor::TestPosition, BalancedFactor::StartOrder, BalancedFactor::BlockOrder})
        if (name == balancedFactorName(factor))
            return factor;
    return std::nullopt;
}

QList<QList<int>> williamsSquare(int n)
{
    if (n < 1 || n > kMaxConditions)
        return {};
    // The first row goes 0, 1, n-1, 2, n-2, ...; each further row adds 1 to every entry mod n.
    QList<int> first;
    first.reserve(n);
    first.append(0);
    for (int j = 1; j < n; ++j)
        first.append(j % 2 == 1 ? (j + 1) / 2 : n - j / 2);
    QList<QList<int>> rows;
    for (int r = 0; r < n; ++r) {
        QList<int> row;
        row.reserve(n);
        for (int entry : std::as_const(first))
            row.append((entry + r) % n);
        rows.append(row);
    }
    // With an odd n one square has each pair in one order only as often as the other; its rows
    // reversed make up the difference.
    if (n % 2 == 1 && n > 1)
        for (int r = 0; r < n; ++r)
            rows.append(QList<int>(rows[r].crbegin(), rows[r].crend()));
    return rows;
}

int counterbalanceCells(const CounterbalanceScheme &scheme)
{
    int cells = 1;
    // A factor listed twice is refused by the study file; here it only must not overflow.
    for (BalancedFactor factor : scheme.factors) {
        const int n = levels(factor, scheme.conditions);
        if (cells > std::numeric_limits<int>::max() / n)
            return cells;
        cells *= n;
    }
    return cells;
}

CounterbalanceCell counterbalanceCell(const CounterbalanceScheme &scheme, int number)
{
    const int cells = counterbalanceCells(scheme);
    int index = ((number - 1) % cells + cells) % cells;
    CounterbalanceCell cell;
    cell.number = index + 1;
    // Mixed radix, the first factor listed the lowest digit.
    for (BalancedFactor factor : scheme.factors) {
        const int n = levels(factor, scheme.conditions);
        const int level = index % n;
        index /= n;
        switch (factor) {
        case BalancedFactor::TestPosition:
            cell.testOnRight = level == 1;
            break;
        case BalancedFactor::StartOrder:
            cell.secondStartFirst = level == 1;
            break;
        case BalancedFactor::BlockOrder: {
            const QList<QList<int>> square = williamsSquare(scheme.conditions);
            cell.blockOrder = square.isEmpty() ? QList<int>() : square[level];
            break;
        }
        }
    }
    return cell;
}

CounterbalanceCell cellForRank(const CounterbalanceScheme &scheme, int rank)
{
    return counterbalanceCell(scheme, rank % counterbalanceCells(scheme) + 1);
}

// How a condition measures: the observer adjusts the comparison, or says which square looks
// larger at sides the design fixes (constant stimuli), that two interleaved 1-up/1-down tracks
// choose (staircase), or that QUEST+ chooses (quest). The name is the design file's and the
// results file's.
#pragma once

#include <QString>

#include <optional>
#include <string_view>
#include <utility>

enum class Method { Adjustment, Constant, Staircase, Quest };

inline QString methodName(Method method)
{
    switch (method) {
    case Method::Constant:
        return QStringLiteral("constant");
    case Method::Staircase:
        return QStringLiteral("staircase");
    case Method::Quest:
        return QStringLiteral("quest");
    case Method::Adjustment:
        break;
    }
    return QStringLiteral("adjustment");
}

// Compared as bytes: the summary reads a name in every row.
inline std::optional<Method> methodNamed(std::string_view name)
{
    using namespace std::string_view_literals;
    for (const auto &[text, m] :
         {std::pair{"adjustment"sv, Method::Adjustment}, std::pair{"constant"sv, Method::Constant},
          std::pair{"staircase"sv, Method::Staircase}, std::pair{"quest"sv, Method::Quest}})
        if (name == text)
            return m;
    return std::nullopt;
}

inline bool isForcedChoice(Method method)
{
    return method != Method::Adjustment;
}

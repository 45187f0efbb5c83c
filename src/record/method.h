// How a condition measures: the observer adjusts the comparison, or says which square looks
// larger at sides the design fixes (constant stimuli), that two interleaved 1-up/1-down tracks
// choose (staircase), or that QUEST+ chooses (quest). The name is the design file's and the
// results file's.
#pragma once

#include <QString>

#include <optional>
#include <string_view>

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

inline std::optional<Method> methodNamed(std::string_view name)
{
    for (Method m : {Method::Adjustment, Method::Constant, Method::Staircase, Method::Quest})
        if (methodName(m).toLatin1() == QByteArray(name.data(), qsizetype(name.size())))
            return m;
    return std::nullopt;
}

inline bool isForcedChoice(Method method)
{
    return method != Method::Adjustment;
}

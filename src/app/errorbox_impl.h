// runGuarded's template body, kept apart from the declarations in errorbox.h.
#pragma once

#include "core/apperror.h"

#include <exception>

template <typename Handler>
void runGuarded(ErrorReporter &reporter, Handler &&handler)
{
    try {
        handler();
    } catch (const AppError &e) {
        reportFailure(reporter, e.message());
    } catch (const std::exception &e) {
        reportFailure(reporter, QString::fromUtf8(e.what()));
    } catch (...) {
        reportFailure(reporter, QStringLiteral("不明なエラーが発生しました"));
    }
}

// The program's one error box, and the guard that routes every handler failure to it.
//
// Handlers raise exceptions; Qt must never see one, so each place where Qt calls into the
// program runs the handler through runGuarded, which catches and reports.
#pragma once

#include <QString>

class QWidget;

class ErrorReporter
{
public:
    virtual ~ErrorReporter() = default;
    virtual void show(const QString &title, const QString &text) = 0;
};

// A modal box with the critical icon and an OK button.
class MessageBoxReporter : public ErrorReporter
{
public:
    explicit MessageBoxReporter(QWidget *parent) : m_parent(parent) {}
    void show(const QString &title, const QString &text) override;

private:
    QWidget *m_parent;
};

// Shows the failure's message as the error box does: titled after the program file.
void reportFailure(ErrorReporter &reporter, const QString &message);

template <typename Handler>
void runGuarded(ErrorReporter &reporter, Handler &&handler);

#include "errorbox_impl.h"

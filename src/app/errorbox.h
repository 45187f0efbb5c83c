// The program's one error box, and the guard that routes every handler failure to it.
//
// Handlers raise exceptions; Qt must never see one, so each place where Qt calls into the
// program runs the handler through runGuarded, which catches and reports.
#pragma once

#include "common/apperror.h"
#include "common/texts.h"

#include <QString>

#include <exception>

class QWidget;

class ErrorReporter
{
public:
    virtual ~ErrorReporter() = default;
    virtual void show(const QString &title, const QString &text) = 0;
    // A message that is not a failure (the end of a planned session): an information box.
    virtual void inform(const QString &title, const QString &text) = 0;
};

// Modal boxes with an OK button: the critical icon for failures, the information icon else.
// Their text is always plain text, whatever it holds.
class MessageBoxReporter : public ErrorReporter
{
public:
    explicit MessageBoxReporter(QWidget *parent) : m_parent(parent) {}
    void show(const QString &title, const QString &text) override;
    void inform(const QString &title, const QString &text) override;

private:
    void showBox(int icon, const QString &title, const QString &text); // icon: a QMessageBox::Icon

    QWidget *m_parent;
};

// Shows the failure's message as the error box does: titled after the program file.
void reportFailure(ErrorReporter &reporter, const QString &message);
// The same for a message that is not a failure.
void reportInformation(ErrorReporter &reporter, const QString &message);

// Runs a handler, showing whatever it throws in the error box instead of letting it reach Qt.
template <typename Handler> void runGuarded(ErrorReporter &reporter, Handler &&handler)
{
    try {
        handler();
    } catch (const AppError &e) {
        reportFailure(reporter, e.message());
    } catch (const std::exception &e) {
        reportFailure(reporter, QString::fromUtf8(e.what()));
    } catch (...) {
        reportFailure(reporter, texts::unknownError());
    }
}

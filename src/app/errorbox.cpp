/*
 * Shows failures and plain information in modal boxes. The free functions title a message after
 * the program file and hand it to the ErrorReporter they are given; in MessageBoxReporter both
 * kinds meet in showBox and differ only by icon.
 */
#include "errorbox.h"

#include "common/errortext.h"

#include <QCoreApplication>
#include <QMessageBox>

void MessageBoxReporter::showBox(int icon, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Icon(icon), title, text, QMessageBox::Ok, m_parent);
    // The text may hold whatever was typed into a field; it is never markup.
    box.setTextFormat(Qt::PlainText);
    // Returns only once the box is closed, so the caller's next step waits for the user.
    box.exec();
}

void MessageBoxReporter::show(const QString &title, const QString &text)
{
    showBox(QMessageBox::Critical, title, text);
}

void reportFailure(ErrorReporter &reporter, const QString &message)
{
    reporter.show(applicationTitle(QCoreApplication::applicationFilePath()), errorBoxText(message));
}

void MessageBoxReporter::inform(const QString &title, const QString &text)
{
    showBox(QMessageBox::Information, title, text);
}

void reportInformation(ErrorReporter &reporter, const QString &message)
{
    reporter.inform(applicationTitle(QCoreApplication::applicationFilePath()), message);
}

// The default error box: see errorbox.h.
#include "errorbox.h"

#include "core/errortext.h"

#include <QCoreApplication>
#include <QMessageBox>

void MessageBoxReporter::show(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, m_parent);
    // The text may hold whatever was typed into a field; it is never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void reportFailure(ErrorReporter &reporter, const QString &message)
{
    reporter.show(applicationTitle(QCoreApplication::applicationFilePath()), errorBoxText(message));
}

void MessageBoxReporter::inform(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void reportInformation(ErrorReporter &reporter, const QString &message)
{
    reporter.inform(applicationTitle(QCoreApplication::applicationFilePath()), message);
}

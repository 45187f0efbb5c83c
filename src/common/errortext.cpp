#include "errortext.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QChar(u'.'))
        return message + u'.';
    return message;
}

QString applicationTitle(const QString &programPath)
{
    QString name = programPath.mid(programPath.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString openFailureText(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return QStringLiteral("no such file");
    return QString::fromLocal8Bit(std::strerror(error));
}

QString openFailureText(const QFile &file)
{
    // QFile keeps no errno: a file that is not there is told by looking again, a link to nothing
    // included.
    if (!QFileInfo(file.fileName()).exists())
        return openFailureText(ENOENT);
    return file.errorString();
}

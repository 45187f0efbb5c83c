#include "commandline.h"

#include <QCommandLineParser>

QString repeatedOption(const QCommandLineParser &parser)
{
    const QStringList names = parser.optionNames();
    for (const QString &name : names)
        if (names.count(name) > 1)
            return name;
    return {};
}

bool decodeArguments(int argc, const char *const *argv, QStringList *arguments, QString *error)
{
    arguments->clear();
    for (int k = 0; k < argc; ++k) {
        const QByteArray bytes(argv[k]);
        // The program's own name may be anything; only the arguments must be text.
        if (k > 0 && !QUtf8StringView(bytes).isValidUtf8()) {
            *error = QStringLiteral("argument %1 is not UTF-8 text: %2")
                         .arg(QString::number(k), QString::fromLatin1(bytes.toPercentEncoding("/-_.,:=+@")));
            return false;
        }
        *arguments << QString::fromUtf8(bytes);
    }
    return true;
}

QString programMessage(const QString &program, const QString &text)
{
    QString line = text.trimmed();
    if (line.endsWith(u'.') && !line.endsWith(QStringLiteral("..")))
        line.chop(1);
    return program + QStringLiteral(": ") + line + u'\n';
}

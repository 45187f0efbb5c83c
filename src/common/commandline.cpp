/*
 * Turns raw arguments into checked text, puts messages into one style and guards the standard
 * streams. Failures come back as return values with a reason, and nothing here prints or exits by
 * itself.
 */
#include "commandline.h"

#include <QCommandLineParser>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

QString repeatedOption(const QCommandLineParser &parser)
{
    // Qt lists a name once for each time it was given: for a, b, b the count of b is 2, so b is
    // returned.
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
            // The list still holds the arguments before the bad one, so callers must check the
            // result.
            return false;
        }
        *arguments << QString::fromUtf8(bytes);
    }
    return true;
}

QString programMessage(const QString &program, const QString &text)
{
    QString line = text.trimmed();
    // "Done." loses its stop, while "Wait..." keeps all three.
    if (line.endsWith(u'.') && !line.endsWith(QStringLiteral("..")))
        line.chop(1);
    return program + QStringLiteral(": ") + line + u'\n';
}

void holdClosedStandardStreams()
{
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() gives the lowest free number, which is this one while the lower ones are open.
        const int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // If standard input is closed too, open() returns 0: it is copied to the wanted number and
        // 0 is closed again.
        if (held >= 0 && held != fd) {
            ::dup3(held, fd, O_CLOEXEC);
            ::close(held);
        }
    }
}

bool writeStream(std::FILE *stream, const QByteArray &bytes, QString *reason)
{
    // Cleared so that an old error is not reported as this write's reason.
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    // fwrite may only fill the buffer; a full disk can first show here.
    const bool flushed = std::fflush(stream) == 0;
    if (written && flushed && !std::ferror(stream))
        return true;
    if (reason)
        *reason = QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
    return false;
}

QString parserMessage(const QString &text)
{
    QString line = text.trimmed();
    if (line.endsWith(u'.'))
        line.chop(1);
    // An empty line has no first character to change.
    if (!line.isEmpty())
        line[0] = line[0].toLower();
    return line;
}

/*
 * Reads a file in one bounded call, checking its type before opening it and its size and encoding
 * after reading. Each failing step returns through one lambda that drops the bytes, so a result
 * never carries both content and an error.
 */
#include "smallfile.h"

#include "errortext.h"
#include "visibletext.h"

#include <QFile>
#include <QFileInfo>

namespace {

// 1 MiB, 64 KiB or 100 bytes: the largest unit that divides the size.
QString sizeText(qint64 bytes)
{
    // Zero divides evenly by each unit, so it is kept out here and reads "0 bytes"; 1572864 gives
    // "1536 KiB".
    if (bytes > 0 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    if (bytes > 0 && bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

SmallFile readSmallFile(const QString &path, qint64 maxBytes, SmallFileText text)
{
    SmallFile read;
    const auto fail = [&](const QString &reason) {
        read.bytes.clear();
        read.error = QStringLiteral("%1: %2").arg(visibleText(path), reason);
        return read;
    };
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.missing = !QFileInfo::exists(path);
        return fail(openFailureText(file));
    }
    read.bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (read.bytes.size() > maxBytes)
        return fail(QStringLiteral("larger than %1").arg(sizeText(maxBytes)));
    // NUL is valid UTF-8, so it needs a test of its own.
    if (text == SmallFileText::Utf8 && (!QUtf8StringView(read.bytes).isValidUtf8() || read.bytes.contains('\0')))
        return fail(QStringLiteral("not UTF-8 text"));
    return read;
}

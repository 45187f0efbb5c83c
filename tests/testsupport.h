// Helpers every suite may need: numbers from a table's text, reading and writing whole files, listing a folder, a
// results cell by its column's name, a device that fills up like a disk, and a file-size limit that makes the real file
// system run full.
#pragma once

#include "record/csv.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <sys/resource.h>

// Whole numbers written with spaces between them, as the tables of sides write them: "10 12 14".
inline QList<std::int32_t> numbers(const QString &text)
{
    QList<std::int32_t> out;
    for (const QString &part : text.split(u' ', Qt::SkipEmptyParts))
        out << part.toInt();
    return out;
}

// The whole file, or an empty array when it cannot be read.
inline QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry of the folder, hidden ones included, by name.
inline QStringList dirEntries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The records of a CSV file; none (and a warning naming the line) when it does not parse.
inline QList<CsvRecord> readRecords(const QString &path)
{
    QList<CsvRecord> out;
    int line = 0;
    QString error;
    if (!parseCsv(readFileBytes(path), &out, &line, &error))
        qWarning("%s:%d: %s", qPrintable(path), line, qPrintable(error));
    return out;
}

// The cell of a data record under the named column of the header record (records[0]); empty
// when there is no such column.
inline QString cellOf(const QList<CsvRecord> &records, qsizetype row, const char *column)
{
    const qsizetype at = records.isEmpty() ? -1 : records.first().fields.indexOf(QLatin1String(column));
    return at < 0 || row >= records.size() ? QString() : records[row].fields.value(at);
}

// A device that takes only the first `capacity` bytes, like a disk that fills up.
class FillingBuffer : public QBuffer
{
public:
    explicit FillingBuffer(qint64 capacity) : m_capacity(capacity) {}

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        const qint64 room = std::max<qint64>(0, m_capacity - size());
        if (room == 0)
            return -1;
        return QBuffer::writeData(data, std::min(len, room));
    }

private:
    qint64 m_capacity;
};

// While alive, no file of this process may grow past `bytes`: writes beyond fail with EFBIG
// instead of raising SIGXFSZ, as on a disk that is full.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_ok = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_saved;
        small.rlim_cur = bytes;
        m_ok = m_ok && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

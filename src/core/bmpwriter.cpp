// BMP writing: see bmpwriter.h.
#include "bmpwriter.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kHeadersSize = 14 + 40;

void putLe16(QByteArray &out, std::uint16_t v)
{
    char bytes[2];
    qToLittleEndian(v, bytes);
    out.append(bytes, 2);
}

void putLe32(QByteArray &out, std::uint32_t v)
{
    char bytes[4];
    qToLittleEndian(v, bytes);
    out.append(bytes, 4);
}

bool writeAll(QIODevice &device, const QByteArray &bytes)
{
    return device.write(bytes) == bytes.size();
}

} // namespace

bool writeBmp(const QImage &raster, QIODevice &device)
{
    const QImage image =
        raster.format() == QImage::Format_RGB888 ? raster : raster.convertToFormat(QImage::Format_RGB888);
    const std::int64_t width = image.width();
    const std::int64_t height = image.height();
    const std::int64_t rowLength = (3 * width + 3) / 4 * 4;
    const std::int64_t imageSize = rowLength * height;
    if (kHeadersSize + imageSize > UINT32_MAX)
        return false;

    QByteArray header;
    header.reserve(kHeadersSize);
    header.append("BM", 2);
    putLe32(header, static_cast<std::uint32_t>(kHeadersSize + imageSize));
    putLe16(header, 0);
    putLe16(header, 0);
    putLe32(header, static_cast<std::uint32_t>(kHeadersSize));
    putLe32(header, 40);
    putLe32(header, static_cast<std::uint32_t>(width));
    putLe32(header, static_cast<std::uint32_t>(height));
    putLe16(header, 1);
    putLe16(header, 24);
    putLe32(header, 0); // no compression
    putLe32(header, static_cast<std::uint32_t>(imageSize));
    putLe32(header, 0); // horizontal resolution
    putLe32(header, 0); // vertical resolution
    putLe32(header, 0); // colours used
    putLe32(header, 0); // important colours
    if (!writeAll(device, header))
        return false;

    QByteArray row(static_cast<qsizetype>(rowLength), '\0');
    for (std::int64_t y = height - 1; y >= 0; --y) {
        const uchar *src = image.constScanLine(static_cast<int>(y));
        char *dst = row.data();
        for (std::int64_t x = 0; x < width; ++x) {
            // RGB888 holds red, green, blue; the file wants blue, green, red.
            dst[3 * x] = static_cast<char>(src[3 * x + 2]);
            dst[3 * x + 1] = static_cast<char>(src[3 * x + 1]);
            dst[3 * x + 2] = static_cast<char>(src[3 * x]);
        }
        if (!writeAll(device, row))
            return false;
    }
    return true;
}

namespace {

constexpr char kTempPrefix[] = ".zelqor-save-";
constexpr char kTempSuffix[] = ".tmp";
// A temporary file of ours that no one has locked for this long was left by a save that died.
constexpr int kStaleAfterSeconds = 10;

// Writes every byte to the descriptor, retrying short writes; false on the first failure.
class FdDevice : public QIODevice
{
public:
    explicit FdDevice(int fd) : m_fd(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        qint64 done = 0;
        while (done < len) {
            const ssize_t n = ::write(m_fd, data + done, static_cast<size_t>(len - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return -1;
            done += n;
        }
        return done;
    }

private:
    int m_fd;
};

// Removes temporary files that earlier saves into this folder left behind when they were killed:
// ours by name, unlocked (a save in progress holds its lock) and not new.
void removeStaleTemporaries(const QByteArray &dir)
{
    DIR *d = ::opendir(dir.constData());
    if (!d)
        return;
    const time_t now = ::time(nullptr);
    while (const dirent *entry = ::readdir(d)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(kTempPrefix) || !name.endsWith(kTempSuffix))
            continue;
        const int fd = ::openat(::dirfd(d), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st
        {
        };
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > kStaleAfterSeconds &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(::dirfd(d), entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
}

} // namespace

SaveResult saveBmpFile(const QImage &raster, const QString &path)
{
    // An empty path or one that holds a NUL names no file (a NUL would cut the name short).
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return SaveResult::CannotCreate;
    QByteArray target = QFile::encodeName(path);
    if (target.size() >= PATH_MAX)
        return SaveResult::CannotCreate;

    // Only a regular file is replaced, or a link to one, whose target is then replaced and the link
    // kept. A FIFO, a device, a folder, a dangling link or a loop of links is never touched.
    struct stat st
    {
    };
    bool exists = false;
    if (::lstat(target.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            if (!::realpath(target.constData(), resolved) || ::stat(resolved, &st) != 0)
                return SaveResult::CannotCreate;
            target = resolved;
        }
        if (!S_ISREG(st.st_mode))
            return SaveResult::CannotCreate;
        if (::access(target.constData(), W_OK) != 0)
            return SaveResult::CannotCreate; // read-only for this user: not ours to replace
        exists = true;
    } else if (errno != ENOENT) {
        return SaveResult::CannotCreate; // too long, a loop in the folders, no permission, ...
    }

    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    removeStaleTemporaries(dir);

    // A short name of our own in the same folder, so that it always fits and the rename is atomic.
    QByteArray temp = dir + '/' + kTempPrefix + "XXXXXX" + kTempSuffix;
    const int fd = ::mkostemps(temp.data(), int(sizeof kTempSuffix - 1), O_CLOEXEC);
    if (fd < 0)
        return SaveResult::CannotCreate;
    ::flock(fd, LOCK_EX); // marks the file as a save in progress
    auto fail = [&](SaveResult result) {
        ::unlink(temp.constData());
        ::close(fd);
        return result;
    };

    // The replaced file keeps exactly its mode and, where the system lets us, its owner; a new
    // file gets the mode any new file of this user gets.
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
        // Only root may give a file away; for anyone else the new file stays their own.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            [[maybe_unused]] const int given = ::fchown(fd, st.st_uid, st.st_gid);
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        return fail(SaveResult::CannotCreate);

    FdDevice device(fd);
    if (!writeBmp(raster, device) || ::fsync(fd) != 0)
        return fail(SaveResult::WriteFailed);
    if (::rename(temp.constData(), target.constData()) != 0)
        return fail(SaveResult::CannotCreate);
    ::close(fd);
    // The rename itself reaches the disk with the folder.
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return SaveResult::Saved;
}

#include "safesave.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::optional<FileIdentity> fileIdentity(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {
    };
    if (path.isEmpty() || native.contains('\0') || ::stat(native.constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

std::optional<FileIdentity> fileIdentity(int fd)
{
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

std::optional<FileIdentity> programFileIdentity()
{
    return fileIdentity(QStringLiteral("/proc/self/exe"));
}

QString saveTargetProblem(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return QStringLiteral("not a file name");
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {
    };
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISLNK(st.st_mode) && ::stat(native.constData(), &st) != 0)
        return QStringLiteral("a link that leads nowhere");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("not a regular file");
    return {};
}

SaveResult saveFileSafely(const QString &path, const std::function<bool(QIODevice &)> &write,
                          const QList<FileIdentity> &protectedFiles)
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
        // The file being recorded to, the program itself, an input: never replaced by a save.
        if (protectedFiles.contains(FileIdentity{st.st_dev, st.st_ino}))
            return SaveResult::CannotCreate;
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
    if (!write(device) || ::fsync(fd) != 0)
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

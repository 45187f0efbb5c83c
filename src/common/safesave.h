// Saving a file so that nothing is lost on the way: the new content goes to a temporary file in
// the same folder and replaces the old file only once it is complete and on the disk, so a failed
// save leaves the earlier file as it was. Used for every file the programs write whole (the
// stimulus BMP, the summary's table and plot).
#pragma once

#include <QIODevice>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

enum class SaveResult {
    Saved,
    CannotCreate, // the file could not be created or replaced: nothing was changed
    WriteFailed,  // a write did not complete: nothing was changed
};

// A file's identity on this machine: the same device and inode are the same file, whatever the
// path or links that lead to it.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// The identity of the file that the path names, links followed; none when nothing is there.
std::optional<FileIdentity> fileIdentity(const QString &path);
// The identity of an open descriptor's file.
std::optional<FileIdentity> fileIdentity(int fd);
// The running program's own file.
std::optional<FileIdentity> programFileIdentity();

// Writes the file at `path` through `write`, which gets a device that takes every byte or fails
// (false: the content could not be written). The temporary file has a short name of our own
// (".zelqor-save-XXXXXX.tmp", stale ones left by a killed save are removed) and is renamed over
// the old file, whose mode and, where the system lets us, owner it keeps. Only a regular file, or
// a symbolic link to one (whose target is replaced and the link kept), is ever replaced: never a
// FIFO, a device, a folder, a dangling link or a loop of links, nor any of the `protectedFiles`
// (the results file being recorded to, the program itself, a summary's inputs).
SaveResult saveFileSafely(const QString &path, const std::function<bool(QIODevice &)> &write,
                          const QList<FileIdentity> &protectedFiles = {});

// Whether saveFileSafely would consider replacing what is at the path: nothing there, a regular
// file or a link to one. Empty when it would; else the reason ("not a regular file", ...).
QString saveTargetProblem(const QString &path);

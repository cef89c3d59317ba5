/*
 * Makes a worker's temporary folder with its "tmp" and "in" folders, and holds an exclusive flock
 * on its ".in-use" file for as long as the object lives. removeAbandoned scans a base folder for
 * this prefix and removes the folders whose lock can be taken, because no process still holds it.
 */
#include "worker_temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("quillmark-worker-");
const QString kInUse = QStringLiteral(".in-use");

}  // namespace

WorkerTempFolder::WorkerTempFolder(const QString& base)
    : folder_(base + u'/' + kPrefix + QStringLiteral("XXXXXX"))
{
    if (!folder_.isValid())
        return;
    QDir(folder_.path()).mkdir(QStringLiteral("tmp"));
    QDir(folder_.path()).mkdir(QStringLiteral("in"));
    // Locked under another name first and renamed after, so that a sweeping pool never finds
    // the file before it is locked.
    const QByteArray fresh = QFile::encodeName(folder_.filePath(kInUse + QStringLiteral(".new")));
    // O_EXCL and O_NOFOLLOW fail on any existing file or symlink; the folder then has no marker,
    // so sweeps leave it alone.
    const int fd = ::open(fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::rename(fresh.constData(), QFile::encodeName(folder_.filePath(kInUse)).constData()) == 0) {
        inUse_ = fd;
        return;
    }
    ::unlink(fresh.constData());
    ::close(fd);
}

WorkerTempFolder::~WorkerTempFolder()
{
    if (inUse_ >= 0)
        ::close(inUse_);
}

void WorkerTempFolder::removeAbandoned(const QString& base)
{
    const QDir dir(base);
    const QStringList names = dir.entryList({kPrefix + QStringLiteral("??????")},
                                            QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString folder = dir.filePath(name);
        struct stat st {};
        // Skips symlinks, non-folders and folders of other users.
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const int fd = ::open(QFile::encodeName(folder + u'/' + kInUse).constData(),
                              O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // The lock is taken only when no living holder keeps it, and closing the descriptor
        // releases it at once.
        const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (abandoned)
            QDir(folder).removeRecursively();
    }
}

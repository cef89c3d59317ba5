#include "error_trap.h"
#include "folder_scan.h"
#include "native_path.h"
#include "paths.h"
#include "wildcard.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens the entry read-only and closes it again; true for a regular file only. The type is
// looked at first so that no device is ever opened, and the open does not block, so a FIFO
// that turns up in between cannot hang the window.
bool opensAsRegularFile(int folderFd, const char* name)
{
    struct stat st;
    if (::fstatat(folderFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

} // namespace

bool FileExistsByOpen(const QString& path)
{
    const QByteArray native = NativePath(path);
    return !native.isEmpty() && opensAsRegularFile(AT_FDCWD, native.constData());
}

QStringList ListFilesInFolder(const QString& folder, const QString& pattern)
{
    QString prefix = folder;
    if (!prefix.endsWith(kPathSeparator))
        prefix += kPathSeparator;
    const QByteArray native = NativePath(prefix);
    if (native.isEmpty())
        return {};
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // What the wildcard search gives for a folder it cannot see into: no names.
        if (errno == ENOENT || errno == ENOTDIR || errno == EACCES)
            return {};
        throw StepError(QStringLiteral("Could not list the folder \"%1\": %2.")
                            .arg(prefix, ErrnoText(errno)));
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        throw StepError(QStringLiteral("Could not list the folder \"%1\": %2.")
                            .arg(prefix, ErrnoText(error)));
    }

    const WildcardPattern wildcard(pattern);
    QStringList names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        LetEventsRunIfDue();
        if (entry->d_type != DT_DIR) {
            const QString name = QFile::decodeName(entry->d_name);
            // A name that does not survive the trip to text and back could not be opened by
            // the caller, so it is left out like a file that does not open.
            if (wildcard.matches(name) && QFile::encodeName(name) == entry->d_name &&
                opensAsRegularFile(fd, entry->d_name))
                names << name;
        }
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        throw StepError(QStringLiteral("Could not list the folder \"%1\": %2.")
                            .arg(prefix, ErrnoText(error)));
    return names;
}

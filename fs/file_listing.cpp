#include "error_trap.h"
#include "folder_scan.h"
#include "native_path.h"
#include "paths.h"
#include "wildcard.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {

// Opens the entry read-only and closes it again; true for a regular file only. The type is
// looked at first so that no device is ever opened, and the open does not block, so a FIFO
// that turns up in between cannot hang the window. Where the directory listing has just told
// the type, the open alone confirms it.
bool opensAsRegularFile(int folderFd, const char* name, bool listedAsRegular = false)
{
    struct stat st;
    if (!listedAsRegular && (::fstatat(folderFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)))
        return false;
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // What actually opened is checked again, unless the listing has just told its type.
    const bool regular = listedAsRegular || (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
    ::close(fd);
    return regular;
}

}  // namespace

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
    DIR* dir = ::opendir(native.constData());
    if (!dir) {
        // What the wildcard search gives for a folder it cannot see into: no names.
        if (errno == ENOENT || errno == ENOTDIR || errno == EACCES)
            return {};
        throw StepError(
            QStringLiteral("Could not list the folder \"%1\": %2.").arg(prefix, ErrnoText(errno)));
    }
    const int fd = ::dirfd(dir);

    const WildcardPattern wildcard(pattern);
    QStringList names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        LetEventsRunIfDue();
        const int quick = entry->d_type == DT_DIR ? 0 : wildcard.matchesAscii(entry->d_name);
        if (quick != 0) {
            const QString name = QFile::decodeName(entry->d_name);
            // A name that does not survive the trip to text and back could not be opened by
            // the caller, so it is left out like a file that does not open. Plain ASCII always
            // does.
            if ((quick == 1 ||
                 (wildcard.matches(name) && QFile::encodeName(name) == entry->d_name)) &&
                opensAsRegularFile(fd, entry->d_name, entry->d_type == DT_REG))
                names << name;
        }
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        throw StepError(
            QStringLiteral("Could not list the folder \"%1\": %2.").arg(prefix, ErrnoText(error)));
    return names;
}

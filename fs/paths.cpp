#include "paths.h"

#include "error_trap.h"
#include "native_path.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Longest time between two event-loop services that LetEventsRunIfDue lets pass.
constexpr qint64 kEventsDueMs = 10;

QElapsedTimer& sinceEventsRan()
{
    thread_local QElapsedTimer timer;
    return timer;
}

QString collapsePairs(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == kPathSeparator && i + 1 < text.size() && text[i + 1] == kPathSeparator)
            ++i;
    }
    return out;
}

[[noreturn]] void throwWriteError(const QString& path, int error)
{
    throw StepError(QStringLiteral("Could not write the file \"%1\": %2.")
                        .arg(path, ErrnoText(error)));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// Creates an empty private file beside `target`; returns its descriptor and name.
int createTempBeside(const QByteArray& target, QByteArray& tempName)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = folder + ".qm-write-" +
                   QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
        const int fd =
            ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives `temp` the name `target` unless something of that name exists; never replaces and never
// follows a link at the target.
bool publishWithoutReplacing(const QByteArray& temp, const QByteArray& target)
{
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // File systems without the no-replace rename: a hard link fails the same way on an
    // existing name.
    if (::link(temp.constData(), target.constData()) != 0)
        return false;
    ::unlink(temp.constData());
    return true;
}

} // namespace

QString GetSpecialFolderWithSlash()
{
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        throw StepError(QStringLiteral("The desktop folder of this user could not be found."));
    if (!desktop.endsWith(kPathSeparator))
        desktop += kPathSeparator;
    return desktop;
}

bool FileExists(const QString& path)
{
    const QByteArray native = NativePath(path);
    struct stat st;
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0;
}

bool FolderExists(const QString& path)
{
    const QByteArray native = NativePath(path);
    struct stat st;
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString GetFileName(const QString& path)
{
    return path.mid(path.lastIndexOf(kPathSeparator) + 1);
}

QString GetFolderOfPath(const QString& path)
{
    const qsizetype last = path.lastIndexOf(kPathSeparator);
    return last < 0 ? QString() : path.left(last + 1);
}

QString RemoveExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 1 ? name.left(dot) : name;
}

QString CollapseDoubleBackslashes(const QString& path)
{
    if (!path.startsWith(kPathSeparator))
        return collapsePairs(path);
    qsizetype p = 1;
    while (p < path.size() && path[p] == kPathSeparator)
        ++p;
    // A single leading separator is an ordinary absolute path here, not a network prefix.
    if (p == 1)
        return collapsePairs(path);
    return QString(2, kPathSeparator) + collapsePairs(QStringView(path).mid(p));
}

void WriteBytesToFile(const QByteArray& bytes, const QString& path)
{
    LetEventsRun();
    if (FileExists(path))
        return;
    const QByteArray target = NativePath(path);
    if (target.isEmpty())
        throw StepError(QStringLiteral("Could not write the file \"%1\": not a valid file name.")
                            .arg(path));

    // Written under a temporary name and then moved into place, so the name never holds a
    // half-written file.
    QByteArray temp;
    const int fd = createTempBeside(target, temp);
    if (fd < 0)
        throwWriteError(path, errno);
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.constData());
        throwWriteError(path, error);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        throwWriteError(path, error);
    }
    if (publishWithoutReplacing(temp, target))
        return;
    const int error = errno;
    ::unlink(temp.constData());
    if (error == EEXIST) {
        if (FileExists(path))
            return; // created meanwhile by someone else: left as it is
        throw StepError(QStringLiteral("Could not write the file \"%1\": a link or another entry "
                                       "of that name is in the way.")
                            .arg(path));
    }
    throwWriteError(path, error);
}

void DeleteFileQuietly(const QString& path)
{
    LetEventsRun();
    const QByteArray native = NativePath(path);
    if (!native.isEmpty() && ::unlink(native.constData()) == 0)
        return;
    try {
        ForceDeleteFile(path);
    } catch (...) {
    }
}

void ForceDeleteFile(const QString& path)
{
    // The file's own permissions do not matter for deletion here, only the folder's.
    const QByteArray native = NativePath(path);
    if (native.isEmpty())
        throw StepError(QStringLiteral("Could not delete \"%1\": not a valid file name.").arg(path));
    if (::unlink(native.constData()) != 0)
        throw StepError(
            QStringLiteral("Could not delete \"%1\": %2.").arg(path, ErrnoText(errno)));
}

void LetEventsRun()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    sinceEventsRan().start();
}

void LetEventsRunIfDue()
{
    const QElapsedTimer& timer = sinceEventsRan();
    if (!timer.isValid() || timer.elapsed() >= kEventsDueMs)
        LetEventsRun();
}

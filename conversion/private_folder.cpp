#include "private_folder.h"

#include "error_trap.h"
#include "native_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace {

// A plain loop over write: QFile on a descriptor would not keep the errno the message gives.
bool WriteAll(int fd, const char* from, qsizetype size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, from, static_cast<size_t>(size));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        from += put;
        size -= put;
    }
    return true;
}

QByteArray Joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// `path` (absolute) with its links resolved; a missing tail is kept as written, so a folder
// still to be created has a name too. Empty when it cannot be resolved.
QByteArray Resolved(const QByteArray& path)
{
    if (char* real = ::realpath(path.constData(), nullptr)) {
        QByteArray result(real);
        std::free(real);
        return result;
    }
    const qsizetype slash = path.lastIndexOf('/');
    if (errno != ENOENT || slash < 0 || slash == path.size() - 1)
        return {};
    const QByteArray parent = Resolved(slash == 0 ? QByteArray("/") : path.left(slash));
    return parent.isEmpty() ? parent : Joined(parent, path.mid(slash + 1));
}

// Anyone who may rename a folder's entries may swap everything below it for their own between
// our checks and the start of a program by its path. That is the folder's owner, and anyone
// with write access unless the sticky bit is set; in a sticky folder the owner of an entry may
// still rename it, which the check of that entry (the next folder down) covers.
QString WhyOthersCanRename(const struct stat& st)
{
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
        return QStringLiteral("other users may write to it without the sticky bit (mode %1)")
            .arg(QString::number(st.st_mode & 07777, 8));
    return {};
}

struct Walked {
    int fd = -1;           // O_PATH descriptor of the folder when every folder passed
    bool missing = false;  // a folder on the way does not exist
    QString why;           // otherwise, which folder failed and why
};

// Opens the absolute, link-free `path` one folder at a time from "/", checking every folder on
// the way with WhyOthersCanRename and creating missing ones (mode 0700) when `create`. Done by
// descriptor, so the checks are of the folders opened, not of what the path names later.
Walked WalkFromRoot(const QByteArray& path, bool create)
{
    Walked walked;
    if (!path.startsWith('/')) {
        walked.why = QStringLiteral("it cannot be resolved");
        return walked;
    }
    QByteArray at("/");
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const QList<QByteArray> parts = path.split('/');
    for (qsizetype i = 0;; ++i) {
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            walked.missing = errno == ENOENT;
            walked.why = QStringLiteral("%1: %2").arg(QFile::decodeName(at), ErrnoText(errno));
            break;
        }
        const QString why = WhyOthersCanRename(st);
        if (!why.isEmpty()) {
            walked.why = QStringLiteral("%1: %2").arg(QFile::decodeName(at), why);
            break;
        }
        while (i < parts.size() && (parts[i].isEmpty() || parts[i] == "."))
            ++i;
        if (i == parts.size()) {
            walked.fd = fd;
            return walked;
        }
        const QByteArray& part = parts[i];
        at = Joined(at, part);
        int next = ::openat(fd, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create &&
            (::mkdirat(fd, part.constData(), 0700) == 0 || errno == EEXIST))
            next = ::openat(fd, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int err = errno;
        ::close(fd);
        fd = next;
        errno = err;
    }
    if (fd >= 0)
        ::close(fd);
    return walked;
}

// Why no program can be started from files at `path` (absolute, resolved): its file system is
// mounted noexec. Empty when programs can start there, or when that cannot be told (then the
// start itself reports what is wrong). A folder still to be created is judged by the nearest
// one above it that exists.
QString WhyNoProgramsStart(QByteArray path)
{
    struct statvfs vfs {};
    while (::statvfs(path.constData(), &vfs) != 0) {
        const qsizetype slash = path.lastIndexOf('/');
        if (errno != ENOENT || slash < 0 || path == "/")
            return {};
        path = slash == 0 ? QByteArray("/") : path.left(slash);
    }
    if (vfs.f_flag & ST_NOEXEC)
        return QStringLiteral(
                   "%1: its file system is mounted noexec, so no program can be "
                   "started from it")
            .arg(QFile::decodeName(path));
    return {};
}

QByteArray CacheFolder()
{
    QByteArray base = qgetenv("XDG_CACHE_HOME");
    if (!base.startsWith('/')) {
        base = qgetenv("HOME");
        if (!base.startsWith('/'))
            return {};
        base += "/.cache";
    }
    return QFile::encodeName(QDir::cleanPath(QFile::decodeName(base))) + "/quillmark-converter";
}

// Where the private folder goes.
struct Location {
    QByteArray folder;  // resolved; holds the private folder
    QByteArray name;    // the private folder's name in it
    int fd = -1;        // O_PATH descriptor of `folder`; -1 when no safe folder was found
    QString refused;    // why the temporary folder was passed over
};

// The temporary folder when nobody else can rename entries on the way to it and programs can
// start from it; else the user's runtime folder when it is their own private folder and
// programs can start from it; else a folder in the user's cache, created when `forUse`, on the
// same terms.
Location Choose(bool forUse)
{
    const QByteArray uidName = "quillmark-" + QByteArray::number(::geteuid());
    const QByteArray temp = Resolved(QFile::encodeName(TemporaryFolder()));
    Walked walked = WalkFromRoot(temp, false);
    QString refused = walked.why;
    if (walked.fd >= 0) {
        refused = WhyNoProgramsStart(temp);
        if (refused.isEmpty())
            return {temp, uidName, walked.fd, {}};
        ::close(walked.fd);
    }

    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/')) {
        const QByteArray real = Resolved(runtime);
        walked = WalkFromRoot(real, false);
        struct stat st {};
        if (walked.fd >= 0 && ::fstat(walked.fd, &st) == 0 && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) == 0 && WhyNoProgramsStart(real).isEmpty())
            return {real, "quillmark-converter", walked.fd, refused};
        if (walked.fd >= 0)
            ::close(walked.fd);
    }

    const QByteArray cache = Resolved(CacheFolder());
    if (!cache.isEmpty() && WhyNoProgramsStart(cache).isEmpty()) {
        walked = WalkFromRoot(cache, forUse);
        if (walked.fd >= 0 || (!forUse && walked.missing))
            return {cache, "run", walked.fd, refused};
    }
    return {temp.isEmpty() ? QFile::encodeName(TemporaryFolder()) : temp, uidName, -1, refused};
}

}  // namespace

QString TemporaryFolder()
{
    QString folder = qEnvironmentVariable("TEMP");
    if (folder.isEmpty())
        folder = qEnvironmentVariable("TMPDIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp");
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

PrivateFolder::~PrivateFolder() { close(); }

void PrivateFolder::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

QString PrivateFolder::pathForUser()
{
    const Location location = Choose(false);
    if (location.fd >= 0)
        ::close(location.fd);
    return QFile::decodeName(Joined(location.folder, location.name));
}

QString PrivateFolder::filePath(const QString& name) const { return path_ + u'/' + name; }

void PrivateFolder::open(const std::function<void()>& whileWaiting)
{
    const Location location = Choose(true);
    path_ = QFile::decodeName(Joined(location.folder, location.name));
    if (location.fd < 0)
        throw StepError(QStringLiteral("The temporary folder %1 cannot be used to start programs "
                                       "from (%2), and no folder of your own that can was found "
                                       "instead (XDG_RUNTIME_DIR, or a cache folder in "
                                       "XDG_CACHE_HOME or HOME). Set TMPDIR to a folder of your "
                                       "own that can run programs, and start again.")
                            .arg(TemporaryFolder(), location.refused));
    const char* name = location.name.constData();
    const bool created = ::mkdirat(location.fd, name, 0700) == 0;
    const int mkdirErr = errno;
    const int fd =
        created || mkdirErr == EEXIST
            ? ::openat(location.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
            : -1;
    const int openErr = errno;
    ::close(location.fd);
    if (!created && mkdirErr != EEXIST)
        throw StepError(
            QStringLiteral("Could not create the folder %1: %2").arg(path_, ErrnoText(mkdirErr)));
    if (fd < 0) {
        const int err = openErr;
        if (err == ELOOP || err == ENOTDIR)
            throw StepError(QStringLiteral("%1 is not a folder of its own (it is a link or a "
                                           "file). Remove it and start again.")
                                .arg(path_));
        throw StepError(
            QStringLiteral("Could not open the folder %1: %2").arg(path_, ErrnoText(err)));
    }
    struct stat st {};
    ::fstat(fd, &st);
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        throw StepError(QStringLiteral("The folder %1 belongs to another user. Remove it or set "
                                       "TMPDIR to a folder of your own, and start again.")
                            .arg(path_));
    }
    if (created)
        ::fchmod(fd, 0700);  // whatever the umask took away
    else if ((st.st_mode & 077) != 0) {
        ::close(fd);
        throw StepError(QStringLiteral("The folder %1 is open to other users (mode %2). Make it "
                                       "private (chmod 700) or remove it, and start again.")
                            .arg(path_, QString::number(st.st_mode & 0777, 8)));
    }
    // Waits only while another run removes its files at its end; the caller's window goes on
    // meanwhile.
    while (::flock(fd, LOCK_SH | (whileWaiting ? LOCK_NB : 0)) != 0) {
        if (errno == EWOULDBLOCK) {
            whileWaiting();
            ::usleep(10000);
        } else if (errno != EINTR) {
            break;
        }
    }
    fd_ = fd;
}

bool PrivateFolder::onlyUser() const { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

bool PrivateFolder::holds(const QByteArray& name, const QByteArray& bytes, bool executable) const
{
    const int fd = ::openat(fd_, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == bytes.size() &&
                (!executable || (st.st_mode & S_IXUSR));
    if (same) {
        QFile existing;
        same = existing.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) &&
               existing.read(bytes.size()) == bytes;
    }
    ::close(fd);
    return same;
}

void PrivateFolder::place(const QString& name, const QByteArray& bytes, bool executable)
{
    if (fd_ < 0)
        throw StepError(QStringLiteral("The folder for %1 is not open").arg(name));
    const QByteArray target = QFile::encodeName(name);
    if (holds(target, bytes, executable))
        return;

    // A complete file under a passing name, renamed over whatever held the name. By descriptor
    // (openat, O_NOFOLLOW) rather than QSaveFile's path, so no link planted in the folder can
    // redirect the write.
    const QByteArray partial = "." + target + ".part" + QByteArray::number(::getpid());
    ::unlinkat(fd_, partial.constData(), 0);
    const int fd =
        ::openat(fd_, partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 executable ? 0700 : 0600);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (!WriteAll(fd, bytes.constData(), bytes.size()))
            err = errno ? errno : EIO;
        if (::close(fd) != 0 && err == 0)
            err = errno;
        if (err == 0 && ::renameat(fd_, partial.constData(), fd_, target.constData()) != 0)
            err = errno;
        if (err != 0)
            ::unlinkat(fd_, partial.constData(), 0);
    }
    if (err != 0)
        throw StepError(
            QStringLiteral("Could not write %1: %2").arg(filePath(name), ErrnoText(err)));
}

#include "private_folder.h"

#include "error_trap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Reason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool ReadAll(int fd, char* to, qsizetype size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, to, static_cast<size_t>(size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        size -= got;
    }
    return true;
}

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

} // namespace

QString TemporaryFolder()
{
    QString folder = qEnvironmentVariable("TEMP");
    if (folder.isEmpty())
        folder = qEnvironmentVariable("TMPDIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp");
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

PrivateFolder::~PrivateFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QString PrivateFolder::pathForUser()
{
    return TemporaryFolder() + QStringLiteral("/quillmark-") + QString::number(::geteuid());
}

QString PrivateFolder::filePath(const QString& name) const
{
    return path_ + u'/' + name;
}

void PrivateFolder::open()
{
    path_ = pathForUser();
    const QByteArray native = QFile::encodeName(path_);
    const bool created = ::mkdir(native.constData(), 0700) == 0;
    if (!created && errno != EEXIST)
        throw StepError(QStringLiteral("Could not create the folder %1: %2")
                            .arg(path_, Reason(errno)));
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP || err == ENOTDIR)
            throw StepError(QStringLiteral("%1 is not a folder of its own (it is a link or a "
                                           "file). Remove it and start again.")
                                .arg(path_));
        throw StepError(QStringLiteral("Could not open the folder %1: %2").arg(path_, Reason(err)));
    }
    struct stat st{};
    ::fstat(fd, &st);
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        throw StepError(QStringLiteral("The folder %1 belongs to another user. Remove it or set "
                                       "TMPDIR to a folder of your own, and start again.")
                            .arg(path_));
    }
    if (created)
        ::fchmod(fd, 0700); // whatever the umask took away
    else if ((st.st_mode & 077) != 0) {
        ::close(fd);
        throw StepError(QStringLiteral("The folder %1 is open to other users (mode %2). Make it "
                                       "private (chmod 700) or remove it, and start again.")
                            .arg(path_, QString::number(st.st_mode & 0777, 8)));
    }
    // Waits only while another run removes its files at its end.
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    fd_ = fd;
}

bool PrivateFolder::onlyUser() const
{
    return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

bool PrivateFolder::holds(const QByteArray& name, const QByteArray& bytes, bool executable) const
{
    const int fd = ::openat(fd_, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st{};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == bytes.size() &&
                (!executable || (st.st_mode & S_IXUSR));
    if (same) {
        QByteArray existing(bytes.size(), Qt::Uninitialized);
        same = ReadAll(fd, existing.data(), existing.size()) && existing == bytes;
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

    // A complete file under a passing name, renamed over whatever held the name.
    const QByteArray partial = "." + target + ".part" + QByteArray::number(::getpid());
    ::unlinkat(fd_, partial.constData(), 0);
    const int fd = ::openat(fd_, partial.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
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
        throw StepError(QStringLiteral("Could not write %1: %2").arg(filePath(name), Reason(err)));
}

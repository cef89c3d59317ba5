/*
 * Creates the output folders in two ways. MakeOutputRoot builds OUTPUT_DIR prefix by prefix, then
 * checks that a folder stands at the end. OutputFolders::make walks each relative folder below the
 * root through directory descriptors, making and opening one level at a time with O_NOFOLLOW. An
 * existing folder (EEXIST) counts as made, so runs racing on the same tree do not fail each other.
 * Paths that make() succeeded for are kept in made_, so each is walked once per object.
 */
#include "output_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>

#include <cerrno>

#include "failure.h"

namespace {

QString ErrorText(int error) { return QString::fromStdString(qm::ErrnoText(error)); }

// Why mkdir failed. Some file systems (the kernel's /proc among them) answer "No such file or
// directory" for a folder whose parent is there: that names the wrong reason.
QString MkdirFailure(const QByteArray& path, int error)
{
    if (error == ENOENT) {
        const qsizetype slash = path.lastIndexOf('/');
        // The parent of "/a" is "/", of "a" is ".", and of "out/x" is "out".
        const QByteArray parent = slash > 0 ? path.left(slash) : QByteArray(slash == 0 ? "/" : ".");
        struct stat st {};
        if (::stat(parent.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return QStringLiteral("the folder \"%1\" takes no new folders (its file system "
                                  "refuses them)")
                .arg(QFile::decodeName(parent));
    }
    return ErrorText(error);
}

}  // namespace

bool MakeOutputRoot(const QString& outputDir, QString* error, const QString& role)
{
    const QByteArray path = QFile::encodeName(outputDir);
    // Each prefix ending before a "/" is made in turn, then the whole path: "a/b/c" tries "a",
    // "a/b", "a/b/c". Starting at 1 means a leading "/" gives no empty prefix.
    for (qsizetype end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/')
            continue;
        const QByteArray prefix = path.left(end);
        if (::mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST) {
            const int reason = errno;
            *error = QStringLiteral("cannot create the %1 \"%2\": %3")
                         .arg(role, QFile::decodeName(prefix), MkdirFailure(prefix, reason));
            return false;
        }
    }
    struct stat st {};
    // EEXIST also answers for a file of that name, so the last part is checked to be a folder.
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("the %1 \"%2\" is not a folder").arg(role, outputDir);
        return false;
    }
    return true;
}

bool OutputFolders::make(const QString& relative, QString* error)
{
    if (relative.isEmpty() || made_.contains(relative))
        return true;
    int fd = ::open(QFile::encodeName(root_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int reason = errno;
        *error = QStringLiteral("cannot open the output folder \"%1\": %2")
                     .arg(root_, ErrorText(reason));
        return false;
    }
    QString done = root_;
    for (const QString& part : relative.split(u'/')) {
        const QByteArray name = QFile::encodeName(part);
        done += u'/' + part;
        if (::mkdirat(fd, name.constData(), 0777) != 0 && errno != EEXIST) {
            const int reason = errno;
            *error =
                QStringLiteral("cannot create the folder \"%1\": %2").arg(done, ErrorText(reason));
            ::close(fd);
            return false;
        }
        // With O_NOFOLLOW a link in the tree fails with ELOOP instead of being followed, and a
        // file there fails with ENOTDIR.
        const int next =
            ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int openError = errno;
        ::close(fd);
        if (next < 0) {
            *error = openError == ELOOP || openError == ENOTDIR
                         ? QStringLiteral(
                               "\"%1\" is in the way: it is a link or a file, not a "
                               "folder")
                               .arg(done)
                         : QStringLiteral("cannot open the folder \"%1\": %2")
                               .arg(done, ErrorText(openError));
            return false;
        }
        fd = next;
    }
    ::close(fd);
    made_.insert(relative);
    return true;
}

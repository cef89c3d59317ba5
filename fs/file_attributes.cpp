#include "folder_scan.h"
#include "native_path.h"
#include "paths.h"

#include <sys/stat.h>

namespace {

enum Attribute {
    ReadOnly = 1,
    Hidden = 2,
    Directory = 16,
    Archive = 32,
    ReparsePoint = 1024,
};

bool hiddenName(QString path)
{
    while (path.size() > 1 && path.endsWith(kPathSeparator))
        path.chop(1);
    const QString name = GetFileName(path);
    return name.startsWith(u'.') && name != QStringLiteral(".") && name != QStringLiteral("..");
}

}  // namespace

int FileAttributes(const QString& path)
{
    const QByteArray native = NativePath(path);
    struct stat st;
    // On failure errno stays as lstat left it; the folder scan reports it.
    if (native.isEmpty() || ::lstat(native.constData(), &st) != 0)
        return -1;
    int attributes = hiddenName(path) ? Hidden : 0;
    if (S_ISLNK(st.st_mode)) {
        attributes |= ReparsePoint;
        // The rest describes what the link leads to; a broken link is only a link.
        if (::stat(native.constData(), &st) != 0)
            return attributes;
    }
    if (S_ISDIR(st.st_mode))
        attributes |= Directory;
    else if (S_ISREG(st.st_mode))
        attributes |= Archive;
    if (!(st.st_mode & S_IWUSR))
        attributes |= ReadOnly;
    return attributes;
}

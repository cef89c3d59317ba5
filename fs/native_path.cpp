/*
 * Turns path texts into the byte form system calls take, and error numbers into readable text.
 */
#include "native_path.h"

#include <QFile>
#include <system_error>

QByteArray NativePath(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return {};
    return QFile::encodeName(path);
}

QString ErrnoText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

/*
 * Picks the first-run output folder: the desktop when it is known and exists, else home, always
 * ending in the separator.
 */
#include "default_folder.h"

#include "paths.h"

#include <QDir>
#include <QStandardPaths>

QString DefaultOutputFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (folder.isEmpty() || !FolderExists(folder))
        folder = QDir::homePath();
    if (!folder.endsWith(kPathSeparator))
        folder += kPathSeparator;
    return folder;
}

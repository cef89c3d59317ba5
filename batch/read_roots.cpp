/*
 * Reduces the INPUTs to the folders the workers may read: the folder named, or the folder holding
 * the named file, made absolute and clean. Duplicates and folders lying inside another are
 * dropped.
 */
#include "read_roots.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

bool Inside(const QString& path, const QString& folder)
{
    return path == folder ||
           path.startsWith(folder == QLatin1String("/") ? folder : folder + u'/');
}

QString CommonFolder(const QStringList& folders)
{
    QString common = folders.constFirst();
    for (const QString& folder : folders)
        while (!Inside(folder, common))
            common = QFileInfo(common).path();  // "/" is its own parent, and holds all
    return common;
}

}  // namespace

QStringList ReadRootsFor(const QStringList& inputs)
{
    QStringList folders;
    for (const QString& input : inputs) {
        const QFileInfo info(input);
        folders << QDir::cleanPath(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    }
    if (folders.isEmpty())
        return {};
    // Sorted, a folder comes after the folders it lies in.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    QStringList roots;
    for (const QString& folder : std::as_const(folders)) {
        if (std::any_of(roots.cbegin(), roots.cend(),
                        [&](const QString& root) { return Inside(folder, root); }))
            continue;
        if (roots.size() == kMaxReadRoots)
            return {CommonFolder(folders)};
        roots << folder;
    }
    return roots;
}

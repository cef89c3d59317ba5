#include "list_rows.h"

#include "folder_scan.h"
#include "paths.h"

#include <QRegularExpression>
#include <QSet>
#include <QTreeWidget>

namespace {
// Hidden plus archive: a writable dot-file.
constexpr int kHiddenArchive = 34;
// Rows appended between two looks at the event queue, so a folder with a huge number of
// files keeps the window painting.
constexpr int kRowsPerYield = 256;
}  // namespace

void AppendRow(QTreeWidget& list, const QString& path)
{
    list.addTopLevelItem(new QTreeWidgetItem(QStringList {path}));
}

QString FolderEntry(const QString& folder)
{
    return folder.endsWith(kPathSeparator) ? folder : folder + kPathSeparator;
}

namespace {

void AppendFiles(QTreeWidget& list, const QString& folderEntry, const QStringList& names)
{
    // Rows go in by the batch: one insertion per batch keeps a big folder from costing the
    // list one layout per row.
    QList<QTreeWidgetItem*> batch;
    const auto flush = [&] {
        list.addTopLevelItems(batch);
        batch.clear();
    };
    for (const QString& name : names) {
        if (name.startsWith(QLatin1Char('~')))
            continue;
        const QString path = folderEntry + name;
        if (!FileExistsByOpen(path))
            continue;
        if (FileAttributes(path) == kHiddenArchive)
            continue;
        batch << new QTreeWidgetItem(QStringList {CollapseDoubleBackslashes(path)});
        if (batch.size() == kRowsPerYield) {
            flush();
            LetEventsRun();
        }
    }
    flush();
}

}  // namespace

void AddFilesOfFolder(QTreeWidget& list, const QString& folderEntry, const QString& pattern)
{
    AppendFiles(list, folderEntry, ListFilesInFolder(folderEntry, pattern));
}

void AddFilesOfFolder(QTreeWidget& list, const QString& folderEntry, const QStringList& patterns)
{
    QStringList names;
    QSet<QString> seen;
    for (const QString& pattern : patterns)
        for (const QString& name : ListFilesInFolder(folderEntry, pattern))
            if (!seen.contains(name)) {
                seen.insert(name);
                names << name;
            }
    AppendFiles(list, folderEntry, names);
}

QStringList ExtensionPatterns(const QString& extensions)
{
    QStringList patterns;
    // Blanks around a separator are ignored; a single extension is taken exactly as typed.
    for (QString extension : extensions.split(QRegularExpression(QStringLiteral("\\s*[;,]\\s*")))) {
        if (extension.startsWith(QLatin1String("*.")))
            extension.remove(0, 2);
        else if (extension.startsWith(u'.'))
            extension.remove(0, 1);
        if (extension.isEmpty())
            continue;
        const QString pattern = QStringLiteral("*.") + extension;
        if (!patterns.contains(pattern))
            patterns << pattern;
    }
    return patterns;
}

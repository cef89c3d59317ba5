#include "list_rows.h"

#include "folder_scan.h"
#include "paths.h"

#include <QTreeWidget>

namespace {
// Hidden plus archive: a writable dot-file.
constexpr int kHiddenArchive = 34;
// Rows appended between two looks at the event queue, so a folder with a huge number of
// files keeps the window painting.
constexpr int kRowsPerYield = 256;
} // namespace

void AppendRow(QTreeWidget& list, const QString& path)
{
    list.addTopLevelItem(new QTreeWidgetItem(QStringList{path}));
}

QString FolderEntry(const QString& folder)
{
    return folder.endsWith(kPathSeparator) ? folder : folder + kPathSeparator;
}

void AddFilesOfFolder(QTreeWidget& list, const QString& folderEntry, const QString& pattern)
{
    const QStringList names = ListFilesInFolder(folderEntry, pattern);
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
        batch << new QTreeWidgetItem(QStringList{CollapseDoubleBackslashes(path)});
        if (batch.size() == kRowsPerYield) {
            flush();
            LetEventsRun();
        }
    }
    flush();
}

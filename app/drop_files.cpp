#include "drop_files.h"

#include "app_context.h"
#include "error_trap.h"
#include "folder_scan.h"
#include "list_rows.h"
#include "paths.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>

QStringList DroppedLocalPaths(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

void ListView1_OLEDragOver(QDragMoveEvent* event)
{
    if (DroppedLocalPaths(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ListView1_OLEDragDrop(AppContext& ctx, QTreeWidget& list, QDropEvent* event)
{
    const QStringList paths = DroppedLocalPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();

    ErrorTrap trap(ctx.prompts,
                   QStringLiteral("Quillmark2021/08/31.Form1.ListView1_OLEDragDrop"));
    for (const QString& path : paths) {
        if (!trap.test(100, [&] { return FolderExists(path); })) {
            trap.step(102, [&] { AppendRow(list, path); });
            continue;
        }
        // Each dropped folder gets a collection of its own, so folders dropped together are
        // each listed once.
        QStringList folders{FolderEntry(path)};
        trap.step(104, [&] { GetSubDirectories2016(folders, true, ctx.prompts); });
        for (const QString& entry : std::as_const(folders))
            trap.step(106, [&] { AddFilesOfFolder(list, entry, QStringLiteral("*.*")); });
    }
}

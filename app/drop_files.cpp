#include "drop_files.h"

#include "app_context.h"
#include "error_trap.h"
#include "folder_scan.h"
#include "list_rows.h"
#include "paths.h"

#include <QDropEvent>
#include <QMimeData>
#include <QScopedValueRollback>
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

namespace {

// The dropped paths in order: each file appended unchanged, each folder's tree walked. The walk
// takes long, so a call from the drop itself stops at the first folder and leaves it and what
// follows to a call from the event loop (`fromEventLoop`, paths[0] then known as a folder),
// with `walking` set meanwhile.
void ListDropped(AppContext& ctx, QTreeWidget& list, const QStringList& paths, bool* walking,
                 bool fromEventLoop)
{
    bool unwatched = false;
    bool& walkFlag = walking ? *walking : unwatched;
    const QScopedValueRollback<bool> mark(walkFlag, walkFlag || fromEventLoop);
    ErrorTrap trap(ctx.prompts, QStringLiteral("Quillmark2021/08/31.Form1.ListView1_OLEDragDrop"));
    for (qsizetype k = 0; k < paths.size(); ++k) {
        const QString& path = paths[k];
        const bool knownFolder = fromEventLoop && k == 0;
        if (!knownFolder && !trap.test(100, [&] { return FolderExists(path); })) {
            trap.step(102, [&] { AppendRow(list, path); });
            continue;
        }
        if (!fromEventLoop) {
            QMetaObject::invokeMethod(
                &list,
                [&ctx, &list, rest = paths.mid(k), walking] {
                    ListDropped(ctx, list, rest, walking, true);
                },
                Qt::QueuedConnection);
            return;
        }
        // Each dropped folder gets a collection of its own, so folders dropped together are
        // each listed once.
        QStringList folders {FolderEntry(path)};
        trap.step(104, [&] { GetSubDirectories2016(folders, true, ctx.prompts); });
        for (const QString& entry : std::as_const(folders))
            trap.step(106, [&] { AddFilesOfFolder(list, entry, QStringLiteral("*.*")); });
    }
}

}  // namespace

void ListView1_OLEDragDrop(AppContext& ctx, QTreeWidget& list, QDropEvent* event, bool* walking)
{
    const QStringList paths = DroppedLocalPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    ListDropped(ctx, list, paths, walking, false);
}

#pragma once
// Files and folders dropped onto the document list from a file manager.

#include <QStringList>

struct AppContext;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QTreeWidget;

// The local files and folders a drag carries as a file list (text/uri-list), in the drag
// source's order; empty for text and for anything that names no local file.
QStringList DroppedLocalPaths(const QMimeData* data);

// Drag entering or moving over the list: a file list keeps its proposed action, anything
// else is refused.
void ListView1_OLEDragOver(QDragMoveEvent* event);

// A drop: each file is appended unchanged and untested; each folder adds every file of its
// tree, whatever the extension, through the same filter as the folder button. Sets no busy
// mark. Unexpected failures are reported for "Quillmark2021/08/31.Form1.ListView1_OLEDragDrop".
// The drop returns at once: the files before the first folder are listed by then, the walk of
// that folder and the rest of the drop follow from the event loop (a queued call on `list`),
// with `*walking` true meanwhile.
void ListView1_OLEDragDrop(AppContext& ctx, QTreeWidget& list, QDropEvent* event,
                           bool* walking = nullptr);

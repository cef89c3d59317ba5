#pragma once
// "Add All Word Files In Folder": one or more extensions, one folder, the whole tree below it.

struct AppContext;
class QTreeWidget;

// Asks for the extension and the folder, walks the tree with the hourglass showing and
// appends every matching file that passes the filter of AddFilesOfFolder. Runs under the
// error trap of "Quillmark2021/08/31.Form1.PushButton4_Click".
void PushButton4_Click(AppContext& ctx, QTreeWidget& list);

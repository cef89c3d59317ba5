#pragma once
// "Add Word File(s)": the file-open dialog with multiple selection.

struct AppContext;
class QTreeWidget;

// Shows the file dialog and appends the chosen files in the dialog's order. Runs under the
// error trap of "Quillmark2021/08/31.Form1.PushButton1_Click".
void PushButton1_Click(AppContext& ctx, QTreeWidget& list);

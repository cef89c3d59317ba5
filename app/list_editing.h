#pragma once
// Removing the selected row and clearing the list. Both refuse while the window shows the
// hourglass, so a running walk or conversion never loses the rows it works through.

struct AppContext;
class QTreeWidget;

// Removes the selected rows (several with Shift, Ctrl or Ctrl+A); nothing while busy, on an
// empty list or with no row selected.
void RemoveSelectedRow(AppContext& ctx, QTreeWidget& list);

// Key pressed in the list, as a Qt key code: Delete removes the selected row, whatever the
// modifiers; every other key does nothing.
void ListView1_KeyDown(AppContext& ctx, QTreeWidget& list, int qtKey);

// Double-click: the first click selected the row under the pointer, so that row goes.
void ListView1_DblClick(AppContext& ctx, QTreeWidget& list);

// "Clear List": removes every row unless busy. Runs under the error trap of
// "Quillmark2021/08/31.Form1.PushButton3_Click".
void PushButton3_Click(AppContext& ctx, QTreeWidget& list);

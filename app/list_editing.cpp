/*
 * Carries out the list's removal handlers: Delete and double-click both go through
 * RemoveSelectedRow, which checks the pointer's busy state itself, while Clear List asks the same
 * question inside an error trap and clears there.
 */
#include "list_editing.h"

#include "app_context.h"
#include "error_trap.h"

#include <QTreeWidget>

void RemoveSelectedRow(AppContext& ctx, QTreeWidget& list)
{
    if (ctx.pointer.busy() || list.topLevelItemCount() == 0)
        return;
    const QList<QTreeWidgetItem*> selected = list.selectedItems();
    for (QTreeWidgetItem* row : selected)
        delete list.takeTopLevelItem(list.indexOfTopLevelItem(row));
}

void ListView1_KeyDown(AppContext& ctx, QTreeWidget& list, int qtKey)
{
    if (qtKey == Qt::Key_Delete)
        RemoveSelectedRow(ctx, list);
}

void ListView1_DblClick(AppContext& ctx, QTreeWidget& list) { RemoveSelectedRow(ctx, list); }

void PushButton3_Click(AppContext& ctx, QTreeWidget& list)
{
    ErrorTrap trap(ctx.prompts, QStringLiteral("Quillmark2021/08/31.Form1.PushButton3_Click"));
    if (trap.test(100, [&] { return ctx.pointer.busy(); }))
        return;
    trap.step(102, [&] { list.clear(); });
}

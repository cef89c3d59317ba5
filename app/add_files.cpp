#include "add_files.h"

#include "app_context.h"
#include "document_types.h"
#include "error_trap.h"
#include "list_rows.h"
#include "paths.h"

#include <QTreeWidget>

void PushButton1_Click(AppContext& ctx, QTreeWidget& list)
{
    ErrorTrap trap(ctx.prompts, QStringLiteral("Quillmark2021/08/31.Form1.PushButton1_Click"));

    QStringList chosen;
    trap.step(100, [&] {
        OpenFilesRequest request;
        request.title = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
        // The word-processor documents first, as always; then every kind the engine opens,
        // which "*.do*" hides (ODT, RTF, ...).
        request.filters = {
            QStringLiteral("Word Documents (*.do*)"),
            QStringLiteral("All documents (%1)").arg(DocumentNamePatterns().join(u' ')),
            QStringLiteral("All Files (*)")};
        chosen = ctx.prompts.openFiles(request);
    });
    if (trap.test(102, [&] { return chosen.isEmpty(); }))
        return;

    // One file is listed exactly as the dialog names it.
    if (trap.test(104, [&] { return chosen.size() == 1; })) {
        trap.step(106, [&] { AppendRow(list, chosen.first()); });
        return;
    }

    // Several files: the dialog gives full paths, each in its folder, and they are listed with
    // doubled separators collapsed, as a folder joined with each name would be.
    for (const QString& path : std::as_const(chosen))
        trap.step(108, [&] { AppendRow(list, CollapseDoubleBackslashes(path)); });
}

/*
 * Asks for an extension and then a folder, storing each in the settings. It then walks the
 * folder's tree with the pointer held busy and appends each entry's files that match the extension
 * to the list. Every step runs under the error trap with its own step number. A blank answer or a
 * cancelled picker ends the handler early.
 */
#include "add_folder.h"

#include "app_context.h"
#include "error_trap.h"
#include "folder_scan.h"
#include "list_rows.h"

#include <QTreeWidget>
#include <optional>

void PushButton4_Click(AppContext& ctx, QTreeWidget& list)
{
    ErrorTrap trap(ctx.prompts, QStringLiteral("Quillmark2021/08/31.Form1.PushButton4_Click"));

    QString extension;
    trap.step(100, [&] {
        const QString prompt =
            QStringLiteral("Enter file extension to load:") + QStringLiteral("\r\r") +
            QStringLiteral("(* for all files, txt for all txt files, doc for all doc files, etc.)");
        // A cancelled prompt gives an empty string, which leaves the stored extension untouched
        // and ends the handler at the next test.
        extension =
            ctx.prompts.input(prompt, ctx.settings.read(SettingKey::Extension)).value_or(QString());
    });
    // Stored before the folder is chosen, so a cancelled picker still remembers it. The
    // answer is kept exactly as typed.
    if (trap.test(102, [&] { return !extension.isEmpty(); }))
        trap.step(104, [&] { ctx.settings.write(SettingKey::Extension, extension); });
    if (trap.test(106, [&] { return extension.isEmpty(); }))
        return;

    QString folder;
    trap.step(108, [&] {
        const QString lastFolder = ctx.settings.read(SettingKey::LastFolder);
        folder = ctx.prompts.pickFolder(QStringLiteral("Please select folder:"), lastFolder);
    });
    if (trap.test(110, [&] { return folder.isEmpty(); }))
        return;
    trap.step(112, [&] { ctx.settings.write(SettingKey::LastFolder, folder); });

    // Held, not merely shown: a run under way keeps its own mark when this scan ends.
    std::optional<MousePointer::BusyHold> busy;
    trap.step(114, [&] { busy.emplace(ctx.pointer); });
    QStringList folders;
    trap.step(116, [&] { folders = QStringList {FolderEntry(folder)}; });
    trap.step(118, [&] { GetSubDirectories2016(folders, true, ctx.prompts); });

    // The patterns are built once from the typed extension and reused for every entry of the walk.
    const QStringList patterns = ExtensionPatterns(extension);
    for (const QString& entry : std::as_const(folders))
        trap.step(120, [&] { AddFilesOfFolder(list, entry, patterns); });

    trap.step(122, [&] {
        // The hold is released before the pointer is set back; if an earlier step throws, the
        // optional's destructor still releases it.
        busy.reset();
        ctx.pointer.set(MousePointer::Default);
    });
}

#include "run.h"

#include "app_context.h"
#include "converter_command.h"
#include "error_trap.h"
#include "paths.h"
#include "private_folder.h"
#include "progress_display.h"
#include "run_and_wait.h"
#include "run_summary.h"
#include "text_progress_bar.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <cstring>
#include <sys/stat.h>

namespace {

const QString kNoFiles = QStringLiteral("No files added.");
const QString kNoFolder = QStringLiteral("Folder does not exist. Please select another folder.");
const QString kNoOption = QStringLiteral("Please select where to save the results.");
const QString kConverterPrefix = QStringLiteral("Quillmark: ");

// True when both paths name one file, however spelt.
bool SameFile(const QString& a, const QString& b)
{
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    struct stat sa{}, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Why the converter's run left no TIFF, in one line for the summary.
QString FailureReason(qint32 result, const RunOutcome& outcome, bool tiffMade)
{
    if (outcome.startErrno != 0)
        return QStringLiteral("the converter could not be started (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(outcome.startErrno)));
    if (!outcome.lastErrorLine.isEmpty() && (result != 0 || !tiffMade)) {
        // The converter names itself first; the summary names the document instead.
        QString line = outcome.lastErrorLine;
        if (line.startsWith(kConverterPrefix))
            line.remove(0, kConverterPrefix.size());
        return line;
    }
    if (outcome.signal != 0)
        return QStringLiteral("the converter stopped unexpectedly (signal %1)").arg(outcome.signal);
    if (result != 0)
        return QStringLiteral("the converter ended with status %1").arg(result);
    if (!tiffMade)
        return QStringLiteral("the converter made no TIFF file");
    return {};
}

} // namespace

void RunConversion(const RunContext& c)
{
    ErrorTrap trap(c.app.prompts, QString::fromLatin1(kRunProcedure));
    const QChar sep = kPathSeparator;

    if (trap.test(100, [&] { return c.conversionBusy; }))
        return;
    trap.step(102, [&] { c.conversionBusy = true; });
    trap.step(104, [&] { LetEventsRun(); });

    bool haveRows = false;
    bool haveFolder = false;
    haveRows = trap.test(106, [&] { return c.list.topLevelItemCount() >= 1; });
    if (haveRows)
        haveFolder = trap.test(108, [&] {
            return FolderExists(c.text1.text()) || c.option2.isChecked();
        });
    // Neither option selected (only hand-edited settings get there): there is no output path,
    // and falling back on the previous document's would overwrite its TIFF.
    const bool haveOption = c.option1.isChecked() || c.option2.isChecked();

    if (!haveRows) {
        trap.step(166, [&] { c.app.prompts.message(kNoFiles); });
    } else if (!haveFolder) {
        trap.step(164, [&] { c.app.prompts.message(kNoFolder); });
    } else if (!haveOption) {
        trap.step(164, [&] { c.app.prompts.message(kNoOption); });
    } else {
        std::vector<DocumentFailure> failures;
        PrivateFolder folder;
        QByteArray payload;
        bool payloadLoaded = false;
        bool converterPlaced = false;
        bool libraryPlaced = false;

        trap.step(110, [&] { c.app.pointer.set(MousePointer::Hourglass); });
        trap.step(112, [&] {
            payload = c.payloads(kConverterPayload);
            payloadLoaded = true;
        });
        trap.step(114, [&] {
            folder.open();
            if (payloadLoaded) {
                folder.place(PayloadFileName(kConverterPayload), payload, true);
                converterPlaced = true;
            }
        });
        payloadLoaded = false;
        trap.step(116, [&] {
            payload = c.payloads(kLibraryPayload);
            payloadLoaded = true;
        });
        trap.step(118, [&] {
            if (folder.isOpen() && payloadLoaded) {
                folder.place(PayloadFileName(kLibraryPayload), payload, false);
                libraryPlaced = true;
            }
        });
        payload.clear();
        const bool converterReady = converterPlaced && libraryPlaced;
        const QString converterPath = folder.filePath(PayloadFileName(kConverterPayload));

        int n = 0;
        int i = 1;
        for (trap.step(122, [&] { n = c.list.topLevelItemCount(); i = 1; });
             trap.loop(122, [&] { return i <= n; }); trap.step(150, [&] { ++i; })) {
            QString input;
            QString output;
            bool haveInput = false;
            trap.step(124, [&] { c.app.pointer.set(MousePointer::Hourglass); });
            trap.step(126, [&] { c.bar.setValue(ShownValue(static_cast<double>(i) / c.list.topLevelItemCount() * 100)); });
            trap.step(128, [&] {
                const QTreeWidgetItem* row = c.list.topLevelItem(i - 1);
                if (!row)
                    throw StepError(QStringLiteral("Index out of bounds"));
                input = row->text(0);
                haveInput = true;
            });
            if (!haveInput) {
                failures.push_back({QStringLiteral("Row %1").arg(i),
                                    QStringLiteral("no longer in the list")});
                continue;
            }
            const QString name = GetFileName(input);
            trap.step(130, [&] { c.bar.setText(QStringLiteral("Processing: ") + name); });
            trap.step(132, [&] { LetEventsRun(); });
            if (trap.test(134, [&] { return c.option1.isChecked(); })) {
                trap.step(136, [&] {
                    output = CollapseDoubleBackslashes(c.text1.text() + sep +
                                                       RemoveExtension(name) +
                                                       QStringLiteral(".tiff"));
                });
            } else if (trap.test(138, [&] { return c.option2.isChecked(); })) {
                trap.step(140, [&] {
                    output = CollapseDoubleBackslashes(GetFolderOfPath(input) + sep +
                                                       RemoveExtension(name) +
                                                       QStringLiteral(".tiff"));
                });
            }
            if (output.isEmpty()) {
                failures.push_back({name, QStringLiteral("no save option is selected")});
                continue;
            }
            if (!converterReady) {
                failures.push_back({name, QStringLiteral("the converter could not be prepared")});
                continue;
            }
            // The old result goes first, so a TIFF found afterwards is this run's; but never
            // the document itself (a listed "x.tiff" would be its own output).
            if (SameFile(input, output)) {
                failures.push_back({name, QStringLiteral("its TIFF would replace the document")});
                continue;
            }
            trap.step(142, [&] { DeleteFileQuietly(output); });
            CommandLine command;
            trap.step(144, [&] { command = ConverterCommand(converterPath, input, output); });
            trap.step(146, [&] {
                RunOutcome outcome;
                const qint32 result =
                    RunAndWait(command, 0, &c.bar, c.bar.text(), c.bar.value(),
                               c.list.topLevelItemCount(), &outcome, c.clock);
                const bool tiffMade = result == 0 && FileExists(output);
                if (result != 0 || !tiffMade)
                    failures.push_back({name, FailureReason(result, outcome, tiffMade)});
            });
            trap.step(148, [&] { c.app.pointer.set(MousePointer::Hourglass); });
        }

        // Another window's run may still start the converter from the same folder: the last
        // run to finish removes the files.
        if (folder.isOpen() && folder.onlyUser()) {
            trap.step(152, [&] { DeleteFileQuietly(converterPath); });
            trap.step(154, [&] {
                DeleteFileQuietly(folder.filePath(PayloadFileName(kLibraryPayload)));
            });
        }
        trap.step(156, [&] { c.app.pointer.set(MousePointer::Default); });
        trap.step(158, [&] { c.bar.setValue(0); });
        trap.step(160, [&] { c.bar.setText(QStringLiteral("Progress Bar")); });
        trap.step(162, [&] { c.app.prompts.message(DoneMessage(failures, n)); });
    }
    trap.step(168, [&] { c.conversionBusy = false; });
}

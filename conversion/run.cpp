#include "run.h"

#include "app_context.h"
#include "error_trap.h"
#include "paths.h"
#include "private_folder.h"
#include "progress_display.h"
#include "run_clock.h"
#include "settings.h"
#include "worker_pool.h"
#include "run_summary.h"
#include "text_progress_bar.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

const QString kNoFiles = QStringLiteral("No files added.");
const QString kNoFolder = QStringLiteral("Folder does not exist. Please select another folder.");
const QString kNoOption = QStringLiteral("Please select where to save the results.");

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

// How many workers the setting asks for: "0", missing or not a number: one per core.
int WorkerCountFrom(const QString& text)
{
    bool ok = false;
    const int count = text.trimmed().toInt(&ok);
    return ok && count > 0 ? std::min(count, 64) : DefaultWorkerCount();
}

// The time limit the user set for the converter in the environment, if a valid one. It is a
// ceiling on each document; without it the default limit only ends a stuck one.
std::optional<int> UserTimeoutSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QUILLMARK_TIMEOUT_SECONDS", &ok);
    if (ok && seconds >= 1 && seconds <= 86400)
        return seconds;
    return std::nullopt;
}

// What the bar shows while documents are with the workers: the most recently started one,
// the share finished, and the "Please wait.. N" counter when nothing has moved for a while.
struct RunDisplay {
    TextProgressBar& bar;
    QString text;        // "Processing: " and the name of the latest document started
    int valueAtNews = 0; // the bar's value when a document last started or finished
    qint32 quietPolls = 0;

    void news()
    {
        quietPolls = 0;
        bar.setText(text);
        valueAtNews = bar.value();
    }
    void poll(qint32 total)
    {
        if (++quietPolls < kCounterFromPoll)
            return;
        const PollDisplay display = DisplayAtPoll(quietPolls, text, valueAtNews, total);
        bar.setText(display.text);
        if (display.value)
            bar.setValue(ShownValue(*display.value));
    }
};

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
        PrivateFolder folder;
        QByteArray payload;
        bool payloadLoaded = false;
        bool converterPlaced = false;
        bool libraryPlaced = false;
        bool workerPlaced = false;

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
        payloadLoaded = false;
        trap.step(119, [&] {
            payload = c.payloads(kWorkerPayload);
            if (folder.isOpen()) {
                folder.place(PayloadFileName(kWorkerPayload), payload, true);
                workerPlaced = true;
            }
        });
        payload.clear();
        const bool converterReady = converterPlaced && libraryPlaced && workerPlaced;
        const QString converterPath = folder.filePath(PayloadFileName(kConverterPayload));

        WorkerPoolOptions poolOptions;
        poolOptions.workerProgram = folder.filePath(PayloadFileName(kWorkerPayload));
        poolOptions.workers = WorkerCountFrom(c.app.settings.read(SettingKey::Workers));
        if (const auto seconds = UserTimeoutSeconds()) {
            poolOptions.timeoutSeconds = *seconds;
            poolOptions.timeoutIsCeiling = true;
        }
        // The workers read only the listed documents' folders and write only where this run
        // saves, so a document cannot bring in another file it names. Rows added during the
        // run are not converted by it.
        for (int row = 0; row < c.list.topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = c.list.topLevelItem(row);
            if (!item)
                continue;
            QString folder = GetFolderOfPath(item->text(0));
            if (folder.isEmpty())
                folder = QStringLiteral(".");
            poolOptions.readRoots << folder;
            if (c.option2.isChecked())
                poolOptions.writeRoots << folder;
        }
        if (c.option1.isChecked())
            poolOptions.writeRoots << GetFolderOfPath(
                CollapseDoubleBackslashes(c.text1.text() + sep + QStringLiteral("x.tiff")));
        poolOptions.readRoots.removeDuplicates();
        poolOptions.writeRoots.removeDuplicates();
        // Held so that the workers can be ended before the closing message waits for the user.
        auto poolHolder = std::make_unique<WorkerPool>(poolOptions);
        WorkerPool& pool = *poolHolder;
        RealRunClock realClock;
        RunClock& clock = c.clock ? *c.clock : realClock;
        RunDisplay display{c.bar, {}, 0, 0};
        std::map<int, DocumentFailure> failures;  // by row, so the summary keeps list order
        std::map<QString, int> outputsPending;    // outputs of documents not finished yet
        int finished = 0;

        QObject::connect(&pool, &WorkerPool::jobStarted, [&](const WorkerJob& job) {
            trap.step(130, [&] {
                display.text = QStringLiteral("Processing: ") + GetFileName(job.input);
                display.news();
            });
        });
        QObject::connect(&pool, &WorkerPool::jobFinished, [&](const WorkerJobResult& r) {
            const QString key = QDir::cleanPath(r.job.output);
            if (--outputsPending[key] <= 0)
                outputsPending.erase(key);
            ++finished;
            const QString name = GetFileName(r.job.input);
            if (!r.ok())
                failures[r.job.tag] = {name, r.message};
            else if (!FileExists(r.job.output))
                failures[r.job.tag] = {name, QStringLiteral("the converter made no TIFF file")};
            trap.step(126, [&] {
                c.bar.setValue(ShownValue(static_cast<double>(finished) /
                                          c.list.topLevelItemCount() * 100));
                display.news();
            });
        });
        // Waits, with the window alive, until the pool can take a document (or is done).
        const auto waitUntil = [&](auto ready) {
            while (!ready()) {
                clock.pause(pool);
                display.poll(c.list.topLevelItemCount());
            }
        };

        int n = 0;
        int i = 1;
        for (trap.step(122, [&] { n = c.list.topLevelItemCount(); i = 1; });
             trap.loop(122, [&] { return i <= n; }); trap.step(150, [&] { ++i; })) {
            QString input;
            QString output;
            bool haveInput = false;
            trap.step(124, [&] { c.app.pointer.set(MousePointer::Hourglass); });
            // A document is read from the list only once a worker can take it, so rows moved
            // meanwhile are converted in their new order.
            trap.step(146, [&] { waitUntil([&] { return pool.wantsMore(); }); });
            trap.step(128, [&] {
                const QTreeWidgetItem* row = c.list.topLevelItem(i - 1);
                if (!row)
                    throw StepError(QStringLiteral("Index out of bounds"));
                input = row->text(0);
                haveInput = true;
            });
            if (!haveInput) {
                failures[i] = {QStringLiteral("Row %1").arg(i), QStringLiteral("no longer in the list")};
                continue;
            }
            const QString name = GetFileName(input);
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
                failures[i] = {name, QStringLiteral("no save option is selected")};
                continue;
            }
            if (!converterReady) {
                failures[i] = {name, QStringLiteral("the converter could not be prepared")};
                continue;
            }
            // The old result goes first, so a TIFF found afterwards is this run's; but never
            // the document itself (a listed "x.tiff" would be its own output), and never the
            // result of an earlier document of this run still on its way to the same name
            // (the pool converts it first; this one then replaces it).
            if (SameFile(input, output)) {
                failures[i] = {name, QStringLiteral("its TIFF would replace the document")};
                continue;
            }
            const QString key = QDir::cleanPath(output);
            if (!outputsPending.count(key))
                trap.step(142, [&] { DeleteFileQuietly(output); });
            trap.step(144, [&] {
                WorkerJob job;
                job.input = input;
                job.output = output;
                job.tag = i;
                ++outputsPending[key];
                pool.submit(job);
            });
            trap.step(148, [&] { c.app.pointer.set(MousePointer::Hourglass); });
        }
        trap.step(151, [&] { waitUntil([&] { return pool.idle(); }); });
        QObject::disconnect(&pool, nullptr, nullptr, nullptr);
        poolHolder.reset();

        // Another window's run may still start the converter from the same folder: the last
        // run to finish removes the files.
        if (folder.isOpen() && folder.onlyUser()) {
            trap.step(152, [&] { DeleteFileQuietly(converterPath); });
            trap.step(154, [&] {
                DeleteFileQuietly(folder.filePath(PayloadFileName(kLibraryPayload)));
            });
            trap.step(155, [&] {
                DeleteFileQuietly(folder.filePath(PayloadFileName(kWorkerPayload)));
            });
        }
        trap.step(156, [&] { c.app.pointer.set(MousePointer::Default); });
        trap.step(158, [&] { c.bar.setValue(0); });
        trap.step(160, [&] { c.bar.setText(QStringLiteral("Progress Bar")); });
        trap.step(162, [&] {
            std::vector<DocumentFailure> inListOrder;
            for (const auto& [row, failure] : failures)
                inListOrder.push_back(failure);
            c.app.prompts.message(DoneMessage(inListOrder, n));
        });
    }
    trap.step(168, [&] { c.conversionBusy = false; });
}

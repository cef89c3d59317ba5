#include "run.h"

#include "app_context.h"
#include "error_trap.h"
#include "paths.h"
#include "private_folder.h"
#include "progress_display.h"
#include "run_clock.h"
#include "settings.h"
#include "worker_pool.h"
#include "run_outputs.h"
#include "run_summary.h"
#include "text_progress_bar.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace {

const QString kNoFiles = QStringLiteral("No files added.");
const QString kNoFolder = QStringLiteral("Folder does not exist. Please select another folder.");
const QString kNoOption = QStringLiteral("Please select where to save the results.");
const QString kReportName = QStringLiteral("Quillmark report.txt");

// The pool's status for a document it was told to stop.
constexpr int kStoppedStatus = 10;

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

// What the bar shows while documents are with the workers: the most recently started one
// with its place in the run, the share finished, and the "Please wait.. N s" counter of the
// seconds nothing has moved for.
struct RunDisplay {
    TextProgressBar& bar;
    QString text;        // "Processing: ", the latest document started, "(n of N)"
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
        bar.setText(WaitingText(text, quietPolls * qint64(kRunPollIntervalMs) / 1000));
        if (display.value)
            bar.setValue(ShownValue(*display.value));
    }
};

// The list of failures and new names in a file of its own, written whole or not at all. Empty
// when written, else why not.
QString WriteReport(const QString& path, const QString& message, const QString& details)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QString text = message;
        if (!details.isEmpty())
            text += QStringLiteral("\n\n") + details;
        file.write((text + u'\n').toUtf8());
        if (file.commit())
            return {};
    }
    return file.errorString();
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
            return FolderExists(ExpandHome(c.text1.text())) || c.option2.isChecked();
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

        const auto stopAsked = [&] { return c.control && c.control->stop; };
        // Busy until the documents are back: list editing waits for the run, whatever a scan
        // that ends meanwhile does to the pointer.
        std::optional<MousePointer::BusyHold> busyHold;
        trap.step(110, [&] {
            busyHold.emplace(c.app.pointer);
            if (c.working)
                c.working(true);
        });
        trap.step(112, [&] {
            payload = c.payloads(kConverterPayload);
            payloadLoaded = true;
        });
        trap.step(114, [&] {
            folder.open(LetEventsRun);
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
            poolOptions.writeRoots << GetFolderOfPath(CollapseDoubleBackslashes(
                ExpandHome(c.text1.text()) + sep + QStringLiteral("x.tiff")));
        poolOptions.readRoots.removeDuplicates();
        poolOptions.writeRoots.removeDuplicates();
        // Held so that the workers can be ended before the closing message waits for the user.
        auto poolHolder = std::make_unique<WorkerPool>(poolOptions);
        WorkerPool& pool = *poolHolder;
        RealRunClock realClock;
        RunClock& clock = c.clock ? *c.clock : realClock;
        RunDisplay display{c.bar, {}, 0, 0};
        std::map<int, DocumentFailure> failures;  // by row, so the summary keeps list order
        std::map<int, RenamedOutput> renamed;     // likewise
        std::map<QString, int> outputsPending;    // outputs of documents not finished yet
        RunOutputs outputs;
        std::set<QString> outputFolders;
        bool besideDocuments = false;  // some TIFF went beside its document
        int finished = 0;
        int converted = 0;
        int n = 0;

        QObject::connect(&pool, &WorkerPool::jobStarted, [&](const WorkerJob& job) {
            trap.step(130, [&] {
                display.text = QStringLiteral("Processing: %1 (%2 of %3)")
                                   .arg(GetFileName(job.input))
                                   .arg(job.tag)
                                   .arg(n);
                display.news();
            });
        });
        QObject::connect(&pool, &WorkerPool::jobFinished, [&](const WorkerJobResult& r) {
            const QString key = QDir::cleanPath(r.job.output);
            if (--outputsPending[key] <= 0)
                outputsPending.erase(key);
            ++finished;
            const QString name = GetFileName(r.job.input);
            const auto tag = static_cast<int>(r.job.tag);
            // A document the user stopped is not converted, but no failure either.
            if (r.exitStatus == kStoppedStatus)
                ;
            else if (!r.ok())
                failures[tag] = {name, r.message, r.job.input};
            else if (!FileExists(r.job.output))
                failures[tag] = {name, QStringLiteral("the converter made no TIFF file"),
                                 r.job.input};
            else
                ++converted;
            if (!r.ok() || failures.count(tag))
                renamed.erase(tag);  // no TIFF was made under the new name
            trap.step(126, [&] {
                c.bar.setValue(ShownValue(static_cast<double>(finished) /
                                          c.list.topLevelItemCount() * 100));
                display.news();
            });
        });
        // Waits, with the window alive, until the pool can take a document (or is done). A stop
        // asked meanwhile ends the documents in hand and drops the queued ones.
        const auto waitUntil = [&](auto ready) {
            while (!ready()) {
                if (stopAsked()) {
                    if (!pool.stopped())
                        pool.stop();
                    if (pool.idle())
                        return;
                }
                clock.pause(pool);
                display.poll(c.list.topLevelItemCount());
            }
        };

        int i = 1;
        for (trap.step(122, [&] { n = c.list.topLevelItemCount(); i = 1; });
             trap.loop(122, [&] { return i <= n && !stopAsked(); }); trap.step(150, [&] { ++i; })) {
            QString input;
            QString output;
            bool haveInput = false;
            trap.step(124, [&] { c.app.pointer.set(MousePointer::Hourglass); });
            // A document is read from the list only once a worker can take it, so rows moved
            // meanwhile are converted in their new order.
            trap.step(146, [&] { waitUntil([&] { return pool.wantsMore(); }); });
            if (stopAsked())
                break;
            trap.step(128, [&] {
                const QTreeWidgetItem* row = c.list.topLevelItem(i - 1);
                if (!row)
                    throw StepError(QStringLiteral("Index out of bounds"));
                input = row->text(0);
                haveInput = true;
            });
            if (!haveInput) {
                failures[i] = {QStringLiteral("Row %1").arg(i), QStringLiteral("no longer in the list"), {}};
                continue;
            }
            const QString name = GetFileName(input);
            trap.step(132, [&] { LetEventsRun(); });
            if (trap.test(134, [&] { return c.option1.isChecked(); })) {
                trap.step(136, [&] {
                    output = CollapseDoubleBackslashes(ExpandHome(c.text1.text()) + sep +
                                                       RemoveExtension(name) +
                                                       QStringLiteral(".tiff"));
                });
            } else if (trap.test(138, [&] { return c.option2.isChecked(); })) {
                trap.step(140, [&] {
                    besideDocuments = true;
                    output = CollapseDoubleBackslashes(GetFolderOfPath(input) + sep +
                                                       RemoveExtension(name) +
                                                       QStringLiteral(".tiff"));
                });
            }
            if (output.isEmpty()) {
                failures[i] = {name, QStringLiteral("no save option is selected"), input};
                continue;
            }
            if (!converterReady) {
                failures[i] = {name, QStringLiteral("the converter could not be prepared"), input};
                continue;
            }
            // Another document of this run already makes this TIFF: this one gets a name of its
            // own, so neither result is lost.
            const QString wanted = output;
            output = outputs.claim(input, wanted);
            if (output != wanted)
                renamed[i] = {input, output};
            // The old result goes first, so a TIFF found afterwards is this run's; but never
            // the document itself (a listed "x.tiff" would be its own output), and never the
            // result of an earlier document of this run still on its way to the same name
            // (the pool converts it first; this one then replaces it).
            if (SameFile(input, output)) {
                failures[i] = {name, QStringLiteral("its TIFF would replace the document"), input};
                renamed.erase(i);
                continue;
            }
            outputFolders.insert(QDir::cleanPath(GetFolderOfPath(output)));
            const QString key = QDir::cleanPath(output);
            if (!outputsPending.count(key))
                trap.step(142, [&] { DeleteFileQuietly(output); });
            trap.step(144, [&] {
                WorkerJob job;
                job.input = input;
                job.output = output;
                job.color = c.choices.color;
                job.xDpi = c.choices.xDpi;
                job.yDpi = c.choices.yDpi;
                job.fax = c.choices.fax;
                job.tag = i;
                ++outputsPending[key];
                pool.submit(job);
            });
            trap.step(148, [&] { c.app.pointer.set(MousePointer::Hourglass); });
        }
        trap.step(151, [&] {
            if (stopAsked() && !pool.stopped())
                pool.stop();
            waitUntil([&] { return pool.idle(); });
        });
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
        // No lock of the folder outlives the run's use of it: another window's run waits for
        // none while the closing message waits for the user.
        folder.close();
        trap.step(156, [&] {
            busyHold.reset();
            c.app.pointer.set(MousePointer::Default);
        });
        trap.step(158, [&] { c.bar.setValue(0); });
        trap.step(160, [&] { c.bar.setText(QStringLiteral("Progress Bar")); });
        trap.step(161, [&] {
            if (c.working)
                c.working(false);
        });
        trap.step(162, [&] {
            RunOutcome outcome;
            outcome.documents = n;
            outcome.converted = converted;
            outcome.stopped = stopAsked();
            for (const auto& [row, failure] : failures)
                outcome.failures.push_back(failure);
            for (const auto& [row, r] : renamed)
                outcome.renamed.push_back(r);
            QString message = EndMessage(outcome);
            const QString details = EndDetails(outcome);
            // The results' folder, when every TIFF went into the one chosen folder.
            const QString oneFolder = !besideDocuments && outputFolders.size() == 1
                                          ? *outputFolders.begin()
                                          : QString();
            if (TextToTruth(c.app.settings.read(SettingKey::FailureReport)) &&
                !outputFolders.empty()) {
                const QString reportFolder = oneFolder.isEmpty() ? *outputFolders.begin() : oneFolder;
                const QString reportPath = reportFolder + sep + kReportName;
                const QString why = WriteReport(reportPath, message, details);
                if (!why.isEmpty())
                    message += QStringLiteral("\n\nThe report could not be written to %1: %2")
                                   .arg(reportPath, why);
            }
            if (c.control && c.control->closing)
                return;
            const QString openButton =
                !oneFolder.isEmpty() && converted > 0 ? QStringLiteral("Open Folder") : QString();
            if (details.isEmpty() && openButton.isEmpty())
                c.app.prompts.message(message);
            else if (c.app.prompts.messageWithDetails(message, details, openButton))
                c.app.prompts.openFolder(oneFolder);
        });
    }
    trap.step(168, [&] { c.conversionBusy = false; });
}

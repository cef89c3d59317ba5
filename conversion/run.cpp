#include "run.h"

#include "busy_state.h"
#include "error_trap.h"
#include "paths.h"
#include "private_folder.h"
#include "progress_display.h"
#include "prompts.h"
#include "run_clock.h"
#include "run_outputs.h"
#include "run_summary.h"
#include "settings.h"
#include "worker_pool.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>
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

// The TIFF of the document `input` in `folder`: its name without the extension, ".tiff".
QString TiffPath(const QString& folder, const QString& input)
{
    return CollapseDoubleBackslashes(folder + kPathSeparator + RemoveExtension(GetFileName(input)) +
                                     QStringLiteral(".tiff"));
}

// What the bar shows while documents are with the workers: the most recently started one
// with its place in the run, the share finished, and the "Please wait.. N s" counter of the
// seconds nothing has moved for.
struct RunDisplay {
    ProgressView& bar;
    QString text;         // "Processing: ", the latest document started, "(n of N)"
    int valueAtNews = 0;  // the bar's value when a document last started or finished
    qint32 quietPolls = 0;

    void news()
    {
        quietPolls = 0;
        bar.setProgressText(text);
        valueAtNews = bar.progressValue();
    }
    void poll(qint32 total)
    {
        if (++quietPolls < kCounterFromPoll)
            return;
        const PollDisplay display = DisplayAtPoll(quietPolls, text, valueAtNews, total);
        bar.setProgressText(WaitingText(text, quietPolls * qint64(kRunPollIntervalMs) / 1000));
        if (display.value)
            bar.setProgressValue(ShownValue(*display.value));
    }
};

// True when the setting "FailureReport" asks for the report file. A value edited by hand into
// something that is no truth value reads as "False", as a missing one does: it must not cost
// the user the closing message.
bool ReportFileWanted(const Settings& settings)
{
    try {
        return TextToTruth(settings.read(SettingKey::FailureReport));
    } catch (const StepError&) {
        return false;
    }
}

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

// One run that got past its refusals: the workers prepared, each document
// sent to them, their results collected, and the closing message. The numbers are the error
// trap's steps.
class ConversionRun {
public:
    // `place` is where the TIFFs go, as the save option said at Start.
    ConversionRun(RunView& view, const RunParts& parts, ErrorTrap& trap, OutputPlace place)
        : view_(view), parts_(parts), trap_(trap), place_(std::move(place)),
          display_ {view, {}, 0, 0}
    {}

    void run()
    {
        prepareConverter();
        pool_ = std::make_unique<WorkerPool>(poolOptions());
        QObject::connect(pool_.get(), &WorkerPool::jobStarted,
                         [this](const WorkerJob& job) { documentStarted(job); });
        QObject::connect(pool_.get(), &WorkerPool::jobFinished,
                         [this](const WorkerJobResult& r) { documentBack(r); });
        int i = 1;
        trap_.step(122, [&] {
            n_ = view_.documentCount();
            i = 1;
        });
        // Rows added while the run goes are converted by it as well: the count grows, and the
        // run ends only when the workers are done and no row is left.
        bool more = true;
        while (more) {
            for (; trap_.loop(122,
                              [&] {
                                  n_ = std::max(n_, view_.documentCount());
                                  return i <= n_ && !stopAsked();
                              });
                 trap_.step(150, [&] { ++i; }))
                if (!convertOne(i))
                    break;
            more = false;
            trap_.step(151, [&] {
                if (stopAsked() && !pool_->stopped())
                    pool_->stop();
                waitUntil([&] { return pool_->idle() || (!stopAsked() && moreRows(i)); });
                more = !stopAsked() && moreRows(i);
            });
        }
        // The workers end before the closing message waits for the user.
        QObject::disconnect(pool_.get(), nullptr, nullptr, nullptr);
        pool_.reset();
        removeConverter();
        trap_.step(156, [&] {
            busyHold_.reset();
            view_.busyState().showIdle();
        });
        trap_.step(158, [&] { view_.setProgressValue(0); });
        trap_.step(160, [&] { view_.setProgressText(QStringLiteral("Progress Bar")); });
        trap_.step(161, [&] {
            view_.setWorking(false);
            showOutcomes();
        });
        trap_.step(162, [&] { closingMessage(); });
    }

private:
    // Rows from `i` on (from 1) were added since the run last looked.
    bool moreRows(int i) const { return view_.documentCount() >= i; }
    bool stopAsked() const { return parts_.control && parts_.control->stop; }

    // The worker and its library, written into the private folder. Busy from here until the
    // documents are back: list editing waits for the run, whatever a scan that ends meanwhile
    // does to the pointer.
    void prepareConverter()
    {
        QByteArray payload;
        bool payloadLoaded = false;
        bool libraryPlaced = false;
        bool workerPlaced = false;
        trap_.step(110, [&] {
            busyHold_.emplace(view_.busyState());
            view_.setWorking(true);
        });
        trap_.step(114, [&] { folder_.open(LetEventsRun); });
        trap_.step(116, [&] {
            payload = parts_.payloads(kLibraryPayload);
            payloadLoaded = true;
        });
        trap_.step(118, [&] {
            if (folder_.isOpen() && payloadLoaded) {
                folder_.place(PayloadFileName(kLibraryPayload), payload, false);
                libraryPlaced = true;
            }
        });
        payload.clear();
        trap_.step(119, [&] {
            payload = parts_.payloads(kWorkerPayload);
            if (folder_.isOpen()) {
                folder_.place(PayloadFileName(kWorkerPayload), payload, true);
                workerPlaced = true;
            }
        });
        converterReady_ = libraryPlaced && workerPlaced;
    }

    // Another window's run may still start workers from the same folder: the last run to
    // finish removes the files. No lock of the folder outlives the run's use of it: another
    // window's run waits for none while the closing message waits for the user.
    void removeConverter()
    {
        if (folder_.isOpen() && folder_.onlyUser()) {
            trap_.step(154, [&] {
                DeleteFileQuietly(folder_.filePath(PayloadFileName(kLibraryPayload)));
            });
            trap_.step(
                155, [&] { DeleteFileQuietly(folder_.filePath(PayloadFileName(kWorkerPayload))); });
        }
        folder_.close();
    }

    // The workers read only the listed documents' folders and write only where this run saves,
    // so a document cannot bring in another file it names. A row added during the run in
    // another folder widens them (the pool replaces its workers for it).
    WorkerPoolOptions poolOptions() const
    {
        WorkerPoolOptions options;
        options.workerProgram = folder_.filePath(PayloadFileName(kWorkerPayload));
        options.workers = WorkerCountFrom(parts_.settings.read(SettingKey::Workers));
        if (const auto seconds = UserTimeoutSeconds()) {
            options.timeoutSeconds = *seconds;
            options.timeoutIsCeiling = true;
        }
        const OutputPlace& place = place_;
        for (int row = 0; row < view_.documentCount(); ++row) {
            const std::optional<QString> input = view_.documentAt(row);
            if (!input)
                continue;
            QString folder = GetFolderOfPath(*input);
            if (folder.isEmpty())
                folder = QStringLiteral(".");
            options.readRoots << folder;
            if (place.where == OutputPlace::Where::BesideDocuments)
                options.writeRoots << folder;
        }
        if (place.where == OutputPlace::Where::IntoFolder)
            options.writeRoots << GetFolderOfPath(
                TiffPath(ExpandHome(place.folder), QStringLiteral("x")));
        options.readRoots.removeDuplicates();
        options.writeRoots.removeDuplicates();
        return options;
    }

    // Waits, with the window alive, until the pool can take a document (or is done). A stop
    // asked meanwhile ends the documents in hand and drops the queued ones.
    template <typename Ready>
    void waitUntil(Ready ready)
    {
        while (!ready()) {
            if (stopAsked()) {
                if (!pool_->stopped())
                    pool_->stop();
                if (pool_->idle())
                    return;
            }
            clock().pause(*pool_);
            display_.poll(view_.documentCount());
        }
    }

    RunClock& clock() { return parts_.clock ? *parts_.clock : realClock_; }

    // Where the TIFF of the document `input` goes, as the save option said at Start, for every
    // document of the run alike; empty when no option is selected.
    QString outputPath(const QString& input)
    {
        QString output;
        const OutputPlace& place = place_;
        if (trap_.test(134, [&] { return place.where == OutputPlace::Where::IntoFolder; })) {
            trap_.step(136, [&] { output = TiffPath(ExpandHome(place.folder), input); });
        } else if (trap_.test(138,
                              [&] { return place.where == OutputPlace::Where::BesideDocuments; })) {
            trap_.step(140, [&] {
                besideDocuments_ = true;
                output = TiffPath(GetFolderOfPath(input), input);
            });
        }
        return output;
    }

    // Row `i` (from 1) to the workers, once one can take it; false when the run was stopped
    // meanwhile.
    bool convertOne(int i)
    {
        trap_.step(124, [&] { view_.busyState().showBusy(); });
        // A document is read from the list only once a worker can take it, so rows moved
        // meanwhile are converted in their new order.
        trap_.step(146, [&] { waitUntil([&] { return pool_->wantsMore(); }); });
        if (stopAsked())
            return false;
        QString input;
        bool haveInput = false;
        trap_.step(128, [&] {
            const std::optional<QString> row = view_.documentAt(i - 1);
            if (!row)
                throw StepError(QStringLiteral("Index out of bounds"));
            input = *row;
            haveInput = true;
        });
        taken_[i] = input;
        if (!haveInput) {
            failures_[i] = {
                QStringLiteral("Row %1").arg(i), QStringLiteral("no longer in the list"), {}};
            return true;
        }
        const QString name = GetFileName(input);
        trap_.step(132, [&] { LetEventsRun(); });
        QString output = outputPath(input);
        if (output.isEmpty()) {
            failures_[i] = {name, QStringLiteral("no save option is selected"), input};
            return true;
        }
        if (!converterReady_) {
            failures_[i] = {name, QStringLiteral("the converter could not be prepared"), input};
            return true;
        }
        // Another document of this run already makes this TIFF: this one gets a name of its
        // own, so neither result is lost.
        const QString wanted = output;
        output = outputs_.claim(input, wanted);
        if (output != wanted)
            renamed_[i] = {input, output};
        // The old result goes first, so a TIFF found afterwards is this run's; but never the
        // document itself (a listed "x.tiff" would be its own output), and never the result of
        // an earlier document of this run still on its way to the same name (the pool converts
        // it first; this one then replaces it).
        if (SameFile(input, output)) {
            failures_[i] = {name, QStringLiteral("its TIFF would replace the document"), input};
            renamed_.erase(i);
            return true;
        }
        outputFolders_.insert(QDir::cleanPath(GetFolderOfPath(output)));
        const QString key = QDir::cleanPath(output);
        if (!outputsPending_.count(key))
            trap_.step(142, [&] { DeleteFileQuietly(output); });
        trap_.step(144, [&] {
            WorkerJob job;
            job.input = input;
            job.output = output;
            job.color = parts_.choices.color;
            job.xDpi = parts_.choices.xDpi;
            job.yDpi = parts_.choices.yDpi;
            job.fax = parts_.choices.fax;
            job.bw = parts_.choices.bw;
            job.tag = i;
            ++outputsPending_[key];
            pool_->submit(job);
        });
        trap_.step(148, [&] { view_.busyState().showBusy(); });
        return true;
    }

    void documentStarted(const WorkerJob& job)
    {
        trap_.step(130, [&] {
            n_ = std::max(n_, view_.documentCount());
            display_.text = QStringLiteral("Processing: %1 (%2 of %3)")
                                .arg(GetFileName(job.input))
                                .arg(job.tag)
                                .arg(n_);
            display_.news();
        });
    }

    // A document back from its worker: converted, failed with its reason, or stopped (not
    // converted, but no failure either).
    void documentBack(const WorkerJobResult& r)
    {
        const QString key = QDir::cleanPath(r.job.output);
        if (--outputsPending_[key] <= 0)
            outputsPending_.erase(key);
        ++finished_;
        const QString name = GetFileName(r.job.input);
        const auto tag = static_cast<int>(r.job.tag);
        if (r.exitStatus == kStoppedStatus)
            ;
        else if (!r.ok())
            failures_[tag] = {name, r.message, r.job.input};
        else if (!FileExists(r.job.output))
            failures_[tag] = {name, QStringLiteral("the converter made no TIFF file"), r.job.input};
        else {
            ++converted_;
            convertedRows_.insert(tag);
        }
        if (!r.ok() || failures_.count(tag))
            renamed_.erase(tag);  // no TIFF was made under the new name
        trap_.step(126, [&] {
            view_.setProgressValue(
                ShownValue(static_cast<double>(finished_) / view_.documentCount() * 100));
            display_.news();
        });
    }

    // What became of each document, beside its row; the rows a stop left are "not converted".
    void showOutcomes()
    {
        for (int i = 1; i <= n_; ++i) {
            const auto taken = taken_.find(i);
            const QString input = taken != taken_.end() ? taken->second
                                                         : view_.documentAt(i - 1).value_or(QString());
            if (input.isEmpty())
                continue;
            QString outcome;
            if (const auto failure = failures_.find(i); failure != failures_.end())
                outcome = QStringLiteral("failed: ") + failure->second.reason;
            else if (const auto renamed = renamed_.find(i); renamed != renamed_.end())
                outcome = QStringLiteral("converted as ") + GetFileName(renamed->second.output);
            else if (convertedRows_.count(i))
                outcome = QStringLiteral("converted");
            else
                outcome = QStringLiteral("not converted (stopped)");
            view_.showOutcome(i - 1, input, outcome);
        }
    }

    // "Done." or "Stopped." with what failed and what got a new name, also into the report
    // file when the setting asks for one; none when the window closes.
    void closingMessage()
    {
        RunOutcome outcome;
        outcome.documents = n_;
        outcome.converted = converted_;
        outcome.stopped = stopAsked();
        for (const auto& [row, failure] : failures_)
            outcome.failures.push_back(failure);
        for (const auto& [row, r] : renamed_)
            outcome.renamed.push_back(r);
        QString message = EndMessage(outcome);
        const QString details = EndDetails(outcome);
        // The results' folder, when every TIFF went into the one chosen folder.
        const QString oneFolder =
            !besideDocuments_ && outputFolders_.size() == 1 ? *outputFolders_.begin() : QString();
        if (ReportFileWanted(parts_.settings) &&
            !outputFolders_.empty()) {
            const QString reportFolder = oneFolder.isEmpty() ? *outputFolders_.begin() : oneFolder;
            const QString reportPath = reportFolder + kPathSeparator + kReportName;
            const QString why = WriteReport(reportPath, message, details);
            if (!why.isEmpty())
                message += QStringLiteral("\n\nThe report could not be written to %1: %2")
                               .arg(reportPath, why);
        }
        if (parts_.control && parts_.control->closing)
            return;
        const QString openButton =
            !oneFolder.isEmpty() && converted_ > 0 ? QStringLiteral("Open Folder") : QString();
        Prompts& prompts = view_.prompts();
        if (details.isEmpty() && openButton.isEmpty())
            prompts.message(message);
        else if (prompts.messageWithDetails(message, details, openButton))
            prompts.openFolder(oneFolder);
    }

    RunView& view_;
    const RunParts& parts_;
    ErrorTrap& trap_;
    const OutputPlace place_;
    PrivateFolder folder_;
    bool converterReady_ = false;
    std::optional<BusyHold> busyHold_;
    std::unique_ptr<WorkerPool> pool_;
    RealRunClock realClock_;
    RunDisplay display_;
    std::map<int, DocumentFailure> failures_;  // by row, so the summary keeps list order
    std::map<int, RenamedOutput> renamed_;     // likewise
    std::map<QString, int> outputsPending_;    // outputs of documents not finished yet
    RunOutputs outputs_;
    std::set<QString> outputFolders_;
    bool besideDocuments_ = false;  // some TIFF went beside its document
    std::map<int, QString> taken_;  // the document each row given to the workers held
    std::set<int> convertedRows_;
    int finished_ = 0;
    int converted_ = 0;
    int n_ = 0;
};

// The refusals before anything starts: an empty list, a missing output folder, no save
// option. True when the run may go on.
bool MayStart(RunView& view, ErrorTrap& trap, const OutputPlace& place)
{
    bool haveRows = false;
    bool haveFolder = false;
    haveRows = trap.test(106, [&] { return view.documentCount() >= 1; });
    if (haveRows)
        haveFolder = trap.test(108, [&] {
            return FolderExists(ExpandHome(place.folder)) ||
                   place.where == OutputPlace::Where::BesideDocuments;
        });
    // Neither option selected: there is no output path, and falling back on the previous
    // document's would overwrite its TIFF.
    const bool haveOption = place.where != OutputPlace::Where::Nowhere;

    if (!haveRows) {
        trap.step(166, [&] { view.prompts().message(kNoFiles); });
        return false;
    }
    if (!haveFolder) {
        trap.step(164, [&] { view.prompts().message(kNoFolder); });
        return false;
    }
    if (!haveOption) {
        trap.step(164, [&] { view.prompts().message(kNoOption); });
        return false;
    }
    return true;
}

}  // namespace

void RunConversion(RunView& view, const RunParts& parts)
{
    ErrorTrap trap(view.prompts(), QString::fromLatin1(kRunProcedure));

    if (trap.test(100, [&] { return view.conversionBusy(); }))
        return;
    trap.step(102, [&] { view.setConversionBusy(true); });
    trap.step(104, [&] { LetEventsRun(); });
    // The save option and its folder are taken once: a change during the run applies to the
    // next run, never to half of this one.
    OutputPlace place;
    trap.step(105, [&] { place = view.outputPlace(); });
    if (MayStart(view, trap, place))
        ConversionRun(view, parts, trap, place).run();
    trap.step(168, [&] { view.setConversionBusy(false); });
}

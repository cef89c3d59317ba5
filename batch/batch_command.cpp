#include "batch_command.h"

#include <signal.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFileInfo>

#include "batch_options.h"
#include "batch_run.h"
#include "batch_tally.h"
#include "env_options.h"
#include "expected_note.h"
#include "input_walk.h"
#include "name_list.h"
#include "output_folders.h"
#include "output_names.h"
#include "progress_line.h"
#include "read_roots.h"
#include "report_merge.h"
#include "report_writer.h"
#include "shard.h"
#include "stop_signals.h"

namespace {

constexpr int kExitStatusUsage = 2;

void WriteText(int fd, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n <= 0)
            return;
        p += n;
        left -= n;
    }
}

void Say(const QString& line)
{
    WriteText(STDERR_FILENO, QStringLiteral("quillmark-batch: ") + line + u'\n');
}

// The converter's settings the workers read from the environment, checked before any worker
// starts: an invalid one would fail every document alike.
bool ReadEnvironment(WorkerPoolOptions* pool, ConverterSettings* converter, QString* error)
{
    std::string why;
    ConverterSettings& settings = *converter;
    if (!ReadConverterSettings(&settings, &why)) {
        *error = QString::fromStdString(why);
        return false;
    }
    pool->timeoutSeconds = settings.timeout_seconds;
    // A limit the user set is a ceiling on each whole document, as in the window and the
    // converter; the default only ends a document that stops making progress.
    pool->timeoutIsCeiling = settings.timeout_given;
    const QString memory = qEnvironmentVariable("QUILLMARK_MEMORY_LIMIT_MB");
    if (!memory.isEmpty()) {
        bool ok = false;
        const int megabytes = memory.toInt(&ok);
        if (!ok || megabytes < 64 || megabytes > 1048576 || memory.startsWith(u'+')) {
            *error = QStringLiteral(
                         "QUILLMARK_MEMORY_LIMIT_MB is \"%1\"; expected whole "
                         "megabytes from 64 to 1048576")
                         .arg(memory);
            return false;
        }
        pool->memoryLimitMb = megabytes;
    }
    return true;
}

QString SignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT:
        return QStringLiteral("Ctrl-C");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}

}  // namespace

int RunBatchCommand(const QStringList& arguments, const QString& workerProgram)
{
    const CommandLine command = ParseCommandLine(arguments);
    if (!command.run) {
        WriteText(command.exitStatus == 0 ? STDOUT_FILENO : STDERR_FILENO, command.text);
        return command.exitStatus;
    }
    const BatchOptions& options = command.options;
    if (!options.mergeDir.isEmpty()) {
        const MergeOutcome merged = MergeReports(options.mergeDir);
        WriteText(STDERR_FILENO, merged.err);
        WriteText(STDOUT_FILENO, merged.out);
        return merged.exitStatus;
    }

    WorkerPoolOptions pool;
    ConverterSettings converterSettings;
    QString error;
    if (!ReadEnvironment(&pool, &converterSettings, &error)) {
        Say(error);
        return kExitStatusUsage;
    }
    // The compression against the colour and fax the workers will use, the environment's
    // included; the workers read it from their environment beside the colour and fax it was
    // settled with, so each one settles it alike.
    const ConverterSettings effective = EffectiveSettings(converterSettings, options);
    if (effective.compression) {
        std::string why;
        if (!SettleCompressionChoice(effective.page, *effective.compression, &why)) {
            Say(QStringLiteral("the compression \"%1\" does not suit these pages: %2")
                    .arg(QString::fromStdString(qm::CompressionName(*effective.compression)),
                         QString::fromStdString(why)));
            return kExitStatusUsage;
        }
        pool.environment.insert(
            QStringLiteral("QUILLMARK_COMPRESSION"),
            QString::fromStdString(qm::CompressionName(*effective.compression)));
        if (effective.page.color)
            pool.environment.insert(QStringLiteral("QUILLMARK_COLOR"),
                                    QString::fromLatin1(ColorModeName(*effective.page.color)));
    }
    Shard shard;
    QString shardSource;
    if (!ResolveShard(
            options.shard, options.shards,
            [](const char* name) { return qEnvironmentVariable(name); }, &shard, &shardSource,
            &error)) {
        Say(error);
        return kExitStatusUsage;
    }
    // Shards appending to one file would interleave on shared storage, where appending is not
    // one indivisible write.
    if (shard.count > 1 && !options.reportPath.isEmpty()) {
        Say(QStringLiteral("--report names one file for all %1 shards; give --report-dir DIR "
                           "for a report-K.jsonl per shard")
                .arg(shard.count));
        return kExitStatusUsage;
    }
    if (!QFileInfo(workerProgram).isExecutable()) {
        Say(QStringLiteral("the conversion worker \"%1\" is missing; it belongs beside "
                           "quillmark-batch")
                .arg(workerProgram));
        return 1;
    }
    pool.workerProgram = workerProgram;
    pool.workers = options.jobs > 0 ? options.jobs : DefaultWorkerCount();

    // From here on a signal stops the batch cleanly instead of ending it.
    StopSignals stopSignals;
    int stopSignal = 0;
    QObject::connect(&stopSignals, &StopSignals::stopRequested,
                     [&stopSignal](int s) { stopSignal = stopSignal ? stopSignal : s; });

    // The INPUTs of the command line and those of --files-from are one run: one walk, one
    // set of output names, one total.
    QStringList inputs = options.inputs;
    if (!options.filesFrom.isEmpty() &&
        !ReadNameList(options.filesFrom, options.nulSeparated, &inputs, &error)) {
        Say(error);
        return kExitStatusUsage;
    }
    // The workers read only the document in hand (the pool puts it in a worker's inbox) and
    // write only below the output folder, so a document cannot bring in a file it merely names.
    pool.readRoots = ReadRootsFor(inputs);
    pool.writeRoots = {options.outputDir};
    QString reportPath = options.reportPath;
    if (!options.reportDir.isEmpty()) {
        if (!MakeOutputRoot(options.reportDir, &error, QStringLiteral("report folder"))) {
            Say(error);
            return kExitStatusUsage;
        }
        reportPath = options.reportDir + QStringLiteral("/report-%1.jsonl").arg(shard.index);
    }
    // Opened even for a shard without documents: --merge-reports sees that it ran.
    ReportWriter report;
    if (!reportPath.isEmpty() && !report.open(reportPath, &error)) {
        Say(error);
        return kExitStatusUsage;
    }
    if (shard.count > 1)
        report.setShard(QStringLiteral("%1/%2").arg(shard.index).arg(shard.count));

    // Every shard walks and names the whole collection, so that a clash gets the same names
    // whichever shard converts it, and keeps its own documents.
    const WalkResult walk = WalkInputs(inputs);
    const std::vector<PlannedOutput> planned = PlanOutputs(options.outputDir, walk.documents);
    const auto mine = [&shard](const QString& key) {
        return shard.count == 1 || ShardOf(key, shard.count) == shard.index;
    };
    std::vector<const WalkProblem*> problems;
    for (const WalkProblem& problem : walk.problems)
        if (problem.relativePath.isEmpty() || mine(problem.relativePath))
            problems.push_back(&problem);
    std::vector<size_t> documents;
    for (size_t i = 0; i < walk.documents.size(); ++i)
        if (mine(ShardKey(walk.documents[i])))
            documents.push_back(i);

    // Made only when there is something to write into it.
    if (!documents.empty() && !MakeOutputRoot(options.outputDir, &error)) {
        Say(error);
        return kExitStatusUsage;
    }

    ProgressLine progress(STDERR_FILENO, options.verbosity != Verbosity::Quiet);
    BatchTally tally(static_cast<int>(documents.size() + problems.size()),
                     reportPath.isEmpty() ? nullptr : &report, progress, options.verbosity);
    if (shard.count > 1)
        tally.say(QStringLiteral("quillmark-batch: shard %1 of %2 (%3): %4 of %5 documents")
                      .arg(shard.index)
                      .arg(shard.count)
                      .arg(shardSource)
                      .arg(documents.size())
                      .arg(walk.documents.size()));
    for (const QString& note : walk.notes)
        tally.say(QStringLiteral("quillmark-batch: note: ") + note);
    for (const WalkProblem* problem : problems) {
        DocumentOutcome outcome;
        outcome.input = problem->path;
        outcome.message = problem->message;
        tally.record(outcome);
    }

    std::vector<BatchItem> items;
    items.reserve(documents.size());
    for (const size_t i : documents) {
        if (!planned[i].clashNote.isEmpty())
            tally.say(QStringLiteral("quillmark-batch: clash: ") + planned[i].clashNote);
        items.push_back({walk.documents[i].path, planned[i].output,
                         walk.documents[i].relativeFolder, planned[i].clashNote, QString()});
    }
    if (items.empty() && problems.empty())
        tally.say(walk.documents.empty() ? QStringLiteral("quillmark-batch: no documents found")
                                         : QStringLiteral("quillmark-batch: no documents in "
                                                          "this shard"));

    BatchJobSettings settings;
    settings.page = options.page;
    settings.skipExisting = options.skipExisting;
    settings.outputNote = ExpectedOutputNote(converterSettings, options);
    OutputFolders folders(options.outputDir);
    BatchRun run(std::move(items), settings, pool, folders, tally);
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &run, &BatchRun::stop);
    QObject::connect(&run, &BatchRun::finished, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    run.start();  // a signal that came during the walk is in the pipe: the loop stops the run
    QCoreApplication::exec();
    progress.finish();

    const BatchFigures figures = tally.figures();
    if (run.end() == BatchRun::End::Stopped) {
        Say(QStringLiteral("stopped by %1: %2 of %3 documents not converted")
                .arg(SignalName(stopSignal))
                .arg(figures.total - figures.done)
                .arg(figures.total));
    } else if (run.end() == BatchRun::End::EngineUnavailable) {
        Say(QStringLiteral("stopped: no document can be converted (%1); %2 of %3 documents not "
                           "converted")
                .arg(run.engineFailure())
                .arg(figures.total - figures.done)
                .arg(figures.total));
    }
    if (options.verbosity != Verbosity::Quiet)
        Say(SummaryText(figures));

    if (run.end() == BatchRun::End::Stopped)
        return 128 + stopSignal;
    return figures.failed > 0 || !tally.reportError().isEmpty() ||
                   run.end() == BatchRun::End::EngineUnavailable
               ? 1
               : 0;
}

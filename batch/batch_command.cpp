#include "batch_command.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <signal.h>
#include <unistd.h>

#include "batch_options.h"
#include "batch_run.h"
#include "batch_tally.h"
#include "env_options.h"
#include "input_walk.h"
#include "output_folders.h"
#include "output_names.h"
#include "progress_line.h"
#include "report_writer.h"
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
bool ReadEnvironment(WorkerPoolOptions* pool, QString* error)
{
    std::string why;
    ConverterSettings settings;
    if (!ReadConverterSettings(&settings, &why)) {
        *error = QString::fromStdString(why);
        return false;
    }
    pool->timeoutSeconds = settings.timeout_seconds;
    const QString memory = qEnvironmentVariable("QUILLMARK_MEMORY_LIMIT_MB");
    if (!memory.isEmpty()) {
        bool ok = false;
        const int megabytes = memory.toInt(&ok);
        if (!ok || megabytes < 64 || megabytes > 1048576 || memory.startsWith(u'+')) {
            *error = QStringLiteral("QUILLMARK_MEMORY_LIMIT_MB is \"%1\"; expected whole "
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

    WorkerPoolOptions pool;
    QString error;
    if (!ReadEnvironment(&pool, &error)) {
        Say(error);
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

    if (!MakeOutputRoot(options.outputDir, &error)) {
        Say(error);
        return kExitStatusUsage;
    }
    // The workers read only below the inputs and write only below the output folder, so a
    // document cannot bring in a file it merely names. A document reached through a link to
    // elsewhere widens them when its turn comes.
    for (const QString& input : options.inputs)
        pool.readRoots << (QFileInfo(input).isDir() ? input : QFileInfo(input).absolutePath());
    pool.readRoots.removeDuplicates();
    pool.writeRoots = {options.outputDir};
    ReportWriter report;
    if (!options.reportPath.isEmpty() && !report.open(options.reportPath, &error)) {
        Say(error);
        return kExitStatusUsage;
    }

    const WalkResult walk = WalkInputs(options.inputs);
    const std::vector<PlannedOutput> planned = PlanOutputs(options.outputDir, walk.documents);
    ProgressLine progress(STDERR_FILENO);
    BatchTally tally(static_cast<int>(walk.documents.size() + walk.problems.size()),
                     options.reportPath.isEmpty() ? nullptr : &report, progress);
    for (const QString& note : walk.notes)
        tally.say(QStringLiteral("quillmark-batch: note: ") + note);
    for (const WalkProblem& problem : walk.problems) {
        DocumentOutcome outcome;
        outcome.input = problem.path;
        outcome.message = problem.message;
        tally.record(outcome);
    }

    std::vector<BatchItem> items;
    items.reserve(walk.documents.size());
    for (size_t i = 0; i < walk.documents.size(); ++i) {
        if (!planned[i].clashNote.isEmpty())
            tally.say(QStringLiteral("quillmark-batch: clash: ") + planned[i].clashNote);
        items.push_back({walk.documents[i].path, planned[i].output,
                         walk.documents[i].relativeFolder, planned[i].clashNote});
    }
    if (items.empty() && walk.problems.empty())
        tally.say(QStringLiteral("quillmark-batch: no documents found"));

    BatchJobSettings settings;
    settings.color = options.color;
    settings.xDpi = options.xDpi;
    settings.yDpi = options.yDpi;
    settings.skipExisting = options.skipExisting;
    OutputFolders folders(options.outputDir);
    BatchRun run(std::move(items), settings, pool, folders, tally);
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &run, &BatchRun::stop);
    QObject::connect(&run, &BatchRun::finished, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    run.start();  // a signal that came during the walk is in the pipe: the loop stops the run
    QCoreApplication::exec();
    progress.finish();

    const BatchFigures figures = tally.figures();
    for (const QString& failure : tally.failures())
        Say(QStringLiteral("failed: ") + failure);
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
    Say(SummaryText(figures));

    if (run.end() == BatchRun::End::Stopped)
        return 128 + stopSignal;
    return figures.failed > 0 || !tally.reportError().isEmpty() ||
                   run.end() == BatchRun::End::EngineUnavailable
               ? 1
               : 0;
}

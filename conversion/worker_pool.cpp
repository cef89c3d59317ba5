#include "worker_pool.h"

#include "worker_protocol.h"
#include "worker_temp_folder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The converter's exit statuses that the pool itself gives.
constexpr int kStatusFailure = 1;
constexpr int kStatusTimeout = 9;
constexpr int kStatusStopped = 10;
constexpr int kStatusTooMuchMemory = 11;
constexpr int kStatusFreshWorkerNeeded = 12;

// How often the pool looks at the workers in hand.
constexpr int kCheckIntervalMs = 500;

qint64 ResidentMegabytes(qint64 pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    static const qint64 pageKb = ::sysconf(_SC_PAGESIZE) / 1024;
    return fields[1].toLongLong() * pageKb / 1024;
}

QString Quoted(const QString& path)
{
    QString text = path;
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString SameOutputKey(const QString& output) { return QDir::cleanPath(output); }

}  // namespace

int DefaultWorkerCount() { return std::max(1, QThread::idealThreadCount()); }

void RemovePartialOutputs(const QString& output)
{
    // The converter's named temporary file is ".NAME.XXXXXXXX.part", NAME cut at a character
    // boundary so that the whole fits the 255 bytes a file name may have.
    const QFileInfo info(output);
    QByteArray kept = QFile::encodeName(info.fileName());
    const qsizetype room = 255 - qsizetype(sizeof "..12345678.part" - 1);
    if (kept.size() > room) {
        qsizetype keep = room;
        while (keep > 0 && (static_cast<unsigned char>(kept[keep]) & 0xC0) == 0x80)
            --keep;
        kept.truncate(keep);
    }
    const QString prefix = QLatin1Char('.') + QFile::decodeName(kept) + QLatin1Char('.');
    QDir folder = info.dir();
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        if (name.startsWith(prefix) && name.endsWith(QLatin1String(".part")))
            folder.remove(name);
}

struct WorkerPool::Worker {
    enum class State { Down, Starting, Ready, Busy, Retiring };
    State state = State::Down;
    QProcess* process = nullptr;
    QByteArray buffer;
    std::optional<WorkerJob> job;
    QElapsedTimer jobClock;
    qint64 lastProgressMs = 0;
    int documents = 0;
    bool ending = false;      // the process has ended: no job may be sent to it
    int rootsGeneration = 0;  // the folders it was started with
    // Why the pool ended this worker itself, for the document in hand.
    int endStatus = 0;
    QString endReason;
    // What the worker said when it could not start.
    int failedStatus = 0;
    QString failedReason;
    // The worker's TMPDIR: what its engine leaves there when it dies goes with it.
    std::unique_ptr<WorkerTempFolder> tempFolder;
    // The document in hand as the worker reads it: a link to it (or a copy) in its inbox.
    QString staged;
};

WorkerPool::WorkerPool(WorkerPoolOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options))
{
    count_ = options_.workers > 0 ? options_.workers : DefaultWorkerCount();
    for (int i = 0; i < count_; ++i)
        workers_.push_back(std::make_unique<Worker>());
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &WorkerPool::checkWorkers);
    timer->start(kCheckIntervalMs);
}

WorkerPool::~WorkerPool()
{
    // Every worker is told first and waited for after, so they end side by side.
    for (auto& w : workers_) {
        if (!w->process)
            continue;
        w->process->disconnect(this);
        if (w->state == Worker::State::Busy)
            w->process->terminate();  // it removes its half-written file when asked to stop
        else
            w->process->closeWriteChannel();
    }
    for (auto& w : workers_) {
        if (!w->process)
            continue;
        const bool busy = w->state == Worker::State::Busy;
        if (!w->process->waitForFinished(busy ? 5000 : 2000))
            w->process->kill();
        w->process->waitForFinished(2000);
        if (busy && w->job)
            RemovePartialOutputs(w->job->output);
        delete w->process;
        w->process = nullptr;
    }
}

int WorkerPool::inHand() const
{
    return static_cast<int>(std::count_if(workers_.begin(), workers_.end(), [](const auto& w) {
        return w->state == Worker::State::Busy;
    }));
}

void WorkerPool::submit(const WorkerJob& job)
{
    WorkerJob queued = job;
    if (coverFoldersOf(job)) {
        // Workers started with the narrower folders finish what they have and go.
        for (auto& w : workers_)
            if (w->state == Worker::State::Ready && !w->ending)
                retire(*w);
    }
    queued.rootsGeneration = rootsGeneration_;
    queue_.push_back(queued);
    dispatch();
}

bool WorkerPool::filesConfined() const
{
    return !options_.readRoots.isEmpty() || !options_.writeRoots.isEmpty();
}

QString WorkerPool::stage(Worker& w)
{
    const QString input = w.job->input;
    if (!filesConfined() || !w.tempFolder || !w.tempFolder->isValid())
        return input;
    // Under its own name, which the engine may go by; a hard link costs nothing, a copy is for
    // documents on another file system or that the user may not link.
    const QString staged = w.tempFolder->inbox() + u'/' + QFileInfo(input).fileName();
    QFile::remove(staged);
    const QByteArray from = QFile::encodeName(input);
    const QByteArray to = QFile::encodeName(staged);
    if (::link(from.constData(), to.constData()) != 0 && !QFile::copy(input, staged))
        return input;  // unreadable: the worker says why it cannot open it
    w.staged = staged;
    return staged;
}

bool WorkerPool::coverFoldersOf(const WorkerJob& job)
{
    if (!filesConfined())
        return false;  // files are not confined
    // Compared as the kernel finds them: a folder reached through a link is where it leads.
    const auto real = [](const QString& path) {
        const QFileInfo info(path);
        const QString canonical = info.canonicalFilePath();
        return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    };
    const auto covered = [&real](const QStringList& roots, const QString& folder) {
        const QString wanted = real(folder);
        return std::any_of(roots.begin(), roots.end(), [&](const QString& root) {
            const QString r = real(root);
            return wanted == r || wanted.startsWith(r == QLatin1String("/") ? r : r + u'/');
        });
    };
    // The document itself is put where the worker reads it (stage()).
    bool grew = false;
    const QString output = QFileInfo(job.output).absolutePath();
    if (!covered(options_.writeRoots, output)) {
        options_.writeRoots << output;
        grew = true;
    }
    if (grew)
        ++rootsGeneration_;
    return grew;
}

void WorkerPool::stop()
{
    stopped_ = true;
    queue_.clear();
    for (auto& w : workers_) {
        if (!w->process)
            continue;
        if (w->state == Worker::State::Busy) {
            w->endStatus = kStatusStopped;
            w->endReason = QStringLiteral("stopped while converting %1").arg(Quoted(w->job->input));
            w->process->terminate();
        } else {
            w->process->closeWriteChannel();
        }
    }
}

bool WorkerPool::outputInHand(const QString& output) const
{
    const QString key = SameOutputKey(output);
    return std::any_of(workers_.begin(), workers_.end(), [&](const auto& w) {
        return w->state == Worker::State::Busy && w->job && SameOutputKey(w->job->output) == key;
    });
}

void WorkerPool::startWorker(Worker& w)
{
    auto* process = new QProcess(this);
    QProcessEnvironment env = options_.environment;
    env.insert(QStringLiteral("QUILLMARK_TIMEOUT_SECONDS"),
               QString::number(options_.timeoutSeconds));
    env.insert(QStringLiteral("QUILLMARK_MEMORY_LIMIT_MB"),
               QString::number(options_.memoryLimitMb));
    // The worker confines itself to these folders (protocol fields, so any path survives).
    env.remove(QStringLiteral("QUILLMARK_WORKER_READ"));
    env.remove(QStringLiteral("QUILLMARK_WORKER_WRITE"));
    const QString base = env.value(QStringLiteral("TMPDIR"));
    const QString tempBase =
        QDir::isAbsolutePath(base) && QFileInfo(base).isDir() ? base : QDir::tempPath();
    if (!sweptTemp_) {
        // What the workers of a pool killed outright left behind.
        WorkerTempFolder::removeAbandoned(tempBase);
        sweptTemp_ = true;
    }
    auto tempFolder = std::make_unique<WorkerTempFolder>(tempBase);
    if (filesConfined() && tempFolder->isValid()) {
        const auto fields = [](const QStringList& folders) {
            std::vector<std::string> encoded;
            for (const QString& folder : folders)
                encoded.push_back(QFile::encodeName(folder).toStdString());
            std::string line = worker_protocol::Line(encoded);
            line.pop_back();  // its line feed
            return QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
        };
        // Only the document in hand, put in the worker's inbox: not the other files of its
        // folder, which it could otherwise bring in by name.
        env.insert(QStringLiteral("QUILLMARK_WORKER_READ"), fields({tempFolder->inbox()}));
        env.insert(QStringLiteral("QUILLMARK_WORKER_WRITE"), fields(options_.writeRoots));
    }
    env.remove(QStringLiteral("QUILLMARK_TIMEOUT_CEILING"));
    if (options_.timeoutIsCeiling)
        env.insert(QStringLiteral("QUILLMARK_TIMEOUT_CEILING"), QStringLiteral("1"));
    if (tempFolder->isValid()) {
        env.insert(QStringLiteral("TMPDIR"), tempFolder->tempPath());
        env.remove(QStringLiteral("TEMP"));
    }
    process->setProcessEnvironment(env);
    process->setProgram(options_.workerProgram);
    // A worker whose pool was killed outright is asked to stop (it removes what it had started
    // to write) instead of finishing a document nobody will record.
    const pid_t pool = ::getpid();
    process->setChildProcessModifier([pool] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != pool)
            ::raise(SIGTERM);
    });
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardOutput, this, [this, &w] { onOutput(w); });
    connect(process, &QProcess::finished, this,
            [this, &w, process](int code, QProcess::ExitStatus status) {
                if (w.process == process)
                    onEnded(w, code, status == QProcess::CrashExit);
            });
    connect(
        process, &QProcess::errorOccurred, this, [this, &w, process](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart && w.process == process) {
                w.failedStatus = kStatusFailure;
                w.failedReason = QStringLiteral("the conversion worker %1 cannot be started: %2")
                                     .arg(Quoted(options_.workerProgram), process->errorString());
                onEnded(w, -1, false);
            }
        });
    w = Worker {};
    w.tempFolder = std::move(tempFolder);
    w.rootsGeneration = rootsGeneration_;
    w.process = process;
    w.state = Worker::State::Starting;
    process->start(QIODevice::ReadWrite);
}

void WorkerPool::dispatch()
{
    if (stopped_)
        return;
    // By index: a handler of jobStarted may submit, and a start may add a worker to the list.
    for (size_t i = 0; i < workers_.size(); ++i) {
        Worker* w = workers_[i].get();
        if (queue_.empty())
            break;
        if (w->state != Worker::State::Ready || w->ending)
            continue;
        const bool fresh = w->documents == 0;
        auto next = std::find_if(queue_.begin(), queue_.end(), [&](const WorkerJob& job) {
            return !outputInHand(job.output) && (fresh || !job.firstInWorker) &&
                   w->rootsGeneration >= job.rootsGeneration;
        });
        if (next == queue_.end())
            continue;
        w->job = *next;
        queue_.erase(next);
        worker_protocol::Job line;
        line.input = QFile::encodeName(stage(*w)).toStdString();
        if (!w->staged.isEmpty())
            line.shown = QFile::encodeName(w->job->input).toStdString();
        line.output = QFile::encodeName(w->job->output).toStdString();
        line.color = w->job->color.toStdString();
        line.x_dpi = w->job->xDpi;
        line.y_dpi = w->job->yDpi;
        line.fax = w->job->fax.toStdString();
        line.bw = w->job->bw.toStdString();
        const std::string text = worker_protocol::JobLine(line);
        w->state = Worker::State::Busy;
        w->jobClock.start();
        w->lastProgressMs = 0;
        w->process->write(text.data(), static_cast<qint64>(text.size()));
        emit jobStarted(*w->job);
        if (stopped_)
            return;
    }
    // Start as many workers as the waiting jobs can use.
    int waiting = static_cast<int>(queue_.size());
    for (auto& w : workers_)
        if (w->state == Worker::State::Starting || w->state == Worker::State::Ready)
            --waiting;
    // A document that must come first in a worker needs a fresh one, whatever else is free.
    const bool freshWanted =
        std::any_of(queue_.begin(), queue_.end(),
                    [](const WorkerJob& j) { return j.firstInWorker; }) &&
        std::none_of(workers_.begin(), workers_.end(), [](const auto& w) {
            return w->state == Worker::State::Starting ||
                   (w->state == Worker::State::Ready && w->documents == 0 && !w->ending);
        });
    if (freshWanted)
        waiting = std::max(waiting, 1);
    // A worker on its way out takes no room: its replacement starts while it ends.
    int room = count_;
    for (const auto& w : workers_)
        if (w->state != Worker::State::Down && w->state != Worker::State::Retiring)
            --room;
    while (waiting > 0 && room > 0) {
        auto down = std::find_if(workers_.begin(), workers_.end(),
                                 [](const auto& w) { return w->state == Worker::State::Down; });
        if (down == workers_.end())
            down = workers_.insert(workers_.end(), std::make_unique<Worker>());
        startWorker(**down);
        --waiting;
        --room;
    }
}

void WorkerPool::onOutput(Worker& w)
{
    w.buffer += w.process->readAllStandardOutput();
    qsizetype end;
    while ((end = w.buffer.indexOf('\n')) >= 0) {
        const QByteArray line = w.buffer.left(end);
        w.buffer.remove(0, end + 1);
        onLine(w, line);
    }
}

void WorkerPool::onLine(Worker& w, const QByteArray& line)
{
    const std::vector<std::string> fields = worker_protocol::Fields(line.toStdString());
    if (fields.empty())
        return;
    if (fields[0] == "ready" && w.state == Worker::State::Starting) {
        w.state = Worker::State::Ready;
        if (w.rootsGeneration < rootsGeneration_)
            retire(w);  // started before the folders grew
        dispatch();
    } else if (fields[0] == "pages" && fields.size() >= 2 && w.state == Worker::State::Busy &&
               w.job) {
        if (const auto pages = worker_protocol::ParseNumber<int>(fields[1]); pages && *pages >= 0)
            emit jobPages(*w.job, *pages);
    } else if (fields[0] == "progress") {
        w.lastProgressMs = w.jobClock.isValid() ? w.jobClock.elapsed() : 0;
    } else if (fields[0] == "failed" && fields.size() >= 3) {
        w.failedStatus = worker_protocol::ParseNumber<int>(fields[1]).value_or(0);
        w.failedReason = QString::fromStdString(fields[2]);
    } else if (const auto result = worker_protocol::ParseResult(fields);
               result && w.state == Worker::State::Busy) {
        ++w.documents;
        if (result->exit_status == kStatusFreshWorkerNeeded && !w.job->firstInWorker) {
            // The document goes first to a fresh worker; this one makes way for it.
            WorkerJob again = *w.job;
            again.firstInWorker = true;
            queue_.push_front(again);
            w.job.reset();
            w.state = Worker::State::Ready;
            retire(w);
            dispatch();
            return;
        }
        // A worker's watchdog sends these just before it ends its own process: no next job,
        // also none submitted from a handler of the result.
        const bool ending = result->exit_status == kStatusTimeout ||
                            result->exit_status == kStatusStopped ||
                            result->exit_status == kStatusTooMuchMemory;
        w.ending = w.ending || ending;
        const bool tired = ending || result->retire || w.rootsGeneration < rootsGeneration_ ||
                           w.documents >= options_.documentsPerWorker ||
                           result->resident_kb / 1024 > options_.recycleAboveMb;
        finishJob(w, result->exit_status, result->pages, QString::fromStdString(result->message));
        if (w.state == Worker::State::Ready && tired)
            retire(w);
        dispatch();
    }
}

void WorkerPool::finishJob(Worker& w, int exitStatus, int pages, const QString& message)
{
    WorkerJobResult result;
    result.job = *w.job;
    result.exitStatus = exitStatus;
    result.pages = pages;
    result.message = message;
    if (!w.staged.isEmpty()) {
        QFile::remove(w.staged);
        w.staged.clear();
    }
    result.seconds = w.jobClock.elapsed() / 1000.0;
    w.job.reset();
    if (w.state == Worker::State::Busy)
        w.state = Worker::State::Ready;
    emit jobFinished(result);
}

void WorkerPool::failJobInHand(Worker& w, int exitStatus, const QString& message)
{
    RemovePartialOutputs(w.job->output);
    finishJob(w, exitStatus, 0, message);
}

void WorkerPool::retire(Worker& w)
{
    w.state = Worker::State::Retiring;
    w.process->closeWriteChannel();
}

void WorkerPool::kill(Worker& w) { w.process->kill(); }

void WorkerPool::onEnded(Worker& w, int exitCode, bool crashed)
{
    w.ending = true;
    if (w.process)
        onOutput(w);  // a result or a reason sent just before the end
    const Worker::State state = w.state;
    if (state == Worker::State::Busy) {
        QString reason = w.endReason;
        int status = w.endStatus;
        if (reason.isEmpty()) {
            status = kStatusFailure;
            reason = crashed ? QStringLiteral(
                                   "the conversion worker stopped unexpectedly (signal %1) "
                                   "while converting %2")
                                   .arg(exitCode)
                                   .arg(Quoted(w.job->input))
                             : QStringLiteral(
                                   "the conversion worker ended unexpectedly (status %1) "
                                   "while converting %2")
                                   .arg(exitCode)
                                   .arg(Quoted(w.job->input));
        }
        w.state = Worker::State::Down;  // before the signal: the caller may submit at once
        failJobInHand(w, status, reason);
    }
    const bool failedToStart = state == Worker::State::Starting;
    const int failedStatus = w.failedStatus ? w.failedStatus : kStatusFailure;
    const QString failedReason =
        !w.failedReason.isEmpty()
            ? w.failedReason
            : QStringLiteral("the conversion worker ended before it was ready (%1 %2)")
                  .arg(crashed ? QStringLiteral("signal") : QStringLiteral("status"))
                  .arg(exitCode);
    if (w.process) {
        w.process->disconnect(this);
        w.process->deleteLater();
        w.process = nullptr;
    }
    w.state = Worker::State::Down;
    w.job.reset();
    w.tempFolder.reset();
    if (failedToStart && !queue_.empty()) {
        // A worker that cannot start fails one waiting document with its reason; the next
        // document gets a new start, so a lasting fault fails each document with its reason
        // and a passing one costs only one.
        WorkerJobResult result;
        result.job = queue_.front();
        queue_.pop_front();
        result.exitStatus = failedStatus;
        result.message =
            QStringLiteral("cannot convert %1: %2").arg(Quoted(result.job.input), failedReason);
        emit jobFinished(result);
    }
    dispatch();  // starts a new worker when documents are waiting
}

void WorkerPool::checkWorkers()
{
    // The worker keeps its own time limit and memory ceiling and ends itself cleanly; these
    // checks end a worker that is too stuck to do so.
    const qint64 graceMs = std::clamp(options_.timeoutSeconds / 4, 1, 10) * 1000;
    for (auto& w : workers_) {
        if (w->state != Worker::State::Busy || !w->process || !w->endReason.isEmpty())
            continue;
        // Under a ceiling the whole document counts, progress or not.
        const qint64 countedMs = options_.timeoutIsCeiling
                                     ? w->jobClock.elapsed()
                                     : w->jobClock.elapsed() - w->lastProgressMs;
        if (countedMs > options_.timeoutSeconds * 1000LL + graceMs) {
            w->endStatus = kStatusTimeout;
            w->endReason = (options_.timeoutIsCeiling
                                ? QStringLiteral("gave up on %1: not converted within %2 seconds")
                                : QStringLiteral("gave up on %1: no progress for %2 seconds"))
                               .arg(Quoted(w->job->input))
                               .arg(options_.timeoutSeconds);
            kill(*w);
        } else if (ResidentMegabytes(w->process->processId()) > options_.memoryLimitMb * 5LL / 4) {
            w->endStatus = kStatusTooMuchMemory;
            w->endReason =
                QStringLiteral("gave up on %1: converting it took more than %2 MB of memory")
                    .arg(Quoted(w->job->input))
                    .arg(options_.memoryLimitMb);
            kill(*w);
        }
    }
}

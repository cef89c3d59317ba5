#include "batch_run.h"

#include <sys/stat.h>
#include <QFile>
#include <QTimer>

#include "batch_tally.h"
#include "exit_status.h"
#include "output_folders.h"
#include "stop_signals.h"
#include "tiff_check.h"

namespace {

// After stop(), how long the workers get to let go before the batch ends anyway; the pool's
// destructor then ends them for good.
constexpr int kStopGraceMs = 30000;

// Statuses that say the engine cannot run at all, whatever the document.
bool IsEngineFailure(int status)
{
    return status == kExitBadOption || status == kExitLibraryMissing ||
           status == kExitEngineUnavailable;
}

bool Newer(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

ExistingOutput CheckExistingOutput(const QString& input, const QString& output,
                                   const QString& outputNote)
{
    struct stat in {
    }, out {};
    // lstat: a link at the output's place is not a TIFF of ours.
    if (::lstat(QFile::encodeName(output).constData(), &out) != 0 || !S_ISREG(out.st_mode))
        return ExistingOutput::Missing;
    if (::stat(QFile::encodeName(input).constData(), &in) != 0 || !Newer(out.st_mtim, in.st_mtim))
        return ExistingOutput::Older;
    // A file cut short (a full disk, a copy stopped half-way) is newer too, and not done.
    QString note;
    if (!TiffReadsBackWhole(output, &note))
        return ExistingOutput::Incomplete;
    // A TIFF made before files carried their note, or by another program, counts as made
    // otherwise: converting once more costs less than keeping pages of unknown make.
    return note == outputNote ? ExistingOutput::UpToDate : ExistingOutput::SettingsChanged;
}

QString ReasonText(ExistingOutput existing)
{
    switch (existing) {
    case ExistingOutput::Older:
        return QStringLiteral("its TIFF is older than the document");
    case ExistingOutput::Incomplete:
        return QStringLiteral("its TIFF is incomplete");
    case ExistingOutput::SettingsChanged:
        return QStringLiteral("settings changed");
    case ExistingOutput::UpToDate:
    case ExistingOutput::Missing:
        break;
    }
    return QString();
}

BatchRun::BatchRun(std::vector<BatchItem> items, BatchJobSettings settings,
                   const WorkerPoolOptions& poolOptions, OutputFolders& folders, BatchTally& tally,
                   QObject* parent)
    : QObject(parent),
      items_(std::move(items)),
      settings_(std::move(settings)),
      pool_(poolOptions),
      folders_(folders),
      tally_(tally)
{
    connect(&pool_, &WorkerPool::jobFinished, this, &BatchRun::onJobFinished);
    connect(&pool_, &WorkerPool::jobStarted, this, [this](const WorkerJob& job) {
        inHand_[job.tag].clock.start();
    });
    connect(&pool_, &WorkerPool::jobPages, this, [this](const WorkerJob& job, int pages) {
        inHand_[job.tag].pages = pages;
        showInHand();
    });
    inHandTimer_.setInterval(1000);
    connect(&inHandTimer_, &QTimer::timeout, this, [this] { showInHand(/*redraw=*/true); });
}

void BatchRun::showInHand(bool redraw)
{
    std::vector<InHandDocument> documents;
    documents.reserve(static_cast<size_t>(inHand_.size()));
    for (const InHand& d : std::as_const(inHand_))
        documents.push_back(
            {d.pages, d.clock.isValid() ? static_cast<double>(d.clock.elapsed()) / 1000 : 0.0});
    tally_.setInHand(pool_.workerCount(), std::move(documents), redraw);
}

void BatchRun::later(void (BatchRun::*step)())
{
    // Never from inside the pool's own signal: the pool finishes its bookkeeping first.
    QMetaObject::invokeMethod(this, step, Qt::QueuedConnection);
}

void BatchRun::start()
{
    inHandTimer_.start();
    later(&BatchRun::feed);
}

void BatchRun::feed()
{
    // Enough waiting that a worker coming free finds its next document at once.
    // A stop signal not yet seen by the loop starts nothing more either.
    while (!stopping_ && !StopSignals::requested() && pool_.queued() < pool_.workerCount()) {
        size_t i;
        if (!again_.empty()) {
            i = again_.front();
            again_.pop_front();
        } else if (next_ < items_.size()) {
            i = next_++;
        } else {
            break;
        }
        BatchItem& item = items_[i];
        DocumentOutcome outcome;
        outcome.input = item.input;
        outcome.output = item.output;
        if (settings_.skipExisting) {
            const ExistingOutput existing =
                CheckExistingOutput(item.input, item.output, settings_.outputNote);
            if (existing == ExistingOutput::UpToDate) {
                outcome.status = DocumentOutcome::Status::Skipped;
                outcome.message =
                    QStringLiteral("its TIFF is newer than the document and made alike");
                tally_.record(outcome);
                continue;
            }
            item.reason = ReasonText(existing);
        }
        QString error;
        if (!folders_.make(item.relativeFolder, &error)) {
            outcome.status = DocumentOutcome::Status::Failed;
            outcome.message =
                QStringLiteral("cannot write the output \"%1\": %2").arg(item.output, error);
            tally_.record(outcome);
            continue;
        }
        WorkerJob job;
        job.input = item.input;
        job.output = item.output;
        job.color = settings_.color;
        job.xDpi = settings_.xDpi;
        job.yDpi = settings_.yDpi;
        job.fax = settings_.fax;
        job.bw = settings_.bw;
        job.tag = static_cast<qint64>(i);
        pool_.submit(job);
    }
    checkDone();
}

bool BatchRun::keepAfterStop(int exitStatus) const
{
    // Once stopping, a worker's end may be the stop's doing (a signal reached it too, or it
    // was ended before it was ready): only a verdict on the document itself counts.
    switch (exitStatus) {
    case kExitSuccess:
    case kExitCannotOpen:
    case kExitPasswordProtected:
    case kExitCannotWrite:
    case kExitRenderFailed:
    case kExitTimeout:
    case kExitTooMuchMemory:
        return true;
    default:
        return false;
    }
}

void BatchRun::onJobFinished(const WorkerJobResult& result)
{
    const size_t i = static_cast<size_t>(result.job.tag);
    const BatchItem& item = items_[i];
    inHand_.remove(result.job.tag);
    showInHand();
    // A Ctrl-C on a terminal reaches the workers too, and their answers may come in before the
    // batch's own signal is handled: the signal's flag is set at once, though.
    const bool stopping = stopping_ || StopSignals::requested();
    if (stopping && !keepAfterStop(result.exitStatus)) {
        later(&BatchRun::checkDone);
        return;
    }
    if (result.exitStatus == kExitInterrupted && !triedAgain_.contains(i)) {
        // Someone stopped this worker, not the batch: the document gets one more try.
        triedAgain_.insert(i);
        again_.push_back(i);
        later(&BatchRun::feed);
        return;
    }

    DocumentOutcome outcome;
    outcome.input = item.input;
    outcome.output = item.output;
    outcome.reason = item.reason;
    outcome.seconds = result.seconds;
    if (result.ok()) {
        outcome.status = DocumentOutcome::Status::Converted;
        outcome.pages = result.pages;
        outcome.message = item.note;
        anyConverted_ = true;
        engineFailuresInARow_ = 0;
    } else {
        outcome.status = DocumentOutcome::Status::Failed;
        outcome.message = result.message.isEmpty()
                              ? QStringLiteral("cannot convert \"%1\" (status %2)")
                                    .arg(item.input)
                                    .arg(result.exitStatus)
                              : result.message;
        if (IsEngineFailure(result.exitStatus)) {
            ++engineFailuresInARow_;
        } else {
            engineFailuresInARow_ = 0;
        }
    }
    tally_.record(outcome);

    // An engine that cannot start would fail every document, one engine start each.
    if (!stopping_ && engineFailuresInARow_ > 0 && (!anyConverted_ || engineFailuresInARow_ >= 3)) {
        engineFailure_ = outcome.message;
        stopPool(End::EngineUnavailable);
        return;
    }
    later(&BatchRun::feed);
}

void BatchRun::stop() { stopPool(End::Stopped); }

void BatchRun::stopPool(End why)
{
    if (stopping_)
        return;
    stopping_ = true;
    end_ = why;
    pool_.stop();
    QTimer::singleShot(kStopGraceMs, this, [this] {
        if (!done_) {
            done_ = true;
            emit finished();
        }
    });
    later(&BatchRun::checkDone);
}

void BatchRun::checkDone()
{
    if (done_)
        return;
    const bool nothingLeft = stopping_ || (next_ == items_.size() && again_.empty());
    if (nothingLeft && pool_.idle()) {
        done_ = true;
        emit finished();
    }
}

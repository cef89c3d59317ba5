/*
 * Counts each document's end into figures_, prints the line its status and the verbosity call for,
 * appends the outcome to the report while writing it still works, and redraws the progress line
 * after every record. setInHand only refreshes the workers' share of the figures, and figures()
 * adds the seconds since construction to a copy of them.
 */
#include "batch_tally.h"

#include "report_writer.h"

BatchTally::BatchTally(int total, ReportWriter* report, ProgressLine& progress,
                       Verbosity verbosity)
    : report_(report), progress_(progress), verbosity_(verbosity)
{
    figures_.total = total;
    // The seconds in figures() count from here, so time spent before the first record counts too.
    clock_.start();
}

void BatchTally::record(const DocumentOutcome& outcome)
{
    // Done counts every status, skipped and failed included, not only conversions.
    ++figures_.done;
    switch (outcome.status) {
    case DocumentOutcome::Status::Converted:
        ++figures_.converted;
        // Pages come only from converted documents; a skipped TIFF's pages are not added.
        figures_.pages += outcome.pages;
        if (verbosity_ == Verbosity::Verbose)
            progress_.printOut(QStringLiteral("converted: %1 -> %2 (%3 %4, %5 s)%6")
                                   .arg(outcome.input, outcome.output)
                                   .arg(outcome.pages)
                                   .arg(outcome.pages == 1 ? QStringLiteral("page")
                                                           : QStringLiteral("pages"))
                                   .arg(QString::number(outcome.seconds, 'f', 1))
                                   .arg((outcome.reason.isEmpty()
                                             ? QString()
                                             : QStringLiteral("; again: ") + outcome.reason) +
                                        (outcome.message.isEmpty()
                                             ? QString()
                                             : QStringLiteral("; ") + outcome.message)));
        break;
    case DocumentOutcome::Status::Skipped:
        ++figures_.skipped;
        if (verbosity_ == Verbosity::Verbose)
            progress_.printOut(
                QStringLiteral("skipped: %1 (%2)").arg(outcome.input, outcome.message));
        break;
    case DocumentOutcome::Status::Failed:
        ++figures_.failed;
        // As it happens: a long batch's log shows it while there is time to act on it.
        error(QStringLiteral("quillmark-batch: failed: ") + outcome.message);
        break;
    }
    // Report_ is null without --report, and once reportError_ holds a failure no later outcome is
    // written.
    if (report_ && report_->isOpen() && reportError_.isEmpty()) {
        // The first failure is said once; later lines are not tried, so the file does not
        // end up with gaps that look like a complete record.
        QString error;
        if (!report_->write(outcome, &error)) {
            reportError_ = error;
            // The local QString named error hides the member function, hence this->error.
            this->error(QStringLiteral("quillmark-batch: %1; the report stops here").arg(error));
        }
    }
    // Each record redraws the line at once, whatever the verbosity.
    progress_.show(figures());
}

void BatchTally::say(const QString& line)
{
    if (verbosity_ != Verbosity::Quiet)
        progress_.print(line);
}

void BatchTally::error(const QString& line) { progress_.print(line); }

void BatchTally::setInHand(int workers, std::vector<InHandDocument> inHand, bool redraw)
{
    figures_.workers = workers;
    figures_.inHand = std::move(inHand);
    // Without redraw the new in-hand figures wait for the next record or redraw to be shown.
    if (redraw)
        progress_.show(figures());
}

BatchFigures BatchTally::figures() const
{
    BatchFigures f = figures_;
    // Elapsed milliseconds become seconds, so 2500 ms shows as 2.5.
    f.seconds = clock_.elapsed() / 1000.0;
    return f;
}

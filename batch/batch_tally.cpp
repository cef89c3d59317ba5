#include "batch_tally.h"

#include "report_writer.h"

BatchTally::BatchTally(int total, ReportWriter* report, ProgressLine& progress)
    : report_(report), progress_(progress)
{
    figures_.total = total;
    clock_.start();
}

void BatchTally::record(const DocumentOutcome& outcome)
{
    ++figures_.done;
    switch (outcome.status) {
    case DocumentOutcome::Status::Converted:
        ++figures_.converted;
        figures_.pages += outcome.pages;
        break;
    case DocumentOutcome::Status::Skipped:
        ++figures_.skipped;
        break;
    case DocumentOutcome::Status::Failed:
        ++figures_.failed;
        failures_.append(outcome.message);
        break;
    }
    if (report_ && report_->isOpen() && reportError_.isEmpty()) {
        // The first failure is said once; later lines are not tried, so the file does not
        // end up with gaps that look like a complete record.
        QString error;
        if (!report_->write(outcome, &error)) {
            reportError_ = error;
            say(QStringLiteral("quillmark-batch: %1; the report stops here").arg(error));
        }
    }
    progress_.show(figures());
}

void BatchTally::say(const QString& line) { progress_.print(line); }

BatchFigures BatchTally::figures() const
{
    BatchFigures f = figures_;
    f.seconds = clock_.elapsed() / 1000.0;
    return f;
}

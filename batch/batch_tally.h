#pragma once
// Counts what finished, writes it to the report and redraws the progress line, for every
// document alike: the ones the walk could not read, skipped ones and those the workers did.

#include <QElapsedTimer>
#include <QStringList>

#include "batch_options.h"
#include "document_outcome.h"
#include "progress_line.h"

class ReportWriter;

class BatchTally {
public:
    // report: null without --report.
    BatchTally(int total, ReportWriter* report, ProgressLine& progress,
               Verbosity verbosity = Verbosity::Normal);

    // A failure is said at once on standard error; with Verbosity::Verbose a converted or
    // skipped document gets its line on standard output.
    void record(const DocumentOutcome& outcome);
    // A line on standard error that is not a document's end (a clash, a note); not with -q.
    void say(const QString& line);
    // A line on standard error said even with -q.
    void error(const QString& line);
    // The documents in hand and how many convert at once, for the time left; redraws the line
    // when `redraw`.
    void setInHand(int workers, std::vector<InHandDocument> inHand, bool redraw);

    BatchFigures figures() const;
    // Why the report could not be written, once it could not; empty otherwise.
    const QString& reportError() const { return reportError_; }

private:
    ReportWriter* report_;
    ProgressLine& progress_;
    Verbosity verbosity_;
    QElapsedTimer clock_;
    BatchFigures figures_;
    QString reportError_;
};

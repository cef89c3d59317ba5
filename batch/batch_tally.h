#pragma once
// Counts what finished, writes it to the report and redraws the progress line, for every
// document alike: the ones the walk could not read, skipped ones and those the workers did.

#include <QElapsedTimer>
#include <QStringList>

#include "document_outcome.h"
#include "progress_line.h"

class ReportWriter;

class BatchTally {
public:
    // report: null without --report.
    BatchTally(int total, ReportWriter* report, ProgressLine& progress);

    void record(const DocumentOutcome& outcome);
    // A line on standard error that is not a document's end (a clash, a note).
    void say(const QString& line);

    BatchFigures figures() const;
    // The failed documents' messages, in the order they finished.
    const QStringList& failures() const { return failures_; }
    // Why the report could not be written, once it could not; empty otherwise.
    const QString& reportError() const { return reportError_; }

private:
    ReportWriter* report_;
    ProgressLine& progress_;
    QElapsedTimer clock_;
    BatchFigures figures_;
    QStringList failures_;
    QString reportError_;
};

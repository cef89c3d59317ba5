#pragma once
// The --report file: one JSON object per line and per document, written as each document
// finishes, so that a long batch can be followed with "tail -f" and what is in the file is
// always whole lines. The file is appended to: running the batch again with --skip-existing
// after a stop keeps the first run's lines.

#include <QString>

#include "document_outcome.h"

class ReportWriter {
public:
    ReportWriter() = default;
    ~ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    bool open(const QString& path, QString* error);
    bool isOpen() const { return fd_ >= 0; }

    // Writes the line with one system call. False (and *error) when it could not be written.
    bool write(const DocumentOutcome& outcome, QString* error);

private:
    int fd_ = -1;
    QString path_;
};

// "converted", "failed" or "skipped".
QString StatusName(DocumentOutcome::Status status);

// The line written for one document, with its line feed.
QByteArray ReportLine(const DocumentOutcome& outcome);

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
    // "K/N", written into every line, when the batch converts one shard of several.
    void setShard(const QString& shard) { shard_ = shard; }

    // Writes the line with one system call. False (and *error) when it could not be written.
    bool write(const DocumentOutcome& outcome, QString* error);

private:
    int fd_ = -1;
    QString path_;
    QString shard_;
};

// "converted", "failed" or "skipped".
QString StatusName(DocumentOutcome::Status status);

// The line written for one document, with its line feed; with a "shard" member unless `shard`
// is empty.
QByteArray ReportLine(const DocumentOutcome& outcome, const QString& shard = QString());

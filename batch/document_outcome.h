#pragma once
// How one document of a batch ended.

#include <QString>

struct DocumentOutcome {
    enum class Status { Converted, Failed, Skipped };
    QString input;
    QString output;  // empty when the document never had one (it could not be read)
    Status status = Status::Failed;
    int pages = 0;
    double seconds = 0;
    QString message;  // why it failed or was skipped, or a note (a clash); empty otherwise
    QString reason;   // --skip-existing: why its TIFF was made again ("settings changed")
};

#pragma once
// The message at the end of a run: "Done." alone when every document was converted, otherwise
// followed by which documents failed and why, which were saved under a new name, and whether
// the run was stopped. The message names the first few; the details name every one.

#include <QString>
#include <vector>

struct DocumentFailure {
    QString name;     // the document's file name
    QString reason;   // one line
    QString path {};  // the document's full path, for the details; empty: the name
};

struct RenamedOutput {
    QString input;   // the document's full path
    QString output;  // the TIFF it was saved to, under a name not its own
};

// How many failures the message names one by one.
inline constexpr int kFailuresNamed = 5;

QString DoneMessage(const std::vector<DocumentFailure>& failures, int documentCount);

struct RunOutcome {
    int documents = 0;  // the rows the run set out to convert
    int converted = 0;
    bool stopped = false;
    std::vector<DocumentFailure> failures;  // in list order
    std::vector<RenamedOutput> renamed;     // in list order
};

// "Done." (or "Stopped." with how many were converted), the failures as DoneMessage names
// them, and the documents saved under a new name.
QString EndMessage(const RunOutcome& outcome);

// Every failure and every new name, one per line with the document's full path; empty when
// there is neither.
QString EndDetails(const RunOutcome& outcome);

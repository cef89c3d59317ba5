#pragma once
// The message at the end of a run: "Done." alone when every document was converted, otherwise
// followed by which documents failed and why.

#include <QString>
#include <vector>

struct DocumentFailure {
    QString name;   // the document's file name
    QString reason; // one line
};

// How many failures the message names one by one.
inline constexpr int kFailuresNamed = 5;

QString DoneMessage(const std::vector<DocumentFailure>& failures, int documentCount);

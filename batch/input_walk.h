#pragma once
// Turns the INPUTs of the command line into the documents to convert. A document named by
// itself is taken whatever its extension; a folder contributes the documents below it whose
// extension is a document type (document_types.h), in name order, so that the same tree always
// gives the same list (the output names of clashing documents depend on it).
//
// Names beginning with "." are left out of folders (hidden files and folders, the temporary
// files of writers), and counted in a note. Links are followed only within their INPUT folder:
// one that leads out of it is a problem, not followed. Every folder is walked once, even when
// links lead to it again, so a loop of links ends, and every file is taken once, however many
// names lead to it. What cannot be read is a problem, never skipped in silence.

#include <QString>
#include <QStringList>
#include <vector>

struct FoundDocument {
    QString path;            // the document, as the system names it
    QString relativeFolder;  // below the INPUT folder, "/"-separated; empty at its top
    QString name;            // the document's file name
};

struct WalkProblem {
    QString path;
    QString message;  // one line naming the path and saying what went wrong
    // Below its INPUT folder, "/"-separated, as a document's path would be: the shard that
    // reports it. Empty for an INPUT or a folder that cannot be read: every shard reports
    // those, since any of them may be missing documents there.
    QString relativePath;
};

struct WalkResult {
    std::vector<FoundDocument> documents;
    std::vector<WalkProblem> problems;
    QStringList notes;  // what was left out on purpose, one line each
};

WalkResult WalkInputs(const QStringList& inputs);

#pragma once
// The kinds of documents handed to the engine when a whole folder is converted: the
// word-processing formats the engine opens whose extension says unambiguously what the file
// is. A document named by itself is converted whatever its extension; this list only decides
// what a folder contributes.

#include <QString>
#include <QStringList>

// Lower-case extensions without the dot: "doc", "docx", "odt", ...
const QStringList& DocumentExtensions();

// "*.doc", "*.docx", ... for name filters (a file dialog, a directory listing).
QStringList DocumentNamePatterns();

// True when the name's extension (after its last ".", any letter case) is one of the above.
// A name that is only an extension (".docx") has none.
bool HasDocumentExtension(const QString& fileName);

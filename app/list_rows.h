#pragma once
// Rows of the document list and the file filter shared by the folder button and dropped
// folders. A row holds nothing but the document's full path as its text.

#include <QString>
#include <QStringList>

class QTreeWidget;

// Appends one row at the end; repeats are allowed.
void AppendRow(QTreeWidget& list, const QString& path);

// The folder as an entry of a folder collection: followed by exactly one separator. A folder
// that already ends in one (the root "/") is not given a second, which would otherwise
// survive as a leading "//" in every path below it.
QString FolderEntry(const QString& folder);

// Appends the files of one folder entry that match `pattern` and pass the filter, in the
// listing's order: names starting with "~" are skipped, then paths that do not open, then
// writable hidden files (attributes exactly 34); the rest are appended with doubled
// separators collapsed. Throws what the listing throws.
void AddFilesOfFolder(QTreeWidget& list, const QString& folderEntry, const QString& pattern);

// The same for several patterns: a file that matches more than one is appended once, where the
// first pattern it matches lists it.
void AddFilesOfFolder(QTreeWidget& list, const QString& folderEntry, const QStringList& patterns);

// The name patterns for the extensions typed for the folder scan: one extension ("doc"), or
// several separated by ";" or "," ("doc;docx;odt;rtf"), each with or without a leading "*."
// or "."; blanks next to a separator are ignored. "*" stands for every file.
QStringList ExtensionPatterns(const QString& extensions);

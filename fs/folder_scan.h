#pragma once
// The folder-tree walk and the per-folder file listing used to fill the document list.

#include <QString>
#include <QStringList>

class Prompts;

// File attribute value as the list handlers test it: read-only 1 (owner may not write),
// hidden 2 (name begins with "."), directory 16, archive 32 (every regular file),
// reparse point 1024 (a symbolic link). -1 when the path cannot be read.
int FileAttributes(const QString& path);

// Extends `folders` (each entry ending in the separator) in place, breadth first, with every
// sub-folder below them. Unexpected failures are reported through `prompts` as the procedure
// "WrenfoldTitle2021/08/31.AddFolder.GetSubDirectories2016"; entries whose listing fails with
// "permission denied" or "path not found" are dropped silently. Links to folders are walked,
// except a link back up the tree (to the folder it stands in or one above it), which is
// neither walked nor returned, so a loop of links ends.
void GetSubDirectories2016(QStringList& folders, bool recurse, Prompts& prompts);

// Names (no folder part) of the regular files in `folder` whose names match `pattern`
// ("*.*", "*.doc", ...) as long names match on Windows, each confirmed by FileExistsByOpen,
// in the order the directory gives them.
QStringList ListFilesInFolder(const QString& folder, const QString& pattern);

// True for an existing regular file that opens read-only; never for a folder.
bool FileExistsByOpen(const QString& path);

// True when the name holds a character the walk refuses (control characters, 127, U+0080 to
// U+009F, characters whose Windows-1252 code is 128 to 159, and "?").
bool HasUnsafeNameChars(const QString& name);

#pragma once
// The folders the workers may read: each INPUT folder, and the folder of each INPUT document.
// A list from --files-from may name documents in thousands of folders, which would make the
// workers' list too long to pass and slow to search: folders inside another one are dropped,
// and past kMaxReadRoots the folders give way to the one folder that holds them all, as if
// that had been the INPUT.

#include <QString>
#include <QStringList>

inline constexpr int kMaxReadRoots = 64;

QStringList ReadRootsFor(const QStringList& inputs);

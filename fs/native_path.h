#pragma once
// Bridges between path texts and the system calls of the file helpers.

#include <QByteArray>
#include <QString>

// The bytes the system calls take for `path`. Empty when the text cannot name a file (the empty
// text, or one holding a NUL character, which the system would silently cut at).
QByteArray NativePath(const QString& path);

// The system's description of an error number, for messages a person reads.
QString ErrnoText(int error);

#pragma once
// The list of INPUTs given with --files-from: a file, or standard input for "-", holding one
// name per line, or one per NUL byte (-0, as find -print0 writes them, for names that hold
// line feeds). Empty names are left out. Names are bytes, as the system gives them.

#include <QString>
#include <QStringList>

// Adds the names read from `source` to *names. False with *error saying why when it cannot be
// read whole.
bool ReadNameList(const QString& source, bool nulSeparated, QStringList* names, QString* error);

// The names of one list's bytes, split as ReadNameList does.
QStringList SplitNameList(const QByteArray& bytes, bool nulSeparated);

#pragma once
// Runs the real Quillmark.exe from the build, as the conversion run does: an argument vector,
// a private temporary folder and a private profile cache.
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ConverterRun {
    bool finished = false;
    int exit_code = -1;
    QString out;  // standard output
    QString err;  // standard error
};

QString ConverterExe();
QString FixturePath(const QString& name);
QString CorpusPath(const QString& name);

// The folder given to the converter as TMPDIR; empty after every run if nothing leaks.
QString ConverterTempFolder();
// XDG_CACHE_HOME of the converter runs: the engine profile lives below it.
QString ConverterCacheFolder();

// The environment of a converter run: none of the caller's converter settings, the test's own
// TMPDIR and cache, then extra.
QProcessEnvironment ConverterEnvironment(const QMap<QString, QString>& extra = {});

ConverterRun RunConverter(const QStringList& args, const QMap<QString, QString>& env = {},
                          const QString& exe = ConverterExe(), int timeout_ms = 300000);

// Names in a folder, hidden ones included.
QStringList FolderEntries(const QString& folder);

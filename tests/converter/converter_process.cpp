/*
 * Locates the converter, fixtures and corpus from QM_BIN_DIR and QM_SOURCE_DIR, and runs the
 * converter as a child process with a controlled environment. All runs in one test process share a
 * scratch folder that holds the TMPDIR and XDG_CACHE_HOME handed to the converter, so the cached
 * profile and any leftovers persist from one run to the next. RunConverter captures the exit code
 * and both output streams, and FolderEntries lists folders for the leftover checks.
 */
#include "converter_process.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

QString ConverterExe() { return qEnvironmentVariable("QM_BIN_DIR") + "/Quillmark.exe"; }

QString FixturePath(const QString& name)
{
    return qEnvironmentVariable("QM_SOURCE_DIR") + "/tests/converter/fixtures/" + name;
}

QString CorpusPath(const QString& name)
{
    return qEnvironmentVariable("QM_SOURCE_DIR") + "/../shared/corpus/" + name;
}

namespace {

const QTemporaryDir& Scratch()
{
    // Created on the first call and removed with its contents when the test process exits; every
    // run in the binary shares it.
    static QTemporaryDir dir;
    return dir;
}

}  // namespace

QString ConverterTempFolder()
{
    const QString path = Scratch().filePath("tmp");
    // Created on each call, so the folder exists before the converter starts.
    QDir().mkpath(path);
    return path;
}

QString ConverterCacheFolder() { return Scratch().filePath("cache"); }

QProcessEnvironment ConverterEnvironment(const QMap<QString, QString>& extra)
{
    // Starts from the test's own environment, then strips the converter settings a developer may
    // have exported, so only extra can set them.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"QUILLMARK_RESOLUTION", "QUILLMARK_COLOR", "QUILLMARK_FAX", "QUILLMARK_BW",
          "QUILLMARK_TIMEOUT_SECONDS", "QUILLMARK_OFFICE_DIR", "TEMP"})
        environment.remove(name);
    environment.insert("TMPDIR", ConverterTempFolder());
    environment.insert("XDG_CACHE_HOME", ConverterCacheFolder());
    for (auto it = extra.begin(); it != extra.end(); ++it)
        environment.insert(it.key(), it.value());
    return environment;
}

ConverterRun RunConverter(const QStringList& args, const QMap<QString, QString>& env,
                          const QString& exe, int timeout_ms)
{
    QProcess process;
    process.setProcessEnvironment(ConverterEnvironment(env));
    process.start(exe, args);
    ConverterRun run;
    // The process did not start: finished stays false and exit_code stays -1.
    if (!process.waitForStarted())
        return run;
    run.finished = process.waitForFinished(timeout_ms);
    if (!run.finished) {
        // A run that goes past timeout_ms is killed and reaped; finished stays false.
        process.kill();
        process.waitForFinished();
    }
    // A process ended by a signal, whether killed here or aborted, gets exit_code -1 instead of a
    // code.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QStringList FolderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

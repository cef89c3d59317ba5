/*
 * Helpers for tests that run the batch program as a child process and inspect what it leaves
 * behind. BatchEnvironment builds an environment rooted in one scratch folder, and RunBatch starts
 * the program with it and collects its exit code and output. ReportLines and ReportByInput parse
 * the report, one JSON object per line. FilesBelow lists output files, and ProcessesLeft and
 * WritingBelow read Linux's /proc to find processes still running from a given temporary folder
 * and files they hold open.
 */
#include "batch_process.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <filesystem>

QString BatchExe() { return qEnvironmentVariable("QM_BIN_DIR") + "/quillmark-batch"; }

QString Fixture(const QString& name)
{
    return qEnvironmentVariable("QM_SOURCE_DIR") + "/tests/converter/fixtures/" + name;
}

namespace {

// A function-local static is made on first use and removed when the test program ends, so every
// batch in the program shares it.
const QTemporaryDir& Scratch()
{
    static QTemporaryDir dir;
    return dir;
}

}  // namespace

QString BatchTempFolder()
{
    // mkpath runs on every call, so the folder exists even if a test removed it.
    const QString path = Scratch().filePath("tmp");
    QDir().mkpath(path);
    return path;
}

QProcessEnvironment BatchEnvironment(const QMap<QString, QString>& extra)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These variables are removed so that settings from the caller's shell, such as resolution,
    // sharding or job-array indexes, cannot change a run; a test passes the ones it wants through
    // extra.
    for (const char* name :
         {"QUILLMARK_RESOLUTION", "QUILLMARK_COLOR", "QUILLMARK_TIMEOUT_SECONDS",
          "QUILLMARK_MEMORY_LIMIT_MB", "QUILLMARK_OFFICE_DIR", "TEMP", "QUILLMARK_FAX", "QUILLMARK_BW",
          "QUILLMARK_SHARDS", "SLURM_ARRAY_TASK_ID", "SLURM_ARRAY_TASK_COUNT",
          "SLURM_ARRAY_TASK_MIN", "SLURM_ARRAY_TASK_MAX", "JOB_COMPLETION_INDEX"})
        environment.remove(name);
    // ProcessesLeft recognises this batch's processes by this TMPDIR value.
    environment.insert("TMPDIR", BatchTempFolder());
    // One profile cache for every batch of this test program: made once, then warm.
    environment.insert("XDG_CACHE_HOME", Scratch().filePath("cache"));
    // extra is applied last, so it overrides any value set above, including TMPDIR.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        environment.insert(it.key(), it.value());
    return environment;
}

BatchOutcome RunBatch(const QStringList& args, const QMap<QString, QString>& env,
                      const QString& exe, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(BatchEnvironment(env));
    process.start(exe, args);
    BatchOutcome outcome;
    if (!process.waitForStarted())
        return outcome;
    outcome.finished = process.waitForFinished(timeoutMs);
    // A timed-out run is killed and waited for, so no child outlives the call; finished stays
    // false.
    if (!outcome.finished) {
        process.kill();
        process.waitForFinished();
    }
    // A crash or a kill gives -1, because exitCode() has no meaning after an abnormal exit.
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

QList<QJsonObject> ReportLines(const QString& path)
{
    QList<QJsonObject> objects;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no report at " << path.toStdString();
        return objects;
    }
    const QByteArray bytes = file.readAll();
    // A report that does not end in "\n" fails here, since its last line may be cut off.
    EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith('\n')) << "the report ends in half a line";
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        EXPECT_TRUE(error.error == QJsonParseError::NoError && document.isObject())
            << "not a JSON object: " << line.toStdString();
        // An unparsable line is still appended, as an empty object, so the list keeps one entry
        // per non-empty line.
        objects.append(document.object());
    }
    return objects;
}

QMap<QString, QJsonObject> ReportByInput(const QString& path)
{
    QMap<QString, QJsonObject> byInput;
    for (const QJsonObject& line : ReportLines(path)) {
        const QString input = line.value("input").toString();
        // A duplicate input fails the test, and the later line replaces the earlier one.
        EXPECT_FALSE(byInput.contains(input)) << "reported twice: " << input.toStdString();
        byInput.insert(input, line);
    }
    return byInput;
}

QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

QList<qint64> ProcessesLeft(const QString& program, const QString& tmpdir)
{
    QList<qint64> left;
    // Canonical paths, so a program reached through a symbolic link still compares equal.
    const QString wanted = QFileInfo(program).canonicalFilePath();
    const QByteArray marker = "TMPDIR=" + QFile::encodeName(tmpdir);
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        // A process whose exe link cannot be resolved gets an empty path and is skipped.
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != wanted)
            continue;
        // The pool gives each worker a folder of its own below the batch's.
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        // /proc/PID/environ separates its entries with NUL bytes.
        const QList<QByteArray> variables = environ.readAll().split('\0');
        if (std::any_of(variables.begin(), variables.end(), [&](const QByteArray& v) {
                // With TMPDIR /x/tmp this matches /x/tmp and /x/tmp/w1, but not /x/tmp2.
                return v == marker || v.startsWith(marker + '/');
            }))
            left << pid;
    }
    return left;
}

bool WritingBelow(const QString& program, const QString& tmpdir, const QString& folder)
{
    // The trailing "/" keeps /out from matching /out2.
    const QString prefix = QFileInfo(folder).canonicalFilePath() + u'/';
    for (const qint64 pid : ProcessesLeft(program, tmpdir)) {
        // The links as the kernel writes them: a file without a name reads "FOLDER/#123 (deleted)".
        std::error_code error;
        for (const auto& fd :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
            std::error_code unreadable;
            const std::string target =
                std::filesystem::read_symlink(fd.path(), unreadable).string();
            // Each open descriptor links to its file's path, and a file deleted while open still
            // begins with its folder's path.
            if (!unreadable &&
                QFile::decodeName(QByteArray::fromStdString(target)).startsWith(prefix))
                return true;
        }
    }
    return false;
}

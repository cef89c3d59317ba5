#pragma once
// Runs quillmark-batch as a user would: a real process with an argument vector, a private
// temporary folder and engine profile cache for its workers.
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

struct BatchOutcome {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

QString BatchExe();
// A document of the converter's fixtures (tests/converter/fixtures/NAME).
QString Fixture(const QString& name);
// TMPDIR of the batches run here: the workers' environment carries it.
QString BatchTempFolder();

// The environment the batch runs in: the QUILLMARK_ settings of the caller removed, `extra` added.
QProcessEnvironment BatchEnvironment(const QMap<QString, QString>& extra = {});

BatchOutcome RunBatch(const QStringList& args, const QMap<QString, QString>& env = {},
                      const QString& exe = BatchExe(), int timeoutMs = 300000);

// The report's lines, each parsed; a line that is not a JSON object fails the test.
QList<QJsonObject> ReportLines(const QString& path);
// The report's lines keyed by their input.
QMap<QString, QJsonObject> ReportByInput(const QString& path);

// Every file below the folder, hidden ones included, as paths relative to it, sorted.
QStringList FilesBelow(const QString& folder);

// Processes of the given program whose environment holds TMPDIR=tmpdir: the workers of the
// batches run here.
QList<qint64> ProcessesLeft(const QString& program, const QString& tmpdir);

// True while one of those processes holds a file below the folder open: a TIFF being written,
// whether under a temporary name or as a file without one.
bool WritingBelow(const QString& program, const QString& tmpdir, const QString& folder);

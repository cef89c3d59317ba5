/*
 * Runs the real worker for tests: jobs become protocol lines written to its standard input, and
 * its standard output is read line by line until one parses as a result. Send with NextLine and
 * Convert read the same stream, so a line one of them takes is gone for the other.
 */
#include "worker_process.h"

#include <QFile>

#include "converter_process.h"

std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

worker_protocol::Job JobFor(const QString& input, const QString& output)
{
    worker_protocol::Job job;
    job.input = PathBytes(input);
    job.output = PathBytes(output);
    return job;
}

WorkerProcess::WorkerProcess(const QMap<QString, QString>& env)
{
    process_.setProcessEnvironment(ConverterEnvironment(env));
    process_.start(qEnvironmentVariable("QM_BIN_DIR") + "/QuillmarkWorker.exe", QStringList());
}

WorkerProcess::~WorkerProcess()
{
    // Closing its input first gives the worker end of input; a worker still running after a minute
    // is killed, then waited for so it has ended before QProcess is destroyed.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(60000))
        process_.kill();
    process_.waitForFinished();
}

void WorkerProcess::Send(const worker_protocol::Job& job)
{
    const std::string line = worker_protocol::JobLine(job);
    process_.write(line.data(), static_cast<qint64>(line.size()));
}

QString WorkerProcess::NextLine()
{
    while (!process_.canReadLine())
        if (!process_.waitForReadyRead(300000))
            return {};
    // canReadLine guarantees a whole line is buffered, so chopped(1) removes only its newline.
    return QString::fromUtf8(process_.readLine().chopped(1));
}

int WorkerProcess::WaitForExit(int milliseconds)
{
    // waitForFinished is false for a process that has already ended.
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(milliseconds))
        return -1;
    if (process_.exitStatus() != QProcess::NormalExit)
        return -1;
    return process_.exitCode();
}

std::optional<worker_protocol::Result> WorkerProcess::Convert(const worker_protocol::Job& job)
{
    return ConvertLine(worker_protocol::JobLine(job));
}

std::optional<worker_protocol::Result> WorkerProcess::ConvertLine(const std::string& line)
{
    process_.write(line.data(), static_cast<qint64>(line.size()));
    // Lines that do not parse as a result, such as progress lines, are skipped.
    for (QString line = NextLine(); !line.isNull(); line = NextLine())
        if (auto result = worker_protocol::ParseResult(worker_protocol::Fields(line.toStdString())))
            return result;
    return std::nullopt;
}

#include "worker_process.h"

#include "converter_process.h"

WorkerProcess::WorkerProcess(const QMap<QString, QString>& env)
{
    process_.setProcessEnvironment(ConverterEnvironment(env));
    process_.start(qEnvironmentVariable("QM_BIN_DIR") + "/QuillmarkWorker.exe", QStringList());
}

WorkerProcess::~WorkerProcess()
{
    process_.closeWriteChannel();
    if (!process_.waitForFinished(60000))
        process_.kill();
    process_.waitForFinished();
}

std::optional<worker_protocol::Result> WorkerProcess::Convert(const worker_protocol::Job& job)
{
    const std::string line = worker_protocol::JobLine(job);
    process_.write(line.data(), static_cast<qint64>(line.size()));
    while (process_.canReadLine() || process_.waitForReadyRead(300000))
        while (process_.canReadLine())
            if (auto result = worker_protocol::ParseResult(
                    worker_protocol::Fields(process_.readLine().chopped(1).toStdString())))
                return result;
    return std::nullopt;
}

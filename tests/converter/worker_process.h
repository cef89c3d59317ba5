#pragma once
// A real conversion worker for tests: started with the test's environment, given jobs one after
// another over its standard input.
#include <QMap>
#include <QProcess>
#include <QString>
#include <optional>
#include <string>

#include "worker_protocol.h"

// A path as the kernel takes it, for a job's fields.
std::string PathBytes(const QString& path);

// A job for the document at input, with the worker's own page choices.
worker_protocol::Job JobFor(const QString& input, const QString& output);

class WorkerProcess {
public:
    explicit WorkerProcess(const QMap<QString, QString>& env = {});
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // The job's result line; nothing when the worker ends or says nothing for five minutes.
    std::optional<worker_protocol::Result> Convert(const worker_protocol::Job& job);
    // The same for a line as it is, whatever it holds.
    std::optional<worker_protocol::Result> ConvertLine(const std::string& line);

    // Sends the job without waiting; then NextLine gives the worker's lines one by one (empty
    // when it ends or says nothing for five minutes).
    void Send(const worker_protocol::Job& job);
    QString NextLine();
    qint64 Pid() const { return process_.processId(); }
    // The exit status once the worker has ended; -1 when it has not within the time.
    int WaitForExit(int milliseconds);

private:
    QProcess process_;
};

#pragma once
// A real conversion worker for tests: started with the test's environment, given jobs one after
// another over its standard input.
#include <QMap>
#include <QProcess>
#include <QString>
#include <optional>

#include "worker_protocol.h"

class WorkerProcess {
public:
    explicit WorkerProcess(const QMap<QString, QString>& env = {});
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // The job's result line; nothing when the worker ends or says nothing for five minutes.
    std::optional<worker_protocol::Result> Convert(const worker_protocol::Job& job);

private:
    QProcess process_;
};

#pragma once
// The pause of the conversion run while its documents are with the workers. The real one waits
// up to one poll interval while window events run, and returns at once when a document starts
// or finishes; tests put in one that decides when documents may finish.

#include "worker_pool.h"

#include <QEventLoop>
#include <QTimer>

inline constexpr int kRunPollIntervalMs = 100;

class RunClock {
public:
    virtual ~RunClock() = default;
    virtual void pause(WorkerPool& pool) = 0;
};

class RealRunClock final : public RunClock {
public:
    void pause(WorkerPool& pool) override
    {
        QEventLoop loop;
        QObject::connect(&pool, &WorkerPool::jobStarted, &loop, &QEventLoop::quit);
        QObject::connect(&pool, &WorkerPool::jobFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(kRunPollIntervalMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

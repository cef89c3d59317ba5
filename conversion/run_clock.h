#pragma once
// The pause of the conversion run while its documents are with the workers. The real one waits
// up to one poll interval while window events run, and returns at once when a document starts
// or finishes; tests put in one that decides when documents may finish.

#include "worker_pool.h"

#include <QCoreApplication>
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
    // Not a nested QEventLoop: once the application has been told to quit (its last window
    // closed), every new one returns at once without running an event, so the run would spin
    // without ever seeing its workers end. Processing events directly still waits and
    // delivers them then.
    void pause(WorkerPool& pool) override
    {
        bool news = false;
        const auto onNews = [&news] { news = true; };
        const QMetaObject::Connection started =
            QObject::connect(&pool, &WorkerPool::jobStarted, onNews);
        const QMetaObject::Connection finished =
            QObject::connect(&pool, &WorkerPool::jobFinished, onNews);
        bool due = false;
        QTimer wake;  // ends the wait below when nothing else happens
        wake.setSingleShot(true);
        wake.setTimerType(Qt::PreciseTimer);
        QObject::connect(&wake, &QTimer::timeout, [&due] { due = true; });
        wake.start(kRunPollIntervalMs);
        while (!news && !due)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QObject::disconnect(started);
        QObject::disconnect(finished);
    }
};

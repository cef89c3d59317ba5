#pragma once
// Test pieces shared by the runner's and the run's tests: a poll clock that takes no real
// time, and the fake converter's files.
#include "poll_clock.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QString>
#include <functional>

// Each pause is one poll and returns at once. A fake converter told to "hold" the token file
// runs until the clock writes that file at poll releaseAt of that child, so a conversion of any
// number of polls takes no real time. onPoll runs at every poll, as a user's event would.
class ScriptedClock : public PollClock {
public:
    explicit ScriptedClock(QString token) : token_(std::move(token)) {}

    int releaseAt = 1;
    std::function<void(int poll)> onPoll;
    int pauses = 0;  // over all children

    bool pause(ChildProcess& child) override
    {
        ++pauses;
        ++poll_;
        if (onPoll)
            onPoll(poll_);
        if (child.ended() || poll_ < releaseAt) {
            const bool ended = child.ended();
            if (ended)
                poll_ = 0;
            return ended;
        }
        QFile token(token_);
        EXPECT_TRUE(token.open(QIODevice::WriteOnly));
        token.close();
        const bool ended = child.waitForEnd(60000);
        poll_ = 0;
        return ended;
    }

private:
    QString token_;
    int poll_ = 0;
};

// The fake converter's program file, built with the tests.
inline QByteArray FakeConverterBytes()
{
    QFile f(QStringLiteral(FAKE_CONVERTER));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << FAKE_CONVERTER;
    return f.readAll();
}

// The fake worker's program file, built with the tests.
inline QByteArray FakeWorkerBytes()
{
    QFile f(QStringLiteral(FAKE_WORKER));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << FAKE_WORKER;
    return f.readAll();
}

// The arguments the fake converter (or worker) wrote into its output file.
inline QStringList FakeOutputArguments(const QString& tiff)
{
    QFile f(tiff);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList args;
    for (const QByteArray& part : f.readAll().split('\0'))
        if (!part.isEmpty())
            args << QString::fromUtf8(part);
    return args;
}

// The inputs the fake converter was started with, in order (QM_FAKE_LOG).
inline QStringList FakeLog(const QString& log) { return FakeOutputArguments(log); }

#pragma once
// The fake worker's files, shared by the run's tests: its program and what it wrote.

#include <gtest/gtest.h>
#include <QFile>
#include <QString>
#include <QStringList>

// The fake worker's program file, built with the tests.
inline QByteArray FakeWorkerBytes()
{
    QFile f(QStringLiteral(FAKE_WORKER));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << FAKE_WORKER;
    return f.readAll();
}

// The arguments the fake worker wrote into its output file.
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

// The inputs the fake worker was given, in order (QM_FAKE_LOG).
inline QStringList FakeLog(const QString& log) { return FakeOutputArguments(log); }

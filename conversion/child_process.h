#pragma once
// One child process started from an argument vector, never through a shell. Its standard input
// and output are the null device; the tail of its error stream is kept for the caller's
// message. The end of the child is seen through a process descriptor, so a wait returns as soon
// as the child ends.
// Not QProcess: it reports a failed start only as FailedToStart with a translated text, not the
// errno that the start-failure statuses (53 file not found, 70 permission denied, ...) come from.

#include <sys/types.h>
#include <QByteArray>
#include <QString>
#include <QStringList>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // ends and reaps a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program (an absolute path, no search) with the arguments. Returns 0, or the
    // errno that made the start fail (the program missing, not executable, ...).
    int start(const QString& program, const QStringList& arguments);

    // True once the child has ended; collects its status. Never blocks.
    bool ended();
    // Waits up to ms milliseconds for the end while window events run (without an
    // application object: without events). True once the child has ended.
    bool waitForEnd(int ms);

    // Valid after ended(): the exit status, or 128 + the signal that stopped the child, or
    // kStatusLost when something else collected the child's status.
    int exitCode() const { return exitCode_; }
    int signal() const { return signal_; }
    // The last bytes the child wrote to its error stream (up to kErrorTail).
    const QByteArray& errorOutput() const { return errors_; }

    static constexpr qsizetype kErrorTail = 16 * 1024;
    static constexpr int kStatusLost = 255;

private:
    void drainErrors();
    void closeErrors();
    bool waitWithoutEvents(int ms);

    pid_t pid_ = -1;
    int pidFd_ = -1;
    int errFd_ = -1;
    bool ended_ = false;
    int exitCode_ = 0;
    int signal_ = 0;
    QByteArray errors_;
};

#include "child_process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <vector>

extern char** environ;

namespace {

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

ChildProcess::~ChildProcess()
{
    // A child still running when its owner goes is ended and reaped, never left behind.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        siginfo_t info {};
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED) != 0 && errno == EINTR) {
        }
    }
    if (pidFd_ >= 0)
        ::close(pidFd_);
    closeErrors();
}

int ChildProcess::start(const QString& program, const QStringList& arguments)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return errno;

    // The child gets a clean signal state: Qt and the test runner may block or ignore some.
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], 2);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> encoded;
    encoded.reserve(arguments.size());
    for (const QString& a : arguments)
        encoded.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.constData()));
    for (QByteArray& a : encoded)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.constData(), &setup.actions, &setup.attributes,
                                 argv.data(), environ);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return rc;
    }
    pid_ = pid;
    errFd_ = pipeFds[0];
    ::fcntl(errFd_, F_SETFL, ::fcntl(errFd_, F_GETFL) | O_NONBLOCK);
    // Without a process descriptor (very old kernels) waits last their full time.
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    return 0;
}

bool ChildProcess::ended()
{
    if (ended_ || pid_ < 0)
        return true;
    drainErrors();
    siginfo_t info {};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG) != 0) {
        if (errno == EINTR)
            return false;
        // Someone else collected the child (a SIGCHLD set to ignore): its status is lost, and
        // a lost status is no success.
        info.si_pid = pid_;
        info.si_code = CLD_EXITED;
        info.si_status = kStatusLost;
    }
    if (info.si_pid == 0)
        return false;
    ended_ = true;
    if (info.si_code == CLD_EXITED) {
        exitCode_ = info.si_status;
    } else {
        signal_ = info.si_status;
        exitCode_ = 128 + info.si_status;
    }
    if (pidFd_ >= 0) {
        ::close(pidFd_);
        pidFd_ = -1;
    }
    // What the child wrote last is in the pipe already; a grandchild that kept the pipe open
    // must not hold us up, so read what is there and stop.
    drainErrors();
    closeErrors();
    return true;
}

bool ChildProcess::waitForEnd(int ms)
{
    if (ended())
        return true;
    if (!QCoreApplication::instance() || pidFd_ < 0)
        return waitWithoutEvents(ms);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QSocketNotifier exitNotifier(pidFd_, QSocketNotifier::Read);
    QObject::connect(&exitNotifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    // The error stream is read while waiting, so a talkative child never blocks on a full pipe.
    std::unique_ptr<QSocketNotifier> errorNotifier;
    if (errFd_ >= 0) {
        errorNotifier = std::make_unique<QSocketNotifier>(errFd_, QSocketNotifier::Read);
        QObject::connect(errorNotifier.get(), &QSocketNotifier::activated, [&] {
            errorNotifier->setEnabled(false);
            drainErrors();
            if (errFd_ >= 0)
                errorNotifier->setEnabled(true);
        });
    }
    const auto started = std::chrono::steady_clock::now();
    timer.start(ms);
    loop.exec();
    exitNotifier.setEnabled(false);
    if (errorNotifier)
        errorNotifier->setEnabled(false);
    if (ended())
        return true;
    // A nested loop returns at once while the application quits; wait out the pause anyway.
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
    if (spent < ms)
        return waitWithoutEvents(ms - static_cast<int>(spent));
    return false;
}

bool ChildProcess::waitWithoutEvents(int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (ended())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return false;
        pollfd fds[2];
        nfds_t count = 0;
        if (pidFd_ >= 0)
            fds[count++] = {pidFd_, POLLIN, 0};
        if (errFd_ >= 0)
            fds[count++] = {errFd_, POLLIN, 0};
        ::poll(fds, count, static_cast<int>(left));
    }
}

void ChildProcess::drainErrors()
{
    if (errFd_ < 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(errFd_, buffer, sizeof buffer);
        if (got > 0) {
            errors_.append(buffer, got);
            if (errors_.size() > kErrorTail)
                errors_.remove(0, errors_.size() - kErrorTail);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            closeErrors();
        return;
    }
}

void ChildProcess::closeErrors()
{
    if (errFd_ >= 0) {
        ::close(errFd_);
        errFd_ = -1;
    }
}

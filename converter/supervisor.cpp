#include "supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "exit_status.h"
#include "failure.h"
#include "messages.h"
#include "partial_name.h"
#include "temp_folder.h"

namespace {

// How long a child asked to stop may take to clean up before it is killed.
constexpr double kStopGraceSeconds = 3;
// How long after its limit a child is killed when its own watchdog did not end it.
constexpr double kCeilingGraceSeconds = 3;

constexpr char kTempPrefix[] = "quillmark-";

// The folder, and the descriptor that marks it in use for as long as this process or the
// engine's lives.
std::string PrivateTempFolder(int* in_use_fd)
{
    // What converters killed outright left behind.
    qm::RemoveAbandonedFolders(qm::BaseTempFolder(), kTempPrefix);
    try {
        std::string folder = qm::MakePrivateTempFolder(kTempPrefix);
        *in_use_fd = qm::MarkInUse(folder);
        return folder;
    } catch (const std::exception&) {
        return std::string();  // the engine tries again and says why
    }
}

struct Supervision {
    pid_t child = 0;
    int message_fd = -1;
    std::string temp_folder;
    std::string document;
    std::string output;
    TimeLimit limit;
    long long memory_limit_kb = 0;
    const std::atomic<unsigned long long>* progress = nullptr;
};

[[noreturn]] void Supervise(const Supervision& s)
{
    const pid_t child = s.child;
    int message_fd = s.message_fd;
    const TimeLimit limit = s.limit;
    sigset_t watched = StopSignals();
    sigaddset(&watched, SIGCHLD);
    const int signal_fd = ::signalfd(-1, &watched, SFD_CLOEXEC);

    const double start = MonotonicSeconds();
    std::string line;  // what the child wrote for our standard error
    int stop_signal = 0;
    double kill_at = 0;  // 0: not yet due
    bool gave_up = false;
    bool too_much_memory = false;
    unsigned long long progress_seen = s.progress->load();
    double progress_at = start;
    int status = 0;
    bool ended = false;
    while (!ended) {
        pollfd fds[2] = {{signal_fd, POLLIN, 0}, {message_fd, POLLIN, 0}};
        ::poll(fds, message_fd >= 0 ? 2 : 1, 250);
        if (fds[1].revents != 0) {
            char chunk[4096];
            const ssize_t n = ::read(message_fd, chunk, sizeof chunk);
            if (n > 0)
                line.append(chunk, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR) {
                ::close(message_fd);
                message_fd = -1;
            }
        }
        if (fds[0].revents != 0) {
            signalfd_siginfo info {};
            if (::read(signal_fd, &info, sizeof info) == sizeof info &&
                static_cast<int>(info.ssi_signo) != SIGCHLD && stop_signal == 0) {
                stop_signal = static_cast<int>(info.ssi_signo);
                ::kill(child, stop_signal);
                kill_at = MonotonicSeconds() + kStopGraceSeconds;
            }
        }
        const double now = MonotonicSeconds();
        if (const unsigned long long progress = s.progress->load(); progress != progress_seen) {
            progress_seen = progress;
            progress_at = now;
        }
        const double since = limit.ceiling ? start : progress_at;
        const bool ending = gave_up || too_much_memory || stop_signal != 0;
        if (!ending && now - since >= limit.seconds + kCeilingGraceSeconds) {
            gave_up = true;
            ::kill(child, SIGKILL);
        } else if (!ending && s.memory_limit_kb > 0 &&
                   ResidentKilobytes(child) > s.memory_limit_kb * 5 / 4) {
            too_much_memory = true;
            ::kill(child, SIGKILL);
        }
        if (kill_at > 0 && now >= kill_at) {
            ::kill(child, SIGKILL);
            kill_at = 0;
        }
        ended = ::waitpid(child, &status, WNOHANG) == child;
    }
    // Whatever the child wrote before it ended is in the pipe still.
    if (message_fd >= 0) {
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(message_fd, chunk, sizeof chunk)) > 0)
            line.append(chunk, static_cast<size_t>(n));
    }
    qm::RemoveTree(s.temp_folder);

    const bool exited = WIFEXITED(status);
    // A child killed before it could remove its half-written file: a named one (on a file
    // system without unnamed files) is still there.
    if (!exited)
        qm::RemovePartialFiles(s.output);
    if (!line.empty() && line.back() == '\n' && exited) {
        // The child's own line, exactly as it wrote it.
        WriteAll(STDERR_FILENO, line);
        _exit(WEXITSTATUS(status));
    }
    if (exited && WEXITSTATUS(status) == kExitSuccess && line.empty())
        _exit(kExitSuccess);
    const std::string quoted = "\"" + PrintablePath(s.document) + "\"";
    if (too_much_memory) {
        WriteMessageLine(STDERR_FILENO, MemoryLimitMessage(quoted, s.memory_limit_kb / 1024));
        _exit(kExitTooMuchMemory);
    }
    if (gave_up) {
        WriteMessageLine(STDERR_FILENO, TimeLimitMessage(quoted, limit));
        _exit(kExitTimeout);
    }
    if (stop_signal != 0) {
        WriteMessageLine(STDERR_FILENO, "stopped while converting " + quoted + " (signal " +
                                            std::to_string(stop_signal) + ")");
        _exit(kExitInterrupted);
    }
    const std::string how = exited ? "exit status " + std::to_string(WEXITSTATUS(status))
                                   : "signal " + std::to_string(WTERMSIG(status));
    WriteMessageLine(STDERR_FILENO,
                     "cannot render " + quoted + ": LibreOffice ended unexpectedly (" + how + ")");
    _exit(kExitRenderFailed);
}

}  // namespace

SupervisedChild RunSupervised(const std::string& document, const std::string& output,
                              TimeLimit limit, long long memory_limit_kb)
{
    // Held until the parent reads them from its signal descriptor; the child catches its own.
    sigset_t watched = StopSignals();
    sigaddset(&watched, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);

    int in_use_fd = -1;
    const std::string temp_folder = PrivateTempFolder(&in_use_fd);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        const int error = errno;
        WriteMessageLine(STDERR_FILENO, "cannot convert \"" + PrintablePath(document) +
                                            "\": cannot create a pipe: " + qm::ErrnoText(error));
        _exit(kExitFailure);
    }
    // One counter in memory shared across the fork: the parent sees the child's progress even
    // when the child cannot say anything.
    void* shared = ::mmap(nullptr, sizeof(std::atomic<unsigned long long>),
                          PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        const int error = errno;
        qm::RemoveTree(temp_folder);
        WriteMessageLine(STDERR_FILENO, "cannot convert \"" + PrintablePath(document) +
                                            "\": cannot share memory: " + qm::ErrnoText(error));
        _exit(kExitFailure);
    }
    auto* progress = new (shared) std::atomic<unsigned long long>(0);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        qm::RemoveTree(temp_folder);
        WriteMessageLine(STDERR_FILENO, "cannot convert \"" + PrintablePath(document) +
                                            "\": cannot start a process: " + qm::ErrnoText(error));
        _exit(kExitFailure);
    }
    if (child > 0) {
        ::close(pipe_fds[1]);
        Supervise({child, pipe_fds[0], temp_folder, document, output, limit, memory_limit_kb,
                   progress});
    }

    ::close(pipe_fds[0]);
    // A parent killed outright takes the child with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        _exit(kExitInterrupted);
    if (!temp_folder.empty()) {
        ::setenv("TMPDIR", temp_folder.c_str(), 1);
        ::unsetenv("TEMP");
    }
    sigset_t child_signals;
    sigemptyset(&child_signals);
    sigaddset(&child_signals, SIGCHLD);
    pthread_sigmask(SIG_UNBLOCK, &child_signals, nullptr);
    CatchStopSignals();
    return {pipe_fds[1], progress};
}

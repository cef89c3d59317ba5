/*
 * Ends a conversion from inside its own process: a signal handler writes each caught stop signal's
 * number into a pipe, /proc gives the resident memory, and a detached thread polls that pipe once
 * a second and then checks memory and the library's progress counter. CatchStopSignals makes the
 * pipe and installs the handler; until it has run, the pipe's read end is -1, which poll ignores,
 * so WaitForStopSignal only waits out its timeout. Each of the thread's three endings calls
 * api.abandon, writes one line to message_fd and calls _exit with its own status.
 */
#include "watchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#include "exit_status.h"
#include "messages.h"

namespace {

// The handler's only work: one byte, the signal's number, into a pipe the watchdog polls.
int gStopPipe[2] = {-1, -1};

void OnStopSignal(int signal_number)
{
    // The handler can run between a failing call and that call's errno check, so errno is put back
    // as it was.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    // The pipe is non-blocking, so when it is full this byte is dropped rather than the handler
    // blocking.
    [[maybe_unused]] const ssize_t n = ::write(gStopPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

double MonotonicSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void CatchStopSignals()
{
    // The pipe is made once, but the handler is installed again on every call, because the engine
    // replaces it when it starts. If pipe2 fails, both ends are -1: the handler's write fails and
    // poll skips the read end.
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            gStopPipe[0] = gStopPipe[1] = -1;
    });
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal_number, &action, nullptr);
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int WaitForStopSignal(int timeout_ms)
{
    pollfd p {gStopPipe[0], POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0)
        return 0;
    unsigned char byte = 0;
    // One byte per call; a second signal's byte waits for the next call.
    return ::read(gStopPipe[0], &byte, 1) == 1 ? byte : 0;
}

std::string TimeLimitMessage(const std::string& document, TimeLimit limit)
{
    return "gave up on " + document +
           (limit.ceiling ? ": not converted within " : ": no progress for ") +
           std::to_string(limit.seconds) + " seconds (QUILLMARK_TIMEOUT_SECONDS)";
}

long long ResidentKilobytes(int pid)
{
    const std::string path =
        pid > 0 ? "/proc/" + std::to_string(pid) + "/statm" : std::string("/proc/self/statm");
    FILE* statm = std::fopen(path.c_str(), "re");
    if (!statm)
        return 0;
    long long size = 0;
    long long resident = 0;
    const int read = std::fscanf(statm, "%lld %lld", &size, &resident);
    std::fclose(statm);
    // The second number in statm is resident pages, so with 4096-byte pages 1000 pages give 4000
    // KB. The 0 on failure never passes a positive limit, so an unreadable file never ends a
    // conversion.
    return read == 2 ? resident * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}

std::string MemoryLimitMessage(const std::string& document, long long limit_mb)
{
    return "gave up on " + document + ": converting it took more than " +
           std::to_string(limit_mb) + " MB of memory (QUILLMARK_MEMORY_LIMIT_MB)";
}

void StartWatchdog(const DocumentLibraryApi& api, TimeLimit limit, long long memory_limit_kb,
                   const std::string& document, int message_fd,
                   std::atomic<unsigned long long>* published)
{
    // Everything is captured by value, because the detached thread outlives the caller's
    // arguments.
    std::thread([api, limit, memory_limit_kb, document, message_fd, published] {
        unsigned long long seen = api.progress();
        double last_change = MonotonicSeconds();
        for (;;) {
            // The one-second wait is also the thread's tick.
            const int signal_number = WaitForStopSignal(1000);
            if (signal_number > 0) {
                api.abandon();
                WriteMessageLine(message_fd, "stopped while converting \"" +
                                                 PrintablePath(document) + "\" (signal " +
                                                 std::to_string(signal_number) + ")");
                _exit(kExitInterrupted);
            }
            if (memory_limit_kb > 0 && ResidentKilobytes() > memory_limit_kb) {
                api.abandon();
                WriteMessageLine(message_fd,
                                 MemoryLimitMessage("\"" + PrintablePath(document) + "\"",
                                                    memory_limit_kb / 1024));
                _exit(kExitTooMuchMemory);
            }
            const unsigned long long now_seen = api.progress();
            if (published)
                published->store(now_seen);
            // With a ceiling, progress never moves last_change, so the limit counts from the
            // thread's start; without one, a limit of 600 ends a conversion only after 600 seconds
            // with an unchanged counter.
            if (now_seen != seen && !limit.ceiling) {
                seen = now_seen;
                last_change = MonotonicSeconds();
            } else if (MonotonicSeconds() - last_change >= limit.seconds) {
                api.abandon();
                WriteMessageLine(message_fd,
                                 TimeLimitMessage("\"" + PrintablePath(document) + "\"", limit));
                _exit(kExitTimeout);
            }
        }
    }).detach();
}

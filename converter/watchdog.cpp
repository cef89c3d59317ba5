#include "watchdog.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <thread>

#include "exit_status.h"
#include "messages.h"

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

void BlockStopSignals()
{
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void StartWatchdog(const DocumentLibraryApi& api, int timeout_seconds,
                   const std::string& document, int message_fd)
{
    std::thread([api, timeout_seconds, document, message_fd] {
        const sigset_t set = StopSignals();
        unsigned long long seen = api.progress();
        double last_change = MonotonicSeconds();
        for (;;) {
            const timespec second {1, 0};
            const int signal_number = sigtimedwait(&set, nullptr, &second);
            if (signal_number > 0) {
                api.abandon();
                WriteMessageLine(message_fd, "stopped while converting \"" +
                                                 PrintablePath(document) + "\" (signal " +
                                                 std::to_string(signal_number) + ")");
                _exit(kExitInterrupted);
            }
            const unsigned long long now_seen = api.progress();
            if (now_seen != seen) {
                seen = now_seen;
                last_change = MonotonicSeconds();
            } else if (MonotonicSeconds() - last_change >= timeout_seconds) {
                api.abandon();
                WriteMessageLine(message_fd,
                                 "gave up on \"" + PrintablePath(document) + "\": no progress for " +
                                     std::to_string(timeout_seconds) +
                                     " seconds (QUILLMARK_TIMEOUT_SECONDS)");
                _exit(kExitTimeout);
            }
        }
    }).detach();
}

#pragma once
// Ends a conversion that takes too long, and one that is asked to stop, after removing what it
// had started to write. Runs on its own thread for the life of the process.
#include <atomic>
#include <string>

#include "library_loader.h"

#include <signal.h>

// SIGTERM, SIGINT and SIGHUP.
sigset_t StopSignals();
// Seconds on the monotonic clock.
double MonotonicSeconds();

// Catches SIGTERM, SIGINT and SIGHUP with a handler of ours that wakes the watchdog, whichever
// thread the signal lands on, and unblocks them in the calling thread. The engine installs
// handlers of its own when it starts (and clears the signal mask): call this again once it
// has started, from the job.
void CatchStopSignals();

// The number of a stop signal caught since the last call, waiting up to timeout_ms for one;
// 0 when none came.
int WaitForStopSignal(int timeout_ms);

// How long a conversion may take. A limit the caller set is a ceiling on the whole
// conversion; the default one only ends a conversion that stopped moving.
struct TimeLimit {
    int seconds = 600;
    bool ceiling = false;
};

// Starts the watchdog thread. It checks the library's progress counter and the process's
// memory every second; when the limit or the memory ceiling (memory_limit_kb, 0 for none) is
// passed, or on a stop signal, it removes the half-written output and the engine's temporary
// folder, writes one line to message_fd and ends the process.
// Every second it also stores the progress counter in *published (when not null), for a
// supervising process that cannot ask the library.
void StartWatchdog(const DocumentLibraryApi& api, TimeLimit limit, long long memory_limit_kb,
                   const std::string& document, int message_fd,
                   std::atomic<unsigned long long>* published = nullptr);

// The line of a conversion that passed its limit.
std::string TimeLimitMessage(const std::string& document, TimeLimit limit);

// This process's resident memory now, from /proc; 0 when it cannot be read. pid 0: this process.
long long ResidentKilobytes(int pid = 0);

// The line of a conversion that passed its memory ceiling (QUILLMARK_MEMORY_LIMIT_MB).
std::string MemoryLimitMessage(const std::string& document, long long limit_mb);

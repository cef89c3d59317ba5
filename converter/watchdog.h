#pragma once
// Ends a conversion that takes too long, and one that is asked to stop, after removing what it
// had started to write. Runs on its own thread for the life of the process.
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

// Starts the watchdog thread. It checks the library's progress counter every second; when the
// limit is passed, or on a stop signal, it removes the half-written output and the engine's
// temporary folder, writes one line to message_fd and ends the process.
void StartWatchdog(const DocumentLibraryApi& api, TimeLimit limit, const std::string& document,
                   int message_fd);

// The line of a conversion that passed its limit.
std::string TimeLimitMessage(const std::string& document, TimeLimit limit);

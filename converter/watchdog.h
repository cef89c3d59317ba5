#pragma once
// Ends a conversion that makes no progress for too long, and one that is asked to stop, after
// removing what it had started to write. Runs on its own thread for the life of the process.
#include <string>

#include "library_loader.h"

#include <signal.h>

// SIGTERM, SIGINT and SIGHUP.
sigset_t StopSignals();
// Seconds on the monotonic clock.
double MonotonicSeconds();

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread; threads started afterwards (the
// engine's and the encoders') inherit that, so only the watchdog receives them. Call first.
void BlockStopSignals();

// Starts the watchdog thread. It checks the library's progress counter every second; after
// timeout_seconds without a change, or on a stop signal, it removes the half-written output
// and the engine's temporary folder, writes one line to message_fd and ends the process.
void StartWatchdog(const DocumentLibraryApi& api, int timeout_seconds,
                   const std::string& document, int message_fd);

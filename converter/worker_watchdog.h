#pragma once
// Watches a conversion worker's document in hand. No progress for too long, a memory ceiling
// passed, or a stop signal ends the worker after removing what it had started to write; the
// driver is sent the job's result line first, so it learns why the worker went.
#include <string>

#include "library_loader.h"
#include "watchdog.h"

// The worker's channel to its driver. Lines are written whole, one at a time, from the job
// thread and the watchdog alike.
class ResultChannel {
public:
    explicit ResultChannel(int fd) : fd_(fd) {}
    // False when the driver has gone.
    bool Send(const std::string& line);
    // Sends the line (if any) and ends the process; nothing is written after it.
    [[noreturn]] void SendAndExit(const std::string& line, int exit_status);

private:
    int fd_;
};

// Starts the watchdog thread; stop signals must already be caught (CatchStopSignals). The
// limit applies to each document on its own. memory_limit_kb 0: no ceiling.
void StartWorkerWatchdog(const DocumentLibraryApi& api, TimeLimit limit, long long memory_limit_kb,
                         ResultChannel& channel);

// A document is in hand from Begin to End; the time limit and the ceiling apply only then.
void WorkerJobBegins(const std::string& input);
void WorkerJobEnds();

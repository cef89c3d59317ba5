#pragma once
// The converter runs the engine in a child process and outlives it. The engine may end its
// process in ways no code of ours sees (its own signal handlers, an abort inside a damaged
// document); the parent still gives the one line and the exit status, and removes the engine's
// temporary files.
#include <atomic>
#include <string>

#include "watchdog.h"

struct SupervisedChild {
    int message_fd = -1;  // for the child's one line: a pipe to the parent
    // Where the child's watchdog publishes the library's progress counter for the parent, in
    // memory both processes share.
    std::atomic<unsigned long long>* progress = nullptr;
};

// Forks. Returns in the child only; the child converts as a process of its own would and ends
// with _exit. The parent never returns: it relays the child's line, or writes its own when the
// child ended without one, and exits with the child's status or its own.
//
// In the parent: a stop signal is passed on to the child, which ends cleanly; one that does not
// end within a few seconds is killed. The time limit (a ceiling, or no progress for that long)
// and the memory ceiling (memory_limit_kb, 0 for none) are enforced again, a few seconds or a
// quarter more after the child's own watchdog should have acted: a child that is stopped, or
// whose watchdog cannot run, is killed all the same. The child's temporary folder (TMPDIR, with
// TEMP unset) is a private folder of the parent's, removed when the child has ended, and what a
// killed child left of the output is removed.
//
// Call before any thread is started and before the library is loaded.
SupervisedChild RunSupervised(const std::string& document, const std::string& output,
                              TimeLimit limit, long long memory_limit_kb);

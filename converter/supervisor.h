#pragma once
// The converter runs the engine in a child process and outlives it. The engine may end its
// process in ways no code of ours sees (its own signal handlers, an abort inside a damaged
// document); the parent still gives the one line and the exit status, and removes the engine's
// temporary files.
#include <string>

#include "watchdog.h"

// Forks. Returns in the child only, with the descriptor for its one line (a pipe to the
// parent); the child converts as a process of its own would and ends with _exit. The parent
// never returns: it relays the child's line, or writes its own when the child ended without
// one, and exits with the child's status or its own.
//
// In the parent: a stop signal is passed on to the child, which ends cleanly; one that does not
// end within a few seconds is killed. A ceiling is enforced again, a few seconds after the
// child's own watchdog should have acted. The child's temporary folder (TMPDIR, with TEMP
// unset) is a private folder of the parent's, removed when the child has ended.
//
// Call before any thread is started and before the library is loaded.
int RunSupervised(const std::string& document, TimeLimit limit);

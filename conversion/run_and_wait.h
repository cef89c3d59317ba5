#pragma once
// RunAndWait: starts one program and waits for its end without freezing the window, keeping
// a progress bar alive during long runs.

#include "poll_clock.h"

#include <QString>
#include <QStringList>
#include <optional>

class ProgressView;

// A program to start: the argument vector it gets, and the quoted command line that stands for
// it in messages and tests. The text is never handed to a shell.
struct CommandLine {
    QString program;
    QStringList arguments;
    QString text;
};

// What RunAndWait learnt about the child beyond its exit code.
struct RunOutcome {
    int startErrno = 0;     // the start failed with this errno
    int signal = 0;         // the child was stopped by this signal
    QString lastErrorLine;  // the last non-empty line of the child's error stream
};

// The base added to an error number to make the start-failure result.
inline constexpr qint32 kObjectErrorBase = -2147221504;
inline constexpr int kDefaultWindowStyle = 6;

// Styles 0 to 6 as given; absent or out of range: 6. A Linux process has no window to style.
int NormalizeWindowStyle(std::optional<int> windowStyle);
// The program's error number for an errno of a failed start (ENOENT -> 53 "File not found").
int ErrorNumberForErrno(int err);

// Starts the command and returns the child's exit code once it has ended, or the error number
// of a failed start plus kObjectErrorBase (the bar is then left untouched). With a bar, its text
// gains "Please wait.. N" from poll 50, its value moves every 150 polls, and its text is put
// back at the end. The child is always waited for, even when updating the bar fails (that
// failure is thrown once the child has ended).
qint32 RunAndWait(const CommandLine& command, std::optional<int> windowStyle = std::nullopt,
                  ProgressView* progressBar = nullptr, const QString& progressText = {},
                  qint32 progressValue = 0, qint32 progressTotal = 0, RunOutcome* outcome = nullptr,
                  PollClock* clock = nullptr);

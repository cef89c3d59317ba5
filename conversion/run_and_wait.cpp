#include "run_and_wait.h"

#include "child_process.h"
#include "paths.h"
#include "progress_display.h"
#include "progress_view.h"

#include <cerrno>
#include <exception>

int NormalizeWindowStyle(std::optional<int> windowStyle)
{
    if (!windowStyle || *windowStyle < 0 || *windowStyle > 6)
        return kDefaultWindowStyle;
    return *windowStyle;
}

int ErrorNumberForErrno(int err)
{
    switch (err) {
    case ENOENT:
        return 53;  // File not found
    case EACCES:
    case EPERM:
    case ETXTBSY:
        return 70;  // Permission denied
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return 76;  // Path not found
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
        return 7;  // Out of memory
    case EMFILE:
    case ENFILE:
        return 67;  // Too many files
    case EIO:
        return 57;  // Device I/O error
    default:
        return 5;  // Invalid procedure call or argument (not a program, ...)
    }
}

namespace {

QString LastNonEmptyLine(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QByteArray line = it->trimmed();
        if (!line.isEmpty())
            return QString::fromUtf8(line);
    }
    return {};
}

}  // namespace

qint32 RunAndWait(const CommandLine& command, std::optional<int> windowStyle,
                  ProgressView* progressBar, const QString& progressText, qint32 progressValue,
                  qint32 progressTotal, RunOutcome* outcome, PollClock* clock)
{
    (void)NormalizeWindowStyle(windowStyle);
    RunOutcome local;
    RunOutcome& out = outcome ? *outcome : local;
    out = RunOutcome {};

    ChildProcess child;
    if (const int err = child.start(command.program, command.arguments); err != 0) {
        out.startErrno = err;
        return ErrorNumberForErrno(err) + kObjectErrorBase;
    }

    RealPollClock realClock;
    PollClock& pause = clock ? *clock : realClock;
    qint32 pollCount = 0;
    std::exception_ptr displayFailure;
    // The end is read before each pause and the pause itself returns the moment the child
    // ends, so no poll is lost waiting for a child that has gone.
    while (!child.ended()) {
        LetEventsRun();
        if (pause.pause(child))
            break;
        if (progressBar && !displayFailure) {
            try {
                LetEventsRun();
                ++pollCount;
                if (pollCount >= kCounterFromPoll) {
                    LetEventsRun();
                    const PollDisplay display =
                        DisplayAtPoll(pollCount, progressText, progressValue, progressTotal);
                    progressBar->setProgressText(display.text);
                    if (display.value)
                        progressBar->setProgressValue(ShownValue(*display.value));
                    LetEventsRun();
                }
                LetEventsRun();
            } catch (...) {
                // Keep waiting: the caller must not start the next child while this one runs.
                displayFailure = std::current_exception();
            }
        }
        LetEventsRun();
    }

    out.signal = child.signal();
    out.lastErrorLine = LastNonEmptyLine(child.errorOutput());
    if (displayFailure)
        std::rethrow_exception(displayFailure);
    if (progressBar)
        progressBar->setProgressText(RestoredText(progressText));
    return child.exitCode();
}

/*
 * Carries a worker's result lines to its driver and runs the watchdog thread that may end the
 * worker. The job thread marks a document in hand with WorkerJobBegins and WorkerJobEnds. Once per
 * wait, the watchdog reads that mark, the input name and the job number under the same mutex, and
 * sends progress lines while the document moves on. On a stop signal, the memory ceiling or the
 * time limit, it abandons the work, sends a failed result and exits the process.
 */
#include "worker_watchdog.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "exit_status.h"
#include "messages.h"
#include "watchdog.h"
#include "worker_protocol.h"

namespace {

// Keeps whole lines from the job thread and the watchdog apart; SendAndExit takes it and never
// gives it back.
std::mutex gSendMutex;

std::mutex gJobMutex;
bool gBusy = false;
std::string gInput;
// Rises with each job, so the watchdog can tell a new document from the one still in hand, even
// when End and Begin both fall between two of its rounds.
unsigned long long gJobNumber = 0;

std::string FailedResult(int exit_status, const std::string& message)
{
    worker_protocol::Result result;
    result.exit_status = exit_status;
    result.resident_kb = ResidentKilobytes();
    result.message = message;
    return worker_protocol::ResultLine(result);
}

}  // namespace

bool ResultChannel::Send(const std::string& line)
{
    std::lock_guard<std::mutex> lock(gSendMutex);
    return WriteAll(fd_, line);
}

void ResultChannel::SendAndExit(const std::string& line, int exit_status)
{
    gSendMutex.lock();  // held until the end: no other line may follow
    if (!line.empty())
        WriteAll(fd_, line);
    // _exit skips destructors and exit handlers, so nothing else writes after the line.
    _exit(exit_status);
}

void WorkerJobBegins(const std::string& input)
{
    std::lock_guard<std::mutex> lock(gJobMutex);
    gBusy = true;
    gInput = input;
    ++gJobNumber;
}

void WorkerJobEnds()
{
    std::lock_guard<std::mutex> lock(gJobMutex);
    gBusy = false;
}

void StartWorkerWatchdog(const DocumentLibraryApi& api, TimeLimit limit, long long memory_limit_kb,
                         ResultChannel& channel)
{
    std::thread([api, limit, memory_limit_kb, &channel] {
        unsigned long long seen = api.progress();
        unsigned long long job_seen = 0;
        double last_change = MonotonicSeconds();
        for (;;) {
            const int signal_number = WaitForStopSignal(1000);
            // Held through the checks and any exit, so no job begins or ends halfway through a
            // round.
            std::unique_lock<std::mutex> lock(gJobMutex);
            const std::string document = "\"" + PrintablePath(gInput) + "\"";
            if (signal_number > 0) {
                api.abandon();
                channel.SendAndExit(
                    gBusy ? FailedResult(kExitInterrupted, "stopped while converting " + document +
                                                               " (signal " +
                                                               std::to_string(signal_number) + ")")
                          : std::string(),
                    kExitInterrupted);
            }
            if (gBusy && memory_limit_kb > 0 && ResidentKilobytes() > memory_limit_kb) {
                api.abandon();
                channel.SendAndExit(
                    FailedResult(kExitTooMuchMemory,
                                 MemoryLimitMessage(document, memory_limit_kb / 1024)),
                    kExitTooMuchMemory);
            }
            const unsigned long long now_seen = api.progress();
            if (gBusy && job_seen == gJobNumber && now_seen != seen)
                channel.Send(worker_protocol::Line({"progress"}));  // the driver's sign of life
            // Under a ceiling the clock starts with the document and progress does not reset it.
            if ((now_seen != seen && !limit.ceiling) || job_seen != gJobNumber || !gBusy) {
                // Example: a new job raises gJobNumber to 3 while job_seen is 2. This round only
                // restarts the clock and sets job_seen to 3; from the next round on, the time
                // since this moment counts against limit.seconds.
                seen = now_seen;
                job_seen = gJobNumber;
                last_change = MonotonicSeconds();
                continue;
            }
            seen = now_seen;
            if (MonotonicSeconds() - last_change >= limit.seconds) {
                api.abandon();
                channel.SendAndExit(FailedResult(kExitTimeout, TimeLimitMessage(document, limit)),
                                    kExitTimeout);
            }
        }
    }).detach();
}

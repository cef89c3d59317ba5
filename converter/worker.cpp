#include "worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "confinement.h"
#include "convert_document.h"
#include "env_options.h"
#include "exit_status.h"
#include "library_loader.h"
#include "messages.h"
#include "watchdog.h"
#include "worker_protocol.h"
#include "worker_watchdog.h"

namespace {

const char kUsage[] =
    "Usage: QuillmarkWorker.exe (converts the documents sent on standard input)\n";

// Reads the driver's lines from a descriptor of its own.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    // False at the end of the input.
    bool Next(std::string* line)
    {
        for (;;) {
            const size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                *line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            char chunk[4096];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;  // a last line without its line feed is incomplete: dropped
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
    std::string buffer_;
};

struct Worker {
    const DocumentLibraryApi* api = nullptr;
    ConverterSettings settings;
    ResultChannel* channel = nullptr;
    int input_fd = -1;
};

// The worker's settings with the job's own choices over them (an empty colour, fax or method,
// or a zero resolution, keeps the worker's), a fax output settled against the colour and
// resolution they come to. False with *error saying why when the job asks for something invalid.
bool SettingsForJob(const ConverterSettings& worker, const worker_protocol::Job& job,
                    ConverterSettings* settings, std::string* error)
{
    *settings = worker;
    if (!job.color.empty()) {
        settings->color_mode = ParseColorMode(job.color, error);
        if (!settings->color_mode)
            return false;
    }
    if (job.x_dpi > 0 && job.y_dpi > 0)
        settings->resolution = Resolution {job.x_dpi, job.y_dpi};
    if (!job.fax.empty()) {
        settings->fax = ParseFaxCoding(job.fax, error);
        if (!settings->fax)
            return false;
    }
    if (!job.bw.empty()) {
        settings->bw_method = ParseBwMethod(job.bw, error);
        if (!settings->bw_method)
            return false;
    }
    if (settings->fax && !SettleFaxChoice(&settings->color_mode, &settings->resolution, error)) {
        *error = "fax output was asked for, but " + *error;
        return false;
    }
    return true;
}

worker_protocol::Result Convert(const Worker& w, const worker_protocol::Job& job)
{
    worker_protocol::Result result;
    ConverterSettings settings;
    std::string error;
    // Messages name the document as the user named it, not the link the driver made of it.
    const std::string& shown = job.shown.empty() ? job.input : job.shown;
    if (!SettingsForJob(w.settings, job, &settings, &error)) {
        result.exit_status = kExitBadOption;
        result.message = "cannot convert \"" + PrintablePath(shown) + "\": " + error;
        return result;
    }
    qm_result outcome {};
    WorkerJobBegins(shown);
    const int status =
        ConvertDocument(*w.api, job.input, job.output, ImageOptionsFor(*w.api, settings, -1, 0, 0),
                        /*close=*/true, &outcome, &result.pages, [&w](int pages) {
                            w.channel->Send(worker_protocol::Line({"pages", std::to_string(pages)}));
                        });
    WorkerJobEnds();
    result.exit_status = ExitStatusFor(status);
    if (status != QM_OK)
        result.message =
            WithConfinementNote(FailureMessage(shown, job.output, status, outcome.message));
    return result;
}

int ServeInEngine(void* user)
{
    const Worker& w = *static_cast<Worker*>(user);
    CatchStopSignals();  // the engine has just put its own handlers in place
    if (!w.channel->Send(worker_protocol::Line({"ready"})))
        return 0;
    LineReader reader(w.input_fd);
    std::string line;
    while (reader.Next(&line)) {
        worker_protocol::Result result;
        if (const auto job = worker_protocol::ParseJob(worker_protocol::Fields(line))) {
            result = Convert(w, *job);
        } else {
            result.exit_status = kExitFailure;
            result.message = "the worker was sent a line it does not understand";
        }
        // A document with fonts of its own leaves them in the engine: the driver replaces
        // this worker, so they never stand in for another document's missing fonts.
        result.retire = w.api->engine_holds_document_fonts() != 0 ||
                        result.exit_status == kExitFreshWorkerNeeded;
        result.resident_kb = ResidentKilobytes();
        if (!w.channel->Send(worker_protocol::ResultLine(result)))
            return 0;
    }
    return 0;
}

}  // namespace

int RunWorker(int argc, char** argv)
{
    (void)argv;
    if (argc != 1) {
        std::fputs(kUsage, stdout);
        std::fflush(stdout);
        return kExitBadOption;
    }
    // While this is the only thread: the engine starts no thread of its own before it.
    ConfineWorker();
    CatchStopSignals();

    // The driver's lines and our answers get descriptors of their own; the engine sees the
    // null device on all three standard streams.
    Worker w;
    w.input_fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    const int output_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (w.input_fd < 0 || output_fd < 0)
        return kExitFailure;
    if (const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); null_fd >= 0) {
        ::dup2(null_fd, STDIN_FILENO);
        ::close(null_fd);
    }
    SilenceEngineOutput();
    ResultChannel channel(output_fd);
    w.channel = &channel;

    std::string error;
    if (!ReadConverterSettings(&w.settings, &error))
        channel.SendAndExit(
            worker_protocol::Line({"failed", std::to_string(kExitBadOption), error}),
            kExitBadOption);

    DocumentLibraryApi api;
    if (!LoadDocumentLibrary(OwnFolder(), &api, &error))
        channel.SendAndExit(
            worker_protocol::Line({"failed", std::to_string(kExitLibraryMissing), error}),
            kExitLibraryMissing);
    w.api = &api;

    // The driver passes its limit always, and says when the user set it: only then is it a
    // ceiling on each document.
    const char* ceiling = std::getenv("QUILLMARK_TIMEOUT_CEILING");
    const TimeLimit limit {w.settings.timeout_seconds, ceiling && std::string(ceiling) == "1"};
    StartWorkerWatchdog(api, limit, w.settings.memory_limit_mb * 1024LL, channel);
    qm_result start {};
    if (api.engine_run(&ServeInEngine, &w, &start) < 0)
        channel.SendAndExit(
            worker_protocol::Line({"failed", std::to_string(ExitStatusFor(start.status)),
                                   "LibreOffice is not available: " + std::string(start.message)}),
            ExitStatusFor(start.status));
    // A quick exit: every result is on disk and sent, and the engine's shutdown only costs time.
    channel.SendAndExit(std::string(), kExitSuccess);
}

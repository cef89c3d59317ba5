#include "converter_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "env_options.h"
#include "exit_status.h"
#include "library_loader.h"
#include "messages.h"
#include "watchdog.h"

namespace {

const char kUsage[] = "Usage: QUILLMARK.exe <msg_file> <output_file>\n";

struct Conversion {
    const DocumentLibraryApi* api = nullptr;
    std::string input;
    std::string output;
    ConverterSettings settings;
    qm_result result {};
    int exit_status = kExitFailure;
    std::string message;
};

int ExitFor(int status)
{
    switch (status) {
    case QM_OK:
        return kExitSuccess;
    case QM_ENGINE_UNAVAILABLE:
        return kExitEngineUnavailable;
    case QM_CANNOT_OPEN:
        return kExitCannotOpen;
    case QM_PASSWORD_PROTECTED:
        return kExitPasswordProtected;
    case QM_CANNOT_WRITE:
        return kExitCannotWrite;
    case QM_BAD_ARGUMENT:
        return kExitBadOption;
    case QM_RENDER_FAILED:
    default:
        return kExitRenderFailed;
    }
}

// The line a person reads: what failed, on which file, why.
std::string MessageFor(const Conversion& c, int status, const std::string& reason)
{
    const std::string input = "\"" + PrintablePath(c.input) + "\"";
    switch (status) {
    case QM_ENGINE_UNAVAILABLE:
        return "cannot convert " + input + ": LibreOffice is not available: " + reason;
    case QM_CANNOT_OPEN:
    case QM_PASSWORD_PROTECTED:
        return "cannot open the document " + input + ": " + reason;
    case QM_CANNOT_WRITE:
        return "cannot write the output \"" + PrintablePath(c.output) + "\": " + reason;
    case QM_BAD_ARGUMENT:
        return "cannot convert " + input + ": " + reason;
    default:
        return "cannot render " + input + ": " + reason;
    }
}

// Runs inside the engine: the library's four calls, in order.
int ConvertInEngine(void* user)
{
    auto& c = *static_cast<Conversion*>(user);
    const DocumentLibraryApi& api = *c.api;
    qm_document* document = nullptr;
    if (api.document_open(c.input.c_str(), &document, &c.result) != QM_OK)
        return c.result.status;
    qm_image_options options;
    api.image_options_init(&options);
    if (c.settings.resolution) {
        options.x_dpi = c.settings.resolution->x_dpi;
        options.y_dpi = c.settings.resolution->y_dpi;
    }
    if (c.settings.color_mode)
        options.color_mode = *c.settings.color_mode;
    const int pages = api.document_page_count(document);
    api.document_save_pages(document, 0, pages, c.output.c_str(), &options, &c.result);
    // The document is not closed: the process ends next, and closing costs time.
    return c.result.status;
}

// Standard output and error go quiet while the engine runs (it may print diagnostics); the
// returned descriptor is the real standard error for our one line.
int SilenceEngineOutput()
{
    const int message_fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (message_fd < 0 || null_fd < 0)
        return STDERR_FILENO;
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    ::close(null_fd);
    return message_fd;
}

[[noreturn]] void Finish(int message_fd, int exit_status, const std::string& message)
{
    if (!message.empty())
        WriteMessageLine(message_fd, message);
    // A quick exit: the output is on disk, and the engine's shutdown only costs time.
    _exit(exit_status);
}

}  // namespace

int RunConverter(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs(kUsage, stdout);
        std::fflush(stdout);
        return kExitSuccess;
    }
    BlockStopSignals();

    Conversion c;
    c.input = argv[1];
    c.output = argv[2];
    std::string error;
    if (!ReadConverterSettings(&c.settings, &error))
        Finish(STDERR_FILENO, kExitBadOption,
               "cannot convert \"" + PrintablePath(c.input) + "\": " + error);

    DocumentLibraryApi api;
    if (!LoadDocumentLibrary(OwnFolder(), &api, &error))
        Finish(STDERR_FILENO, kExitLibraryMissing,
               "cannot convert \"" + PrintablePath(c.input) + "\": " + error);
    c.api = &api;

    const int message_fd = SilenceEngineOutput();
    StartWatchdog(api, c.settings.timeout_seconds, c.input, message_fd);

    qm_result start {};
    const int status = api.engine_run(&ConvertInEngine, &c, &start);
    if (status < 0)
        Finish(message_fd, ExitFor(start.status), MessageFor(c, start.status, start.message));
    if (status != QM_OK)
        Finish(message_fd, ExitFor(status), MessageFor(c, status, c.result.message));
    Finish(message_fd, kExitSuccess, "");
}

#include "converter_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "confinement.h"
#include "convert_document.h"
#include "env_options.h"
#include "exit_status.h"
#include "library_loader.h"
#include "messages.h"
#include "supervisor.h"
#include "watchdog.h"

namespace {

const char kUsage[] = "Usage: QUILLMARK.exe <msg_file> <output_file>\n";

struct Conversion {
    const DocumentLibraryApi* api = nullptr;
    std::string input;
    std::string output;
    ConverterSettings settings;
    qm_result result {};
};

// Runs inside the engine: the library's four calls, in order.
int ConvertInEngine(void* user)
{
    auto& c = *static_cast<Conversion*>(user);
    CatchStopSignals();  // the engine has just put its own handlers in place
    // The document is not closed: the process ends next, and closing costs time.
    ConvertDocument(*c.api, c.input, c.output,
                    ImageOptionsFor(*c.api, c.settings.page, c.settings.compression),
                    /*close=*/false, &c.result);
    return c.result.status;
}

[[noreturn]] void Finish(int message_fd, int exit_status, const std::string& message)
{
    if (!message.empty())
        WriteMessageLine(message_fd, WithConfinementNote(message));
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

    Conversion c;
    c.input = argv[1];
    c.output = argv[2];
    std::string error;
    if (!ReadConverterSettings(&c.settings, &error))
        Finish(STDERR_FILENO, kExitBadOption,
               "cannot convert \"" + PrintablePath(c.input) + "\": " + error);
    // A limit the caller set is a ceiling, unless QUILLMARK_TIMEOUT_CEILING is "0" (as the
    // worker's driver says it): then it ends only a conversion that stopped moving.
    const char* ceiling = std::getenv("QUILLMARK_TIMEOUT_CEILING");
    const TimeLimit limit {c.settings.timeout_seconds,
                           c.settings.timeout_given && !(ceiling && std::string(ceiling) == "0")};
    const long long memory_limit_kb = c.settings.memory_limit_mb * 1024LL;

    // From here on this is the child: the process that loads the library and the engine and
    // opens the document. It is confined here, while it is the only thread and before the
    // library loads; the supervising parent stays free to clean up after it.
    const SupervisedChild supervised = RunSupervised(c.input, c.output, limit, memory_limit_kb);
    const int message_fd = supervised.message_fd;
    ConfineConverter(argv[1], argv[2]);

    DocumentLibraryApi api;
    if (!LoadDocumentLibrary(OwnFolder(), &api, &error))
        Finish(message_fd, kExitLibraryMissing,
               "cannot convert \"" + PrintablePath(c.input) + "\": " + error);
    c.api = &api;

    if (const int quiet_copy = SilenceEngineOutput(); quiet_copy != STDERR_FILENO)
        ::close(quiet_copy);  // our line goes to the parent instead
    StartWatchdog(api, limit, memory_limit_kb, c.input, message_fd, supervised.progress);

    qm_result start {};
    const int status = api.engine_run(&ConvertInEngine, &c, &start);
    if (status < 0)
        Finish(message_fd, ExitStatusFor(start.status),
               FailureMessage(c.input, c.output, start.status, start.message));
    if (status != QM_OK)
        Finish(message_fd, ExitStatusFor(status),
               FailureMessage(c.input, c.output, status, c.result.message));
    Finish(message_fd, kExitSuccess, "");
}

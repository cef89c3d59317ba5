/*
 * Builds the library's image options, runs one document through the library's open, count and save
 * calls, and turns a library status into an exit status and a one-line message. ConvertDocument
 * takes options already built by ImageOptionsFor and leaves its outcome in *result, whose status
 * ExitStatusFor and FailureMessage then read. SilenceEngineOutput redirects standard output and
 * error and hands back a copy of the old standard error.
 */
#include "convert_document.h"

#include <fcntl.h>
#include <unistd.h>

#include "exit_status.h"
#include "messages.h"

// Layers three sources, later ones winning: the library's defaults, then each setting present,
// then the arguments. A setting of 204x196 with x_dpi and y_dpi of 300 gives 300x300, while an
// x_dpi of 0 keeps 204x196.
qm_image_options ImageOptionsFor(const DocumentLibraryApi& api, const ConverterSettings& settings,
                                 int color_mode, int x_dpi, int y_dpi)
{
    qm_image_options options;
    api.image_options_init(&options);
    if (settings.resolution) {
        options.x_dpi = settings.resolution->x_dpi;
        options.y_dpi = settings.resolution->y_dpi;
    }
    if (settings.color_mode)
        options.color_mode = *settings.color_mode;
    if (settings.fax)
        options.fax = *settings.fax;
    if (settings.compression) {
        options.compression = settings.compression->compression;
        options.jpeg_quality = settings.compression->jpeg_quality;
    }
    if (settings.bw_method)
        options.bw_method = *settings.bw_method;
    if (x_dpi > 0 && y_dpi > 0) {
        options.x_dpi = x_dpi;
        options.y_dpi = y_dpi;
    }
    if (color_mode >= 0)
        options.color_mode = color_mode;
    return options;
}

int ConvertDocument(const DocumentLibraryApi& api, const std::string& input,
                    const std::string& output, const qm_image_options& options, bool close,
                    qm_result* result, int* pages, const std::function<void(int pages)>& counted)
{
    qm_document* document = nullptr;
    // On a failed open the status the library put in *result is returned, and pages and counted
    // are left untouched.
    if (api.document_open(input.c_str(), &document, result) != QM_OK)
        return result->status;
    const int count = api.document_page_count(document);
    if (pages)
        *pages = count;
    if (counted)
        counted(count);
    // The save call's return value is not read; the outcome is taken from result->status below.
    api.document_save_pages(document, 0, count, output.c_str(), &options, result);
    if (close)
        api.document_close(document);
    return result->status;
}

int ExitStatusFor(int library_status)
{
    switch (library_status) {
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
    case QM_FRESH_ENGINE_NEEDED:
        return kExitFreshWorkerNeeded;
    case QM_RENDER_FAILED:
    default:
        return kExitRenderFailed;
    }
}

std::string FailureMessage(const std::string& input, const std::string& output, int status,
                           const std::string& reason)
{
    const std::string quoted = "\"" + PrintablePath(input) + "\"";
    switch (status) {
    case QM_ENGINE_UNAVAILABLE:
        return "cannot convert " + quoted + ": LibreOffice is not available: " + reason;
    case QM_CANNOT_OPEN:
    case QM_PASSWORD_PROTECTED:
        return "cannot open the document " + quoted + ": " + reason;
    case QM_CANNOT_WRITE:
        return "cannot write the output \"" + PrintablePath(output) + "\": " + reason;
    case QM_BAD_ARGUMENT:
        return "cannot convert " + quoted + ": " + reason;
    default:
        return "cannot render " + quoted + ": " + reason;
    }
}

int SilenceEngineOutput()
{
    // The copy gets descriptor 3 or above, so the dup2 calls onto 1 and 2 cannot overwrite it, and
    // close-on-exec keeps it from being inherited across exec.
    const int message_fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // If either descriptor cannot be had, nothing is redirected and the caller gets standard error
    // itself back.
    if (message_fd < 0 || null_fd < 0)
        return STDERR_FILENO;
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    ::close(null_fd);
    return message_fd;
}

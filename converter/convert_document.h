#pragma once
// What the converter and the conversion worker share: one document through the library, the
// image options it is rendered with, and what a failure is called.
#include <functional>
#include <string>

#include "env_options.h"
#include "library_loader.h"
#include "page_options.h"

// The library's defaults with the page's choices and the compression over them.
qm_image_options ImageOptionsFor(const DocumentLibraryApi& api, const PageOptions& page,
                                 const std::optional<qm::CompressionChoice>& compression);

// Opens input, renders all its pages into output, and closes the document when asked (a
// process that ends next need not). Returns the library's status, with result filled; *pages
// gets the page count once the document is open, and `counted` is told it before the pages
// are rendered.
int ConvertDocument(const DocumentLibraryApi& api, const std::string& input,
                    const std::string& output, const qm_image_options& options, bool close,
                    qm_result* result, int* pages = nullptr,
                    const std::function<void(int pages)>& counted = nullptr);

// The exit status for a status of the library.
int ExitStatusFor(int library_status);

// The line a person reads: what failed, on which file, why.
std::string FailureMessage(const std::string& input, const std::string& output, int status,
                           const std::string& reason);

// Standard output and error go quiet while the engine runs (it may print diagnostics); the
// returned descriptor is the real standard error for our one line.
int SilenceEngineOutput();

#pragma once
// The converter's settings from the environment. An invalid value is an error, never a silent
// default.
#include <optional>
#include <string>

#include "compression_choice.h"
#include "document_library.h"
#include "page_options.h"

// Settles a compression against the colour and fax coding chosen with it (unset: the library's
// defaults, colour and no fax), as the library will check it: false with *error saying why
// when they do not go together ("jpeg is for colour and grey pages; ..."). The window's run,
// the batch command and the environment settle it here alike.
bool SettleCompressionChoice(const PageOptions& page, const qm::CompressionChoice& compression,
                             std::string* error);

// The page's choices over `options`: where PageOptions becomes the library's plain C options.
void ApplyPageOptions(const PageOptions& page, qm_image_options* options);

// Whole seconds from 1 to 86400.
std::optional<int> ParseTimeoutSeconds(const std::string& text, std::string* error);

inline constexpr int kDefaultTimeoutSeconds = 600;

// Whole megabytes from 64 to 1048576.
std::optional<int> ParseMemoryLimitMb(const std::string& text, std::string* error);

// A conversion whose process holds more memory than this is ended.
inline constexpr int kDefaultMemoryLimitMb = 4096;

// Threads compressing pages, from 1 to 16.
std::optional<int> ParseEncoderThreads(const std::string& text, std::string* error);

struct ConverterSettings {
    PageOptions page;  // unset fields: the library's defaults
    std::optional<qm::CompressionChoice> compression;  // unset: the library's default
    int timeout_seconds = kDefaultTimeoutSeconds;
    bool timeout_given = false;  // QUILLMARK_TIMEOUT_SECONDS was set: the limit is a ceiling
    int memory_limit_mb = kDefaultMemoryLimitMb;
};

// Reads QUILLMARK_RESOLUTION, QUILLMARK_COLOR, QUILLMARK_FAX, QUILLMARK_BW, QUILLMARK_COMPRESSION,
// QUILLMARK_TIMEOUT_SECONDS and QUILLMARK_MEMORY_LIMIT_MB (a fax output settled with the colour
// and resolution as SettleFaxChoice does, a compression as SettleCompressionChoice does), and
// checks QUILLMARK_ENCODER_THREADS, which the library reads itself; unset or empty variables
// keep the defaults. Returns false with a one-line *error naming the variable.
bool ReadConverterSettings(ConverterSettings* settings, std::string* error);

#pragma once
// The converter's settings from the environment. An invalid value is an error, never a silent
// default.
#include <optional>
#include <string>

#include "compression_choice.h"

struct Resolution {
    int x_dpi = 0;
    int y_dpi = 0;
};

// "300" or "204x196", each value from 50 to 600. nullopt with *error set when invalid.
std::optional<Resolution> ParseResolution(const std::string& text, std::string* error);

// "color", "gray" (or "grey") or "bw" (any letter case) as the library's colour mode.
std::optional<int> ParseColorMode(const std::string& text, std::string* error);

// "g3", "g3-2d" or "g4" (any letter case) as the library's fax coding.
std::optional<int> ParseFaxCoding(const std::string& text, std::string* error);

// "auto", "threshold" or "dither" (any letter case) as the library's black-and-white method.
std::optional<int> ParseBwMethod(const std::string& text, std::string* error);

// Settles a fax output against the colour and resolution chosen with it. Fax pages are black
// and white at 204x196 ("fine", taken when no resolution was chosen) or 204x98 ("normal"):
// an unset colour becomes black and white, an unset resolution fine; any other choice is
// refused with *error saying why.
bool SettleFaxChoice(std::optional<int>* color_mode, std::optional<Resolution>* resolution,
                     std::string* error);

// Settles a compression against the colour and fax coding chosen with it (unset: the library's
// defaults, colour and no fax), as the library will check it: false with *error saying why
// when they do not go together ("jpeg is for colour and grey pages; ..."). The window's run,
// the batch command and the environment settle it here alike.
bool SettleCompressionChoice(const std::optional<int>& color_mode, const std::optional<int>& fax,
                             const qm::CompressionChoice& compression, std::string* error);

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
    std::optional<Resolution> resolution;  // unset: the library's default
    std::optional<int> color_mode;         // unset: the library's default
    std::optional<int> fax;                // unset: no fax output
    std::optional<qm::CompressionChoice> compression;  // unset: the library's default
    std::optional<int> bw_method;          // unset: the library's default (auto)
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

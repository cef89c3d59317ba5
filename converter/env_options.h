#pragma once
// The converter's settings from the environment. An invalid value is an error, never a silent
// default.
#include <optional>
#include <string>

#include "page_options.h"

// Whole seconds from 1 to 86400.
std::optional<int> ParseTimeoutSeconds(const std::string& text, std::string* error);

inline constexpr int kDefaultTimeoutSeconds = 600;

struct ConverterSettings {
    PageOptions page;  // unset fields: the library's defaults
    int timeout_seconds = kDefaultTimeoutSeconds;
    bool timeout_given = false;  // QUILLMARK_TIMEOUT_SECONDS was set: the limit is a ceiling
};

// Reads QUILLMARK_RESOLUTION, QUILLMARK_COLOR, QUILLMARK_FAX and QUILLMARK_TIMEOUT_SECONDS
// (a fax output settled with the colour and resolution as SettleFaxChoice does); unset or empty
// variables keep the defaults. Returns false with a one-line *error naming the variable.
bool ReadConverterSettings(ConverterSettings* settings, std::string* error);

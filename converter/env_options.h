#pragma once
// The converter's settings from the environment. An invalid value is an error, never a silent
// default.
#include <optional>
#include <string>

struct Resolution {
    int x_dpi = 0;
    int y_dpi = 0;
};

// "300" or "204x196", each value from 50 to 600. nullopt with *error set when invalid.
std::optional<Resolution> ParseResolution(const std::string& text, std::string* error);

// "color", "gray" or "bw" (any letter case) as the library's colour mode.
std::optional<int> ParseColorMode(const std::string& text, std::string* error);

// Whole seconds from 1 to 86400.
std::optional<int> ParseTimeoutSeconds(const std::string& text, std::string* error);

inline constexpr int kDefaultTimeoutSeconds = 600;

struct ConverterSettings {
    std::optional<Resolution> resolution;  // unset: the library's default
    std::optional<int> color_mode;         // unset: the library's default
    int timeout_seconds = kDefaultTimeoutSeconds;
    bool timeout_given = false;  // QUILLMARK_TIMEOUT_SECONDS was set: the limit is a ceiling
};

// Reads QUILLMARK_RESOLUTION, QUILLMARK_COLOR and QUILLMARK_TIMEOUT_SECONDS; unset or empty
// variables keep the defaults. Returns false with a one-line *error naming the variable.
bool ReadConverterSettings(ConverterSettings* settings, std::string* error);

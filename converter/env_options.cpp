/*
 * Turns the QUILLMARK_ environment variables into ConverterSettings, each value parsed by its own
 * function into a library constant or a range-checked number. ReadConverterSettings reads them in
 * a fixed order and stops at the first bad one, leaving a one-line message in *error; the fax and
 * compression cross-checks run only after the colour, resolution and fax they depend on have been
 * read. Text matching ignores ASCII letter case, and numbers accept digits only.
 */
#include "env_options.h"

#include <charconv>
#include <cstdlib>

#include "document_library.h"

namespace {

// A whole number made only of digits, within [low, high].
std::optional<int> ParseNumber(const std::string& text, int low, int high)
{
    // from_chars alone would take a leading "-"; only digits are a number here.
    if (text.empty() || text.size() > 7 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // The cap of seven digits keeps the value at most 9999999, so from_chars always fits it in an
    // int and its result need not be checked; leading zeros pass, "0300" giving 300.
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

std::optional<Resolution> ParseResolution(const std::string& text, std::string* error)
{
    // The 'x' is looked for in a lowered copy so "204X196" splits too; lowering keeps the length,
    // so the index holds in text as well. With no 'x' both halves are the whole text, "300" giving
    // 300x300; "204x" leaves an empty second half and fails, as does "1x2x3", whose second half
    // still holds an 'x'.
    const size_t x = Lower(text).find('x');
    const std::string first = text.substr(0, x);
    const std::string second = x == std::string::npos ? first : text.substr(x + 1);
    const auto horizontal = ParseNumber(first, QM_MIN_DPI, QM_MAX_DPI);
    const auto vertical = ParseNumber(second, QM_MIN_DPI, QM_MAX_DPI);
    if (horizontal && vertical)
        return Resolution {*horizontal, *vertical};
    *error = "QUILLMARK_RESOLUTION is \"" + text +
             "\"; expected dots per inch from 50 to 600, one value (\"300\") or horizontal x "
             "vertical (\"204x196\")";
    return std::nullopt;
}

std::optional<int> ParseColorMode(const std::string& text, std::string* error)
{
    const std::string value = Lower(text);
    if (value == "color")
        return QM_COLOR_RGB;
    if (value == "gray" || value == "grey")
        return QM_COLOR_GRAY;
    if (value == "bw")
        return QM_COLOR_BW;
    *error = "QUILLMARK_COLOR is \"" + text + "\"; expected \"color\", \"gray\" (or \"grey\") or \"bw\"";
    return std::nullopt;
}

std::optional<int> ParseFaxCoding(const std::string& text, std::string* error)
{
    const std::string value = Lower(text);
    if (value == "g3")
        return QM_FAX_G3;
    if (value == "g3-2d")
        return QM_FAX_G3_2D;
    if (value == "g4")
        return QM_FAX_G4;
    *error = "QUILLMARK_FAX is \"" + text + "\"; expected \"g3\", \"g3-2d\" or \"g4\"";
    return std::nullopt;
}

std::optional<int> ParseBwMethod(const std::string& text, std::string* error)
{
    const std::string value = Lower(text);
    if (value == "auto")
        return QM_BW_AUTO;
    if (value == "threshold")
        return QM_BW_THRESHOLD;
    if (value == "dither")
        return QM_BW_DITHER;
    *error = "QUILLMARK_BW is \"" + text + "\"; expected \"auto\", \"threshold\" or \"dither\"";
    return std::nullopt;
}

// Both checks and fills in, so it must run after the colour and resolution have been read.
bool SettleFaxChoice(std::optional<int>* color_mode, std::optional<Resolution>* resolution,
                     std::string* error)
{
    if (*color_mode && **color_mode != QM_COLOR_BW) {
        *error = std::string("fax pages are black and white; the colour chosen is \"") +
                 (**color_mode == QM_COLOR_GRAY ? "gray" : "color") + "\"";
        return false;
    }
    if (*resolution && ((*resolution)->x_dpi != 204 ||
                        ((*resolution)->y_dpi != 196 && (*resolution)->y_dpi != 98))) {
        *error = "fax pages are 204x196 (fine) or 204x98 (normal); the resolution chosen is " +
                 std::to_string((*resolution)->x_dpi) + "x" + std::to_string((*resolution)->y_dpi);
        return false;
    }
    *color_mode = QM_COLOR_BW;
    if (!*resolution)
        *resolution = Resolution {204, 196};
    return true;
}

bool SettleCompressionChoice(const std::optional<int>& color_mode, const std::optional<int>& fax,
                             const qm::CompressionChoice& compression, std::string* error)
{
    // An unset colour counts as RGB and an unset fax as none, so a compression given alone is
    // checked against colour pages.
    const std::string problem = qm::CompressionProblem(
        color_mode.value_or(QM_COLOR_RGB), fax.value_or(QM_FAX_NONE), compression.compression);
    if (problem.empty())
        return true;
    *error = problem;
    return false;
}

std::optional<int> ParseTimeoutSeconds(const std::string& text, std::string* error)
{
    if (const auto seconds = ParseNumber(text, 1, 86400))
        return seconds;
    *error =
        "QUILLMARK_TIMEOUT_SECONDS is \"" + text + "\"; expected whole seconds from 1 to 86400";
    return std::nullopt;
}

std::optional<int> ParseMemoryLimitMb(const std::string& text, std::string* error)
{
    if (const auto megabytes = ParseNumber(text, 64, 1048576))
        return megabytes;
    *error = "QUILLMARK_MEMORY_LIMIT_MB is \"" + text +
             "\"; expected whole megabytes from 64 to 1048576";
    return std::nullopt;
}

std::optional<int> ParseEncoderThreads(const std::string& text, std::string* error)
{
    if (const auto threads = ParseNumber(text, 1, 16))
        return threads;
    *error = "QUILLMARK_ENCODER_THREADS is \"" + text +
             "\"; expected a number of threads from 1 to 16";
    return std::nullopt;
}

bool ReadConverterSettings(ConverterSettings* settings, std::string* error)
{
    // An empty variable counts the same as an unset one, so a variable set to nothing keeps the
    // default.
    const auto value = [](const char* name) -> std::optional<std::string> {
        const char* text = std::getenv(name);
        if (!text || !*text)
            return std::nullopt;
        return std::string(text);
    };
    if (const auto text = value("QUILLMARK_RESOLUTION")) {
        settings->resolution = ParseResolution(*text, error);
        if (!settings->resolution)
            return false;
    }
    if (const auto text = value("QUILLMARK_COLOR")) {
        settings->color_mode = ParseColorMode(*text, error);
        if (!settings->color_mode)
            return false;
    }
    // Fax is read after colour and resolution so SettleFaxChoice sees both: QUILLMARK_FAX=g4 alone
    // turns the settings into bw at 204x196, while g4 with QUILLMARK_COLOR=gray fails with a
    // message that starts with the fax value.
    if (const auto text = value("QUILLMARK_FAX")) {
        settings->fax = ParseFaxCoding(*text, error);
        if (!settings->fax)
            return false;
        if (!SettleFaxChoice(&settings->color_mode, &settings->resolution, error)) {
            *error = "QUILLMARK_FAX is \"" + *text + "\", but " + *error;
            return false;
        }
    }
    if (const auto text = value("QUILLMARK_BW")) {
        settings->bw_method = ParseBwMethod(*text, error);
        if (!settings->bw_method)
            return false;
    }
    // Compression comes after colour and fax, which it is checked against, including the bw that a
    // fax setting filled in.
    if (const auto text = value("QUILLMARK_COMPRESSION")) {
        settings->compression = qm::ParseCompression(*text, error);
        if (!settings->compression) {
            *error = "QUILLMARK_COMPRESSION is " + *error;
            return false;
        }
        if (!SettleCompressionChoice(settings->color_mode, settings->fax, *settings->compression,
                                     error)) {
            *error = "QUILLMARK_COMPRESSION is \"" + *text + "\", but " + *error;
            return false;
        }
    }
    if (const auto text = value("QUILLMARK_TIMEOUT_SECONDS")) {
        const auto seconds = ParseTimeoutSeconds(*text, error);
        if (!seconds)
            return false;
        settings->timeout_seconds = *seconds;
        // timeout_given is set only here, so the default of 600 seconds never counts as a limit
        // the caller gave.
        settings->timeout_given = true;
    }
    if (const auto text = value("QUILLMARK_MEMORY_LIMIT_MB")) {
        const auto megabytes = ParseMemoryLimitMb(*text, error);
        if (!megabytes)
            return false;
        settings->memory_limit_mb = *megabytes;
    }
    // The thread count is only validated, never stored in settings; a bad value still stops the
    // run here.
    if (const auto text = value("QUILLMARK_ENCODER_THREADS"); text && !ParseEncoderThreads(*text, error))
        return false;
    return true;
}

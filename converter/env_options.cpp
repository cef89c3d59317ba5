#include "env_options.h"

#include <cstdlib>

#include "whole_number.h"

static_assert(kMinDpi == QM_MIN_DPI && kMaxDpi == QM_MAX_DPI);

namespace {

int LibraryColorMode(ColorMode mode)
{
    switch (mode) {
    case ColorMode::Gray:
        return QM_COLOR_GRAY;
    case ColorMode::BlackAndWhite:
        return QM_COLOR_BW;
    case ColorMode::Color:
        break;
    }
    return QM_COLOR_RGB;
}

int LibraryBwMethod(BwMethod method)
{
    switch (method) {
    case BwMethod::Threshold:
        return QM_BW_THRESHOLD;
    case BwMethod::Dither:
        return QM_BW_DITHER;
    case BwMethod::Auto:
        break;
    }
    return QM_BW_AUTO;
}

int LibraryFaxCoding(FaxCoding coding)
{
    switch (coding) {
    case FaxCoding::G3TwoD:
        return QM_FAX_G3_2D;
    case FaxCoding::G4:
        return QM_FAX_G4;
    case FaxCoding::G3:
        break;
    }
    return QM_FAX_G3;
}

}  // namespace

void ApplyPageOptions(const PageOptions& page, qm_image_options* options)
{
    if (page.resolution) {
        options->x_dpi = page.resolution->x_dpi;
        options->y_dpi = page.resolution->y_dpi;
    }
    if (page.color)
        options->color_mode = LibraryColorMode(*page.color);
    if (page.fax)
        options->fax = LibraryFaxCoding(*page.fax);
    if (page.bw)
        options->bw_method = LibraryBwMethod(*page.bw);
}

bool SettleCompressionChoice(const PageOptions& page, const qm::CompressionChoice& compression,
                             std::string* error)
{
    qm_image_options options {};
    options.color_mode = QM_COLOR_RGB;
    options.fax = QM_FAX_NONE;
    ApplyPageOptions(page, &options);
    const std::string problem =
        qm::CompressionProblem(options.color_mode, options.fax, compression.compression);
    if (problem.empty())
        return true;
    *error = problem;
    return false;
}

std::optional<int> ParseTimeoutSeconds(const std::string& text, std::string* error)
{
    if (const auto seconds = ParseWholeNumber(text, 1, 86400))
        return static_cast<int>(*seconds);
    *error =
        "QUILLMARK_TIMEOUT_SECONDS is \"" + text + "\"; expected whole seconds from 1 to 86400";
    return std::nullopt;
}

std::optional<int> ParseMemoryLimitMb(const std::string& text, std::string* error)
{
    if (const auto megabytes = ParseWholeNumber(text, 64, 1048576))
        return static_cast<int>(*megabytes);
    *error = "QUILLMARK_MEMORY_LIMIT_MB is \"" + text +
             "\"; expected whole megabytes from 64 to 1048576";
    return std::nullopt;
}

std::optional<int> ParseEncoderThreads(const std::string& text, std::string* error)
{
    if (const auto threads = ParseWholeNumber(text, 1, 16))
        return static_cast<int>(*threads);
    *error =
        "QUILLMARK_ENCODER_THREADS is \"" + text + "\"; expected a number of threads from 1 to 16";
    return std::nullopt;
}

bool ReadConverterSettings(ConverterSettings* settings, std::string* error)
{
    const auto value = [](const char* name) -> std::optional<std::string> {
        const char* text = std::getenv(name);
        if (!text || !*text)
            return std::nullopt;
        return std::string(text);
    };
    const auto refuse = [error](const char* name, const std::string& text, const char* expected) {
        *error = std::string(name) + " is \"" + text + "\"; expected " + expected;
        return false;
    };
    PageOptions& page = settings->page;
    if (const auto text = value("QUILLMARK_RESOLUTION"))
        if (!(page.resolution = ParseResolution(*text)))
            return refuse("QUILLMARK_RESOLUTION", *text, kResolutionExpected);
    if (const auto text = value("QUILLMARK_COLOR"))
        if (!(page.color = ParseColorMode(*text)))
            return refuse("QUILLMARK_COLOR", *text, kColorModesExpected);
    if (const auto text = value("QUILLMARK_FAX")) {
        if (!(page.fax = ParseFaxCoding(*text)))
            return refuse("QUILLMARK_FAX", *text, kFaxCodingsExpected);
        if (!SettleFaxChoice(&page, error)) {
            *error = "QUILLMARK_FAX is \"" + *text + "\", but " + *error;
            return false;
        }
    }
    if (const auto text = value("QUILLMARK_BW"))
        if (!(page.bw = ParseBwMethod(*text)))
            return refuse("QUILLMARK_BW", *text, kBwMethodsExpected);
    if (const auto text = value("QUILLMARK_COMPRESSION")) {
        settings->compression = qm::ParseCompression(*text, error);
        if (!settings->compression) {
            *error = "QUILLMARK_COMPRESSION is " + *error;
            return false;
        }
        if (!SettleCompressionChoice(page, *settings->compression, error)) {
            *error = "QUILLMARK_COMPRESSION is \"" + *text + "\", but " + *error;
            return false;
        }
    }
    if (const auto text = value("QUILLMARK_TIMEOUT_SECONDS")) {
        const auto seconds = ParseTimeoutSeconds(*text, error);
        if (!seconds)
            return false;
        settings->timeout_seconds = *seconds;
        settings->timeout_given = true;
    }
    if (const auto text = value("QUILLMARK_MEMORY_LIMIT_MB")) {
        const auto megabytes = ParseMemoryLimitMb(*text, error);
        if (!megabytes)
            return false;
        settings->memory_limit_mb = *megabytes;
    }
    if (const auto text = value("QUILLMARK_ENCODER_THREADS");
        text && !ParseEncoderThreads(*text, error))
        return false;
    return true;
}

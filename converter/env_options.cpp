#include "env_options.h"

#include <cstdlib>

#include "whole_number.h"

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

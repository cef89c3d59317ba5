#pragma once
// A setting's whole number: digits only (no sign, blank or unit), within [low, high].
#include <charconv>
#include <optional>
#include <string>

inline std::optional<long long> ParseWholeNumber(const std::string& text, long long low,
                                                 long long high)
{
    // from_chars alone would take a leading "-"; only digits are a number here.
    if (text.empty() || text.size() > 12 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

/*
 * Maps the page choices (colour mode, fax coding, black-and-white method, resolution) between
 * their text names and enum values, merges two sets of choices, and settles a fax choice against
 * colour and resolution. Each enum's names sit in one table that both parsing and naming walk, so
 * a name parsed and written back gives the same text. Overlay and SettleFaxChoice work on
 * PageOptions, whose fields are optional.
 */
#include "page_options.h"

#include "whole_number.h"

// The accepted values, spelled out for messages that tell what was expected.
const char kColorModesExpected[] = "\"color\", \"gray\" (or \"grey\") or \"bw\"";
const char kResolutionExpected[] =
    "dots per inch from 50 to 600, one value (\"300\") or horizontal x vertical (\"204x196\")";
const char kFaxCodingsExpected[] = "\"g3\", \"g3-2d\" or \"g4\"";
const char kBwMethodsExpected[] = "\"auto\", \"threshold\" or \"dither\"";

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Each choice and its name in settings, options and the job line; the first is the default.
template <typename Choice>
struct Named {
    Choice choice;
    const char* name;
};

constexpr Named<ColorMode> kColorModeNames[] = {
    {ColorMode::Color, "color"}, {ColorMode::Gray, "gray"}, {ColorMode::BlackAndWhite, "bw"}};
constexpr Named<FaxCoding> kFaxCodingNames[] = {
    {FaxCoding::G3, "g3"}, {FaxCoding::G3TwoD, "g3-2d"}, {FaxCoding::G4, "g4"}};
constexpr Named<BwMethod> kBwMethodNames[] = {
    {BwMethod::Auto, "auto"}, {BwMethod::Threshold, "threshold"}, {BwMethod::Dither, "dither"}};

template <typename Choice, size_t N>
std::optional<Choice> Parse(const Named<Choice> (&names)[N], const std::string& text)
{
    // Matching is on a lowered copy, so "BW" and "bw" both parse; a name not in the table gives
    // nullopt.
    const std::string value = Lower(text);
    for (const auto& named : names)
        if (value == named.name)
            return named.choice;
    return std::nullopt;
}

template <typename Choice, size_t N>
const char* Name(const Named<Choice> (&names)[N], Choice choice)
{
    for (const auto& named : names)
        if (named.choice == choice)
            return named.name;
    // A value missing from the table is named by the first entry, the default.
    return names[0].name;
}

}  // namespace

std::optional<ColorMode> ParseColorMode(const std::string& text)
{
    // "grey" is accepted on input but not in the table, so it parses to Gray while ColorModeName
    // writes "gray".
    return Lower(text) == "grey" ? std::optional(ColorMode::Gray) : Parse(kColorModeNames, text);
}

const char* ColorModeName(ColorMode mode) { return Name(kColorModeNames, mode); }

std::optional<Resolution> ParseResolution(const std::string& text)
{
    const size_t x = Lower(text).find('x');
    const std::string first = text.substr(0, x);
    const std::string second = x == std::string::npos ? first : text.substr(x + 1);
    const auto horizontal = ParseWholeNumber(first, kMinDpi, kMaxDpi);
    const auto vertical = ParseWholeNumber(second, kMinDpi, kMaxDpi);
    if (horizontal && vertical)
        return Resolution {static_cast<int>(*horizontal), static_cast<int>(*vertical)};
    return std::nullopt;
}

std::string ResolutionName(const Resolution& resolution)
{
    const std::string x = std::to_string(resolution.x_dpi);
    // Equal values give a single number, so 300x300 becomes "300" and 204x196 becomes "204x196",
    // both forms ParseResolution reads back.
    return resolution.x_dpi == resolution.y_dpi ? x : x + "x" + std::to_string(resolution.y_dpi);
}

std::optional<FaxCoding> ParseFaxCoding(const std::string& text)
{
    return Parse(kFaxCodingNames, text);
}

const char* FaxCodingName(FaxCoding coding) { return Name(kFaxCodingNames, coding); }

std::optional<BwMethod> ParseBwMethod(const std::string& text)
{
    return Parse(kBwMethodNames, text);
}

const char* BwMethodName(BwMethod method) { return Name(kBwMethodNames, method); }

// Each field set in over replaces base's and unset fields keep base's, so overlaying an empty
// PageOptions returns base unchanged.
PageOptions Overlay(const PageOptions& base, const PageOptions& over)
{
    PageOptions page = base;
    if (over.color)
        page.color = over.color;
    if (over.resolution)
        page.resolution = over.resolution;
    if (over.fax)
        page.fax = over.fax;
    if (over.bw)
        page.bw = over.bw;
    return page;
}

bool SettleFaxChoice(PageOptions* page, std::string* error)
{
    // Without a fax coding nothing is checked or filled in.
    if (!page->fax)
        return true;
    if (page->color && *page->color != ColorMode::BlackAndWhite) {
        *error = std::string("fax pages are black and white; the colour chosen is \"") +
                 ColorModeName(*page->color) + "\"";
        return false;
    }
    const auto& r = page->resolution;
    if (r && (r->x_dpi != 204 || (r->y_dpi != 196 && r->y_dpi != 98))) {
        *error = "fax pages are 204x196 (fine) or 204x98 (normal); the resolution chosen is " +
                 std::to_string(r->x_dpi) + "x" + std::to_string(r->y_dpi);
        return false;
    }
    page->color = ColorMode::BlackAndWhite;
    if (!page->resolution)
        page->resolution = Resolution {204, 196};
    return true;
}

#include "page_options.h"

#include "whole_number.h"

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

}  // namespace

std::optional<ColorMode> ParseColorMode(const std::string& text)
{
    const std::string value = Lower(text);
    if (value == "color")
        return ColorMode::Color;
    if (value == "gray" || value == "grey")
        return ColorMode::Gray;
    if (value == "bw")
        return ColorMode::BlackAndWhite;
    return std::nullopt;
}

const char* ColorModeName(ColorMode mode)
{
    switch (mode) {
    case ColorMode::Gray:
        return "gray";
    case ColorMode::BlackAndWhite:
        return "bw";
    case ColorMode::Color:
        break;
    }
    return "color";
}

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
    return resolution.x_dpi == resolution.y_dpi ? x : x + "x" + std::to_string(resolution.y_dpi);
}

std::optional<FaxCoding> ParseFaxCoding(const std::string& text)
{
    const std::string value = Lower(text);
    if (value == "g3")
        return FaxCoding::G3;
    if (value == "g3-2d")
        return FaxCoding::G3TwoD;
    if (value == "g4")
        return FaxCoding::G4;
    return std::nullopt;
}

const char* FaxCodingName(FaxCoding coding)
{
    switch (coding) {
    case FaxCoding::G3TwoD:
        return "g3-2d";
    case FaxCoding::G4:
        return "g4";
    case FaxCoding::G3:
        break;
    }
    return "g3";
}

std::optional<BwMethod> ParseBwMethod(const std::string& text)
{
    const std::string value = Lower(text);
    if (value == "auto")
        return BwMethod::Auto;
    if (value == "threshold")
        return BwMethod::Threshold;
    if (value == "dither")
        return BwMethod::Dither;
    return std::nullopt;
}

const char* BwMethodName(BwMethod method)
{
    switch (method) {
    case BwMethod::Threshold:
        return "threshold";
    case BwMethod::Dither:
        return "dither";
    case BwMethod::Auto:
        break;
    }
    return "auto";
}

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

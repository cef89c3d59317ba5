#pragma once
// What the pages of a TIFF look like. One value carries the choice from the window, the batch
// command's options and the environment through the worker's protocol to the library; it is
// text only where it is read or written (settings, command line, environment, protocol line).
// An unset field leaves the choice to what comes next: a job's over the worker's environment,
// the environment's over the library's defaults (200 x 200 dpi, colour, no fax).
#include <optional>
#include <string>

enum class ColorMode { Color, Gray, BlackAndWhite };
enum class FaxCoding { G3, G3TwoD, G4 };
// How grey becomes black and white: auto (text and lines crisp, fills screened), a plain
// threshold, or a dither.
enum class BwMethod { Auto, Threshold, Dither };

inline constexpr int kMinDpi = 50;
inline constexpr int kMaxDpi = 600;

struct Resolution {
    int x_dpi = 0;
    int y_dpi = 0;
    bool operator==(const Resolution&) const = default;
};

struct PageOptions {
    std::optional<ColorMode> color;
    std::optional<Resolution> resolution;
    std::optional<FaxCoding> fax;  // unset: no fax output
    std::optional<BwMethod> bw;    // black-and-white and fax pages; unset: auto
    bool operator==(const PageOptions&) const = default;
};

// The text forms. Parsing takes any letter case and nothing else around the value; the names
// are those parsing takes.
// "color", "gray" (or "grey"), "bw"
std::optional<ColorMode> ParseColorMode(const std::string& text);
const char* ColorModeName(ColorMode mode);
// "300" or "204x196" (also "204X196"), each value from kMinDpi to kMaxDpi.
std::optional<Resolution> ParseResolution(const std::string& text);
std::string ResolutionName(const Resolution& resolution);          // "300" for 300 x 300
std::optional<FaxCoding> ParseFaxCoding(const std::string& text);  // "g3", "g3-2d", "g4"
const char* FaxCodingName(FaxCoding coding);
std::optional<BwMethod> ParseBwMethod(const std::string& text);  // "auto", "threshold", "dither"
const char* BwMethodName(BwMethod method);

// What each parser expects, for messages: `"color", "gray" (or "grey") or "bw"` and so on.
extern const char kColorModesExpected[];
extern const char kResolutionExpected[];
extern const char kFaxCodingsExpected[];
extern const char kBwMethodsExpected[];

// `over`'s fields where they are set, else `base`'s.
PageOptions Overlay(const PageOptions& base, const PageOptions& over);

// Settles a fax output against the colour and resolution chosen with it. Fax pages are black
// and white at 204x196 ("fine", taken when no resolution was chosen) or 204x98 ("normal"):
// an unset colour becomes black and white, an unset resolution fine; any other choice is
// refused with *error saying why. Without fax output, true and nothing changes.
bool SettleFaxChoice(PageOptions* page, std::string* error);

/*
 * Converts fax paper lengths into line counts and places the engine's painting on the 1728-pixel
 * fax line. It also trims rounding lines off A4 and B4 pages and rejects option sets that fax
 * cannot carry. WholeLines and kRoundingLines feed both FaxPageTooLong and
 * FaxHeightWithoutSpareLines, so both judge a page by the same counts.
 */
#include "fax_page.h"

#include <algorithm>
#include <climits>

#include "failure.h"

namespace qm {

namespace {

// Lines a page may carry beyond a paper's whole lines because its size in twips rounds up.
constexpr int kRoundingLines = 2;

constexpr int kB4Millimetres = 364;
constexpr int kA4Millimetres = 297;

// Truncates rather than rounds, with 254 tenths of a millimetre to the inch: B4 at 196 dpi is
// 364*196*10/254 = 2808.8, counted as 2808 lines, and A4 gives 2291.
int WholeLines(int millimetres, int y_dpi) { return millimetres * y_dpi * 10 / 254; }

}  // namespace

int FaxMaxLines(int y_dpi) { return WholeLines(kB4Millimetres, y_dpi); }

int FaxA4Lines(int y_dpi) { return WholeLines(kA4Millimetres, y_dpi); }

// At 196 dpi a page is too long only from 2811 lines on, since 2809 and 2810 can still be B4
// rounded up.
bool FaxPageTooLong(int lines, int y_dpi) { return lines > FaxMaxLines(y_dpi) + kRoundingLines; }

int FaxPageMillimetres(int lines, int y_dpi)
{
    // Adding half the divisor rounds to the nearest millimetre, and the product is taken in long
    // long: 2291 lines at 196 dpi give (581914 + 980) / 1960 = 297.
    return static_cast<int>((static_cast<long long>(lines) * 254 + y_dpi * 5) / (y_dpi * 10));
}

PagePlacement PlacementFor(const PageRect& rect, const qm_image_options& options)
{
    PagePlacement placement;
    placement.paint_width = TwipsToPixels(rect.width, options.x_dpi);
    placement.paint_height = TwipsToPixels(rect.height, options.y_dpi);
    placement.image_width = placement.paint_width;
    if (options.fax == QM_FAX_NONE)
        return placement;
    // Only a page wider than the line is scaled; a narrower one keeps its painted size and is
    // centred below.
    if (placement.paint_width > kFaxLineWidth) {
        // Shrunk to the line, both ways alike: height x 1728 / width, in the page's own twips.
        const unsigned __int128 height =
            (static_cast<unsigned __int128>(rect.height) * options.y_dpi * kFaxLineWidth * 2 +
             static_cast<unsigned __int128>(rect.width) * options.x_dpi) /
            (static_cast<unsigned __int128>(rect.width) * options.x_dpi * 2);
        // Adding half the divisor makes the quotient round to the nearest line, and 128-bit
        // operands keep the product of height, dpi, 1728 and 2 from overflowing. The result is
        // clamped to 1..INT_MAX so it always fits a paintable int height.
        placement.paint_width = kFaxLineWidth;
        placement.paint_height = height < 1         ? 1
                                 : height > INT_MAX ? INT_MAX
                                                    : static_cast<int>(height);
    }
    // Every fax image is the full line wide, whether the page was shrunk or is narrower.
    placement.image_width = kFaxLineWidth;
    // Half the spare width goes to the left: a page painted 1700 wide starts at 14, and a shrunk
    // page starts at 0.
    placement.x_offset = (kFaxLineWidth - placement.paint_width) / 2;
    return placement;
}

int FaxHeightWithoutSpareLines(const uint8_t* rows, size_t row_bytes, int height, int y_dpi)
{
    const auto white = [&](int row) {
        const uint8_t* r = rows + static_cast<size_t>(row) * row_bytes;
        return std::all_of(r, r + row_bytes, [](uint8_t b) { return b == 0; });
    };
    // A4 is tried before B4, and a height matches a paper only when it is one or two lines past
    // it.
    for (const int paper : {FaxA4Lines(y_dpi), FaxMaxLines(y_dpi)}) {
        if (height <= paper || height > paper + kRoundingLines)
            continue;
        int keep = height;
        // Trailing rows are dropped only while every byte is zero, and never below the paper's own
        // count. At 196 dpi a 2293-line page with two blank last rows keeps 2291, but keeps 2293
        // if its last row has ink.
        while (keep > paper && white(keep - 1))
            --keep;
        return keep;
    }
    return height;
}

void CheckFaxOptions(const qm_image_options& options)
{
    if (options.fax == QM_FAX_NONE)
        return;
    // The coding is checked first, so an unknown value is reported as such whatever the colour or
    // resolution.
    if (options.fax != QM_FAX_G3 && options.fax != QM_FAX_G3_2D && options.fax != QM_FAX_G4)
        throw Failure(QM_BAD_ARGUMENT, "unknown fax coding " + std::to_string(options.fax));
    if (options.color_mode != QM_COLOR_BW)
        throw Failure(QM_BAD_ARGUMENT,
                      std::string("fax pages are black and white; the colour mode asked for is ") +
                          (options.color_mode == QM_COLOR_GRAY ? "grey" : "colour"));
    // Only the two fax line rates are accepted, each with the fixed 204 dpi across.
    if (options.x_dpi != kFaxXDpi || (options.y_dpi != 196 && options.y_dpi != 98))
        throw Failure(QM_BAD_ARGUMENT,
                      "fax pages are 204x196 dpi (fine) or 204x98 dpi (normal); "
                      "the resolution asked for is " +
                          std::to_string(options.x_dpi) + "x" + std::to_string(options.y_dpi));
}

}  // namespace qm

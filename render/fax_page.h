#pragma once
// Fax pages (TIFF Class F): fax machines scan a fixed line of 1728 pixels at 204 dpi (215 mm)
// and send 98 ("normal") or 196 ("fine") lines an inch. A page narrower than the line is
// centred on it with white paper, never stretched; a wider one is painted smaller to fit, as a
// fax machine shrinks it. Lengths: a fax page is at most as long as B4 paper.
#include <cstddef>
#include <cstdint>
#include <string>

#include "document_library.h"
#include "page_geometry.h"

namespace qm {

inline constexpr int kFaxLineWidth = 1728;
inline constexpr int kFaxXDpi = 204;

// Where the engine's painting of one page goes in the output image.
struct PagePlacement {
    int paint_width = 1;   // the engine paints the page rectangle at this size
    int paint_height = 1;  // also the image's height
    int image_width = 1;   // the output line; the painting starts at x_offset
    int x_offset = 0;
};

// The page at the options' resolution as it is; for fax, centred or shrunk onto the fax line.
// Only for pages that passed the size checks.
PagePlacement PlacementFor(const PageRect& rect, const qm_image_options& options);

// Lines of the longest page fax sends (B4, 364 mm), and of A4 (297 mm), at y_dpi lines an inch:
// the whole lines that fit, as fax servers count them.
int FaxMaxLines(int y_dpi);
int FaxA4Lines(int y_dpi);

// True when a page of this many lines is longer than any paper fax sends (B4), beyond what
// rounding its size adds.
bool FaxPageTooLong(int lines, int y_dpi);

// The fax page's length in millimetres, for messages.
int FaxPageMillimetres(int lines, int y_dpi);

// A page whose length is A4's or B4's, but one or two lines more because its size rounds up,
// loses those trailing lines when they are white, so fax servers take it as that paper; never a
// line with ink on it. Returns the height to keep. rows: 1-bit rows of row_bytes bytes.
int FaxHeightWithoutSpareLines(const uint8_t* rows, size_t row_bytes, int height, int y_dpi);

// Throws Failure(QM_BAD_ARGUMENT) saying why, unless a fax output is asked for in black and
// white at 204x196 or 204x98 dpi (or no fax output at all).
void CheckFaxOptions(const qm_image_options& options);

}  // namespace qm

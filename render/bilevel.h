#pragma once
// One bit per pixel for document pages: black and white and every fax coding.
//
// A fixed threshold drops everything lighter than mid-grey: light table borders, shaded cells,
// light chart series, grey text. QM_BW_AUTO keeps what the colour page shows instead:
//   - paper stays white: nothing lighter than kPaper ever gets a dot;
//   - edges and strokes (a strong change of lightness within a pixel) are cut at the middle of
//     that change: black text gives the threshold's glyphs, crisp, and a light line or the rim
//     of a light area against paper becomes black;
//   - a stroke or line (up to 1.8 mm wide) darker than the paper or fill on both sides is
//     black, however light it is;
//   - two areas of different colour but nearly the same lightness get a black line between
//     them, so chart series and pie slices stay apart;
//   - everything else (fills, shading, pictures) is dithered by a clustered-dot screen: a
//     regular pattern that fax codings compress well, so a fill's lightness shows as the size
//     of its dots.
// QM_BW_THRESHOLD is the fixed threshold at mid-grey; QM_BW_DITHER screens every pixel.
#include <cstdint>

namespace qm {

// Lighter than this is paper: always white. The screen's lightest dot is darker.
inline constexpr int kPaper = 250;

// Where converted rows go, and at what resolution they were painted.
struct BilevelLayout {
    int out_width = 0;  // pixels of each output row; the painting starts at x_offset
    int x_offset = 0;
    int top = 0;  // the first row's place on the page, so that the screen lines up across bands
    int x_dpi = 200;
    int y_dpi = 200;
};

// Converts rows of the engine's premultiplied BGRA (composited over white paper) into 1-bit rows
// (MinIsWhite: a set bit is black; padded to whole bytes; the rows are overwritten) with white
// paper around the painting. The screen is tied to the painting, so a page placed on a wider
// line is the plain page moved. method: enum qm_bw_method. Beyond the given rows, the first and
// last count as repeated (a band of a page sees no further); beyond their ends lies paper.
void BgraToBilevel(const uint8_t* bgra, int width, int rows, int method,
                   const BilevelLayout& layout, uint8_t* out);

}  // namespace qm

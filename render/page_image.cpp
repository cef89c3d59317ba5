#include "page_image.h"

#include <cstring>

#include "bgra_pixels.h"

namespace qm {

size_t RowBytes(int width, int color_mode)
{
    switch (color_mode) {
    case QM_COLOR_GRAY:
        return static_cast<size_t>(width);
    case QM_COLOR_BW:
        return (static_cast<size_t>(width) + 7) / 8;
    default:
        return static_cast<size_t>(width) * 3;
    }
}

namespace {

// One row thresholded at half, a set bit for black, from pixel x_offset of a cleared row.
inline void ThresholdRow(const uint8_t* p, int width, int x_offset, uint8_t* o)
{
    for (int x = 0; x < width; ++x) {
        const uint8_t a = p[4 * x + 3];
        const uint8_t l =
            Luma(OverWhite(p[4 * x + 2], a), OverWhite(p[4 * x + 1], a), OverWhite(p[4 * x], a));
        const int at = x + x_offset;
        o[at >> 3] |= static_cast<uint8_t>((l < 128 ? 0x80u : 0u) >> (at & 7));
    }
}

}  // namespace

void PlaceBgraRowsBw(const uint8_t* bgra, int width, int rows, int out_width, int x_offset,
                     uint8_t* out)
{
    const size_t out_row = RowBytes(out_width, QM_COLOR_BW);
    for (int y = 0; y < rows; ++y) {
        uint8_t* o = out + static_cast<size_t>(y) * out_row;
        std::memset(o, 0, out_row);
        ThresholdRow(bgra + static_cast<size_t>(y) * width * 4, width, x_offset, o);
    }
}

void ConvertBgraRows(const uint8_t* bgra, int width, int rows, int color_mode, uint8_t* out)
{
    // A text page is mostly paper: runs of white are written at once, and what lies between
    // them goes through one loop per mode, free of branches per pixel, so the compiler can
    // vectorise it. This runs on the engine's thread between two pages.
    const size_t out_row = RowBytes(width, color_mode);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* p = bgra + static_cast<size_t>(y) * width * 4;
        uint8_t* o = out + static_cast<size_t>(y) * out_row;
        if (color_mode == QM_COLOR_BW)
            std::memset(o, 0, out_row);
        ForEachStretch(p, width, [&](int from, int to, bool white) {
            if (color_mode == QM_COLOR_RGB) {
                if (white) {
                    std::memset(o + 3 * static_cast<size_t>(from), 255,
                                3 * static_cast<size_t>(to - from));
                    return;
                }
                for (int x = from; x < to; ++x) {
                    const uint8_t a = p[4 * x + 3];
                    o[3 * x] = OverWhite(p[4 * x + 2], a);
                    o[3 * x + 1] = OverWhite(p[4 * x + 1], a);
                    o[3 * x + 2] = OverWhite(p[4 * x], a);
                }
            } else if (color_mode == QM_COLOR_GRAY) {
                if (white) {
                    std::memset(o + from, 255, static_cast<size_t>(to - from));
                    return;
                }
                for (int x = from; x < to; ++x) {
                    const uint8_t a = p[4 * x + 3];
                    o[x] = Luma(OverWhite(p[4 * x + 2], a), OverWhite(p[4 * x + 1], a),
                                OverWhite(p[4 * x], a));
                }
            } else if (!white) {
                ThresholdRow(p + 4 * static_cast<size_t>(from), to - from, from, o);
            }
        });
    }
}

}  // namespace qm

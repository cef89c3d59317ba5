/*
 * Sizes the bands of a banded page: rows per twip-aligned step, rows per band within a byte
 * budget, and the bytes of the smallest band for the refusal check.
 */
#include "page_bands.h"

#include <algorithm>
#include <numeric>

namespace qm {

BandLimits& PaintBandLimits()
{
    static BandLimits limits;
    return limits;
}

// At 200 dpi gcd(200, 1440) is 40, giving 5 rows; at 96 dpi it is 96, giving 1.
int BandRowStep(int y_dpi) { return y_dpi / std::gcd(y_dpi, 1440); }

int BandRows(int width, int y_dpi, uint64_t band_bytes)
{
    const int step = BandRowStep(y_dpi);
    const uint64_t step_bytes = static_cast<uint64_t>(std::max(width, 1)) * step * 4;
    const uint64_t steps = std::clamp<uint64_t>(band_bytes / step_bytes, 1, INT32_MAX / step);
    return static_cast<int>(steps) * step;
}

uint64_t SmallestBandBytes(uint64_t width, int y_dpi)
{
    const uint64_t per_row = static_cast<uint64_t>(BandRowStep(y_dpi)) * 4;
    const uint64_t w = std::max<uint64_t>(width, 1);
    return w > UINT64_MAX / per_row ? UINT64_MAX : w * per_row;
}

}  // namespace qm
